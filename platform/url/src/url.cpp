// The basic URL parser, the URL serializer and the URL class's getters and setters.

#include "url/url.h"

#include <array>
#include <cstring>

#include "internal.h"

namespace url {

// Compares exactly, so callers pass a scheme already lowercased, as the parser does while reading
// it.
bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// file and non-special schemes have no default, so their explicit ports are always kept.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

namespace detail {
namespace {

// c takes this value whenever pointer is outside the input.
constexpr int kEof = -1;

// A Windows drive letter: an ASCII alpha followed by ":" or "|".
bool is_windows_drive_letter(std::string_view s) {
  // Both "c:" and "c|" count; anything but exactly two bytes does not.
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// E.g. "c:/x" and "c:" are true, "c:x" is false because the third byte must end the segment.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Only a is folded, so the second argument must already be lowercase.
bool iequals(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != lower[i]) return false;
  }
  return true;
}

bool is_single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }

// Percent-encoded dots count, so "%2E%2e" is a double dot too.
bool is_double_dot(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// The parser's full set of states; the public State names only those a setter may start in.
enum class St {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  hostname,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// Every State maps to the St of the same name; the last return only covers values outside the
// enum.
St to_st(State s) {
  switch (s) {
    case State::scheme_start:
      return St::scheme_start;
    case State::host:
      return St::host;
    case State::hostname:
      return St::hostname;
    case State::port:
      return St::port;
    case State::path_start:
      return St::path_start;
    case State::opaque_path:
      return St::opaque_path;
    case State::query:
      return St::query;
    case State::fragment:
      return St::fragment;
  }
  return St::scheme_start;
}

// Bytes that end a run inside one state, one bit per kind of run.
enum Stop : std::uint8_t {
  stop_scheme = 1,             // not a scheme code point
  stop_authority = 2,          // "@", "/", "?", "#"
  stop_authority_special = 4,  // and "\\"
  stop_host = 8,               // ":", "/", "?", "#", "\\", "[", "]"
  stop_path = 16,              // "/", "\\", "?", "#"
  stop_opaque_path = 32,       // "?", "#", " "
  stop_query = 64,             // "#"
};

// E.g. '/' carries stop_scheme, both authority stops, stop_host and stop_path; any byte not
// allowed in a scheme carries stop_scheme.
constexpr std::array<std::uint8_t, 256> kStops = [] {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    std::uint8_t m = 0;
    if (!(is_ascii_alphanumeric(b) || b == '+' || b == '-' || b == '.')) m |= stop_scheme;
    if (b == '@' || b == '/' || b == '?' || b == '#') m |= stop_authority | stop_authority_special;
    if (b == '\\') m |= stop_authority_special;
    if (b == ':' || b == '/' || b == '?' || b == '#' || b == '\\' || b == '[' || b == ']') {
      m |= stop_host;
    }
    if (b == '/' || b == '\\' || b == '?' || b == '#') m |= stop_path;
    if (b == '?' || b == '#' || b == ' ') m |= stop_opaque_path;
    if (b == '#') m |= stop_query;
    t[static_cast<std::size_t>(b)] = m;
  }
  return t;
}();

// Each byte's stops in the low byte and its encode sets in the high byte, for runs that are
// encoded as they are read.
constexpr std::array<std::uint16_t, 256> kStopsAndSets = [] {
  std::array<std::uint16_t, 256> t{};
  for (std::size_t b = 0; b < 256; ++b) {
    // Stop bits fit in the low byte and encode-set bits move to the high byte, so one load tests
    // both.
    t[b] = static_cast<std::uint16_t>(kStops[b] | (kEncodeSets[b] << 8));
  }
  return t;
}();

// The input as the parser reads it: invalid UTF-8 replaced by U+FFFD, leading and trailing C0
// controls and spaces removed (unless `trim` is false), tabs and newlines removed. Refers to
// `raw` where nothing needs removing or replacing, else to `storage`.
std::string_view prepare_input(std::string_view raw, bool trim, std::string& storage) {
  // One pass, eight bytes at a time, tells whether any byte is above 0x7F or below 0x0E (where
  // tab, newline and carriage return are); most addresses have neither.
  std::uint64_t high = 0;
  // For a byte below 0x0E, (word - 0x0E...) & ~word sets its high bit; a borrow only starts at
  // such a byte, so any high bit in low means at least one byte below 0x0E.
  std::uint64_t low = 0;
  std::size_t i = 0;
  for (; i + 8 <= raw.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, raw.data() + i, 8);
    high |= word;
    low |= (word - 0x0E0E0E0E0E0E0E0Eull) & ~word;
  }
  // The tail sets bit 0x80 so the same mask test covers it.
  for (; i < raw.size(); ++i) {
    const auto b = static_cast<unsigned char>(raw[i]);
    high |= b;
    low |= b < 0x0E ? 0x80 : 0;
  }
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::string_view input = raw;
  // Input with no byte above 0x7F is plain ASCII and needs no UTF-8 check.
  if ((high & kHighBits) != 0 && !is_valid_utf8(input)) {
    storage = to_scalar_values(input);
    input = storage;
  }
  // Trimming drops every byte up to 0x20, so C0 controls and spaces at both ends; setters pass
  // trim false and keep them.
  if (trim) {
    std::size_t b = 0;
    std::size_t e = input.size();
    while (b < e && static_cast<unsigned char>(input[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(input[e - 1]) <= 0x20) --e;
    input = input.substr(b, e - b);
  }
  // No tab, newline or carriage return can be present when no byte was below 0x0E.
  if ((high & kHighBits) == 0 && (low & kHighBits) == 0) return input;
  const auto holds = [&](char c) { return std::memchr(input.data(), c, input.size()) != nullptr; };
  if (!holds('\t') && !holds('\n') && !holds('\r')) return input;
  // cleaned is built from input before storage is replaced, since input may already view storage.
  std::string cleaned;
  cleaned.reserve(input.size());
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
  }
  storage = std::move(cleaned);
  return storage;
}

}  // namespace

// Gathers the state machine and the path helpers that read and write Url's members directly.
class Parser {
 public:
  // The basic URL parser: nullopt on success, else the reason of the failure.
  using Failure = std::optional<std::string>;
  static Failure run(std::string_view raw, const Url* base, Url& url,
                     std::optional<St> state_override);

  // The path as segments, kept in Url::path_ as "/seg/seg".
  static bool path_empty(const Url& u) { return u.path_.empty(); }
  // The segment after the leading "/": e.g. "/c:/foo" gives "c:", "/x" gives "x".
  static std::string_view first_segment(const Url& u) {
    const std::string_view p = u.path_;
    if (p.empty()) return {};
    const auto end = p.find('/', 1);
    return p.substr(1, end == std::string_view::npos ? end : end - 1);
  }
  static bool single_segment(const Url& u) {
    return !u.path_.empty() && u.path_.find('/', 1) == std::string::npos;
  }
  // An empty segment adds just "/", leaving a trailing slash.
  static void append_segment(Url& u, std::string_view segment) {
    u.path_.push_back('/');
    u.path_.append(segment);
  }
  // Shorten url's path.
  static void shorten(Url& u) {
    // A file path holding only a drive letter, such as "/c:", is left as it is; otherwise the last
    // segment goes, so "/a/b" becomes "/a" and "/a" becomes "".
    if (u.scheme_ == "file" && single_segment(u) &&
        is_normalized_windows_drive_letter(first_segment(u))) {
      return;
    }
    const auto slash = u.path_.rfind('/');
    if (slash != std::string::npos) u.path_.erase(slash);
  }
  static void set_host(Url& u, Host host) {
    u.host_kind_ = host.kind;
    u.host_ = std::move(host.text);
  }
  // Copies credentials, host and port, but not scheme, path or query.
  static void copy_authority(Url& u, const Url& from) {
    u.username_ = from.username_;
    u.password_ = from.password_;
    u.host_kind_ = from.host_kind_;
    u.host_ = from.host_;
    u.port_ = from.port_;
  }
};

Parser::Failure Parser::run(std::string_view raw, const Url* base, Url& url,
                            std::optional<St> state_override) {
  // storage must outlive the loop, as input may refer to it.
  std::string storage;
  // Only a full parse trims; a setter's value is read as it stands.
  const std::string_view input = prepare_input(raw, !state_override, storage);

  St state = state_override ? *state_override : St::scheme_start;
  const bool has_override = state_override.has_value();
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  // The host is always a run of the input, so it is kept as its start and length.
  std::ptrdiff_t host_start = 0;
  // host_length 0 means no host bytes seen yet; host_start is set only when the first byte
  // arrives.
  std::ptrdiff_t host_length = 0;
  const auto host_text = [&] { return input.substr(host_start, host_length); };
  const auto n = static_cast<std::ptrdiff_t>(input.size());
  std::ptrdiff_t pointer = 0;
  // Taken from the URL being changed, so a setter parses with its existing scheme's rules.
  bool special = is_special_scheme(url.scheme_);

  // Looks only past the current byte.
  const auto remaining_starts_with = [&](std::string_view s) {
    return pointer + 1 <= n && input.substr(pointer + 1).starts_with(s);
  };
  // Appends the run of bytes from `pointer` on, up to one of the `stops` after the first,
  // percent-encoded with `set`, and leaves `pointer` on its last byte.
  const auto encode_run = [&](std::string& out, std::uint8_t stops, EncodeSet set) {
    // The set's bit is moved to the high byte to match kStopsAndSets.
    const auto encode = static_cast<std::uint16_t>(encode_set_bit(set) << 8);
    std::ptrdiff_t start = pointer;
    std::ptrdiff_t j = pointer;
    // The first byte is never tested against stops, so pointer must be inside the input when this
    // is called.
    std::uint16_t kind = kStopsAndSets[static_cast<unsigned char>(input[j])];
    for (;;) {
      if (kind & encode) {
        out.append(input.data() + start, j - start);
        percent_encode_byte(out, static_cast<unsigned char>(input[j]));
        start = j + 1;
      }
      if (++j >= n) break;
      kind = kStopsAndSets[static_cast<unsigned char>(input[j])];
      if (kind & stops) break;
    }
    out.append(input.data() + start, j - start);
    // pointer stops on the last byte of the run so the loop's ++pointer lands on the stop byte.
    pointer = j - 1;
  };
  // The end of the run of bytes after `pointer` that holds none of the `stops`.
  const auto run_end = [&](std::uint8_t stops) {
    // Returns n when no stop follows.
    std::ptrdiff_t j = pointer + 1;
    while (j < n && (kStops[static_cast<unsigned char>(input[j])] & stops) == 0) ++j;
    return j;
  };

  // Each pass handles one c; a state that does --pointer makes the next state see the same c
  // again.
  for (;;) {
    const int c = pointer >= 0 && pointer < n ? static_cast<unsigned char>(input[pointer]) : kEof;
    switch (state) {
      case St::scheme_start:
        if (is_ascii_alpha(c)) {
          buffer.push_back(ascii_lower(static_cast<char>(c)));
          state = St::scheme;
        } else if (!has_override) {
          state = St::no_scheme;
          // Re-reads the same byte in no_scheme.
          --pointer;
        } else {
          return "invalid scheme";
        }
        break;

      case St::scheme:
        if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
          // Copies the whole run of scheme bytes at once, lowercasing only the new part.
          const std::ptrdiff_t end = run_end(stop_scheme);
          const std::size_t from = buffer.size();
          buffer.append(input.substr(pointer, end - pointer));
          for (std::size_t i = from; i < buffer.size(); ++i) buffer[i] = ascii_lower(buffer[i]);
          pointer = end - 1;
        } else if (c == ':') {
          if (has_override) {
            // In a setter these early returns report success and leave the scheme unchanged, e.g.
            // switching between special and non-special schemes.
            if (is_special_scheme(url.scheme_) != is_special_scheme(buffer)) return std::nullopt;
            if ((url.has_credentials() || url.port_) && buffer == "file") return std::nullopt;
            if (url.scheme_ == "file" && url.host_kind_ == HostKind::empty) return std::nullopt;
          }
          url.scheme_ = buffer;
          special = is_special_scheme(url.scheme_);
          if (has_override) {
            // E.g. port 443 set on an http URL is dropped when the scheme changes to https.
            if (url.port_ && url.port_ == default_port(url.scheme_)) url.port_.reset();
            return std::nullopt;
          }
          buffer.clear();
          if (url.scheme_ == "file") {
            state = St::file;
          } else if (special && base && base->scheme_ == url.scheme_) {
            state = St::special_relative_or_authority;
          } else if (special) {
            state = St::special_authority_slashes;
          } else if (remaining_starts_with("/")) {
            state = St::path_or_authority;
            ++pointer;
          } else {
            // Anything else, such as "mailto:x", gets an opaque path.
            url.path_.clear();
            url.opaque_path_ = true;
            state = St::opaque_path;
          }
        } else if (!has_override) {
          // Start over from the first code point in input, without a scheme.
          buffer.clear();
          state = St::no_scheme;
          // -1 becomes 0 after the loop's increment, so the whole input is read again as
          // scheme-less.
          pointer = -1;
        } else {
          return "invalid scheme";
        }
        break;

      case St::no_scheme:
        // Without a base, or against an opaque-path base unless the input starts with "#", nothing
        // can be resolved.
        if (!base || (base->opaque_path_ && c != '#')) return "missing scheme";
        // A bare fragment against an opaque-path base keeps the base's path and query.
        if (base->opaque_path_ && c == '#') {
          url.scheme_ = base->scheme_;
          special = is_special_scheme(url.scheme_);
          url.path_ = base->path_;
          url.opaque_path_ = true;
          url.query_ = base->query_;
          url.fragment_.emplace();
          state = St::fragment;
        } else if (base->scheme_ != "file") {
          state = St::relative;
          --pointer;
        } else {
          state = St::file;
          --pointer;
        }
        break;

      case St::special_relative_or_authority:
        // "//" after a scheme matching the base's starts a new authority.
        if (c == '/' && remaining_starts_with("/")) {
          state = St::special_authority_ignore_slashes;
          ++pointer;
        } else {
          state = St::relative;
          --pointer;
        }
        break;

      case St::path_or_authority:
        if (c == '/') {
          state = St::authority;
        } else {
          state = St::path;
          --pointer;
        }
        break;

      // A relative reference always takes the base's scheme.
      case St::relative:
        url.scheme_ = base->scheme_;
        special = is_special_scheme(url.scheme_);
        if (c == '/' || (special && c == '\\')) {
          state = St::relative_slash;
        } else {
          // Anything other than a leading slash keeps the base's authority, path and query.
          copy_authority(url, *base);
          url.path_ = base->path_;
          url.query_ = base->query_;
          if (c == '?') {
            url.query_.emplace();
            state = St::query;
          } else if (c == '#') {
            url.fragment_.emplace();
            state = St::fragment;
          } else if (c != kEof) {
            url.query_.reset();
            shorten(url);
            state = St::path;
            --pointer;
          }
        }
        break;

      case St::relative_slash:
        // For special schemes "\\" counts as "/".
        if (special && (c == '/' || c == '\\')) {
          state = St::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = St::authority;
        } else {
          copy_authority(url, *base);
          state = St::path;
          --pointer;
        }
        break;

      case St::special_authority_slashes:
        // Consumes "//" when present; otherwise steps back so the byte is re-read.
        if (c == '/' && remaining_starts_with("/")) {
          ++pointer;
        } else {
          --pointer;
        }
        state = St::special_authority_ignore_slashes;
        break;

      case St::special_authority_ignore_slashes:
        // Any number of slashes or backslashes is skipped.
        if (c != '/' && c != '\\') {
          state = St::authority;
          --pointer;
        }
        break;

      case St::authority:
        // With no "@" before the authority's end there is nothing to buffer, so the host state
        // reads the bytes directly.
        if (!at_sign_seen && buffer.empty() && c != '@') {
          // Without an "@" before the authority's end there are no credentials: the host
          // starts here.
          const bool at_later = std::memchr(input.data() + pointer, '@', n - pointer) != nullptr;
          // The memchr search avoids scanning stops when the rest of the input has no "@" at all.
          const std::ptrdiff_t end =
              at_later ? run_end(special ? stop_authority_special : stop_authority) : n;
          if (end >= n || input[end] != '@') {
            state = St::host;
            --pointer;
            break;
          }
        }
        if (c == '@') {
          // Only the last "@" ends credentials; an earlier one is put back encoded, so "a@b@host"
          // gives username "a%40b".
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          // The first ":" splits username from password; later ones are percent-encoded into the
          // password.
          for (const char cp : buffer) {
            if (cp == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            std::string& target = password_token_seen ? url.password_ : url.username_;
            percent_encode(target, std::string_view(&cp, 1), EncodeSet::userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return "missing host";
          // Rewinds to the first buffered byte: with 4 buffered bytes and c at p, pointer becomes
          // p - 5 and the loop moves it to p - 4.
          pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = St::host;
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case St::host:
      case St::hostname:
        // For a file URL the host setter is handled by file_host, which treats "localhost" and
        // drive letters.
        if (has_override && url.scheme_ == "file") {
          --pointer;
          state = St::file_host;
        } else if (c == ':' && !inside_brackets) {
          if (host_length == 0) return "missing host";
          // The hostname setter refuses a value carrying a port.
          if (state_override == St::hostname) return "unexpected port";
          auto host = parse_host(host_text(), !special);
          if (!host) return host.error().message;
          set_host(url, std::move(*host));
          host_length = 0;
          state = St::port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --pointer;
          // Special schemes need a non-empty host; non-special ones may have an empty one.
          if (special && host_length == 0) return "missing host";
          // A setter cannot empty the host while credentials or a port remain.
          if (has_override && host_length == 0 && (url.has_credentials() || url.port_)) {
            return "missing host";
          }
          auto host = parse_host(host_text(), !special);
          if (!host) return host.error().message;
          set_host(url, std::move(*host));
          host_length = 0;
          state = St::path_start;
          // A host setter stops here without touching path, query or fragment.
          if (has_override) return std::nullopt;
        } else {
          // Colons inside brackets belong to an IPv6 address and do not start a port.
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          if (host_length == 0) host_start = pointer;
          // The bytes up to the next one that may end the host or change brackets.
          const std::ptrdiff_t end = run_end(stop_host);
          // The run extends the host from its first byte to just before the next host stop.
          host_length = end - host_start;
          pointer = end - 1;
        }
        break;

      case St::port:
        // Digits are only buffered; the value is checked when the port ends.
        if (is_ascii_digit(c)) {
          buffer.push_back(static_cast<char>(c));
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\') ||
                   has_override) {
          // In a setter any non-digit ends the port, so "8080abc" sets 8080.
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (const char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              // Checked after each digit, so "65536" and any longer digit run fail before the
              // value could wrap.
              if (port > 0xFFFF) return "port out of range";
            }
            if (default_port(url.scheme_) == port) {
              url.port_.reset();
            } else {
              url.port_ = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
            if (has_override) return std::nullopt;
          }
          // A setter value with no leading digit fails.
          if (has_override) return "invalid port";
          state = St::path_start;
          --pointer;
        } else {
          // A full parse fails on any other byte after ":".
          return "invalid port";
        }
        break;

      // Scheme-less input against a file base also arrives here, so the scheme is set again.
      case St::file:
        url.scheme_ = "file";
        special = true;
        // File URLs always have a host, empty unless one is parsed.
        url.host_kind_ = HostKind::empty;
        url.host_.clear();
        if (c == '/' || c == '\\') {
          state = St::file_slash;
        } else if (base && base->scheme_ == "file") {
          url.host_kind_ = base->host_kind_;
          url.host_ = base->host_;
          url.path_ = base->path_;
          url.query_ = base->query_;
          if (c == '?') {
            url.query_.emplace();
            state = St::query;
          } else if (c == '#') {
            url.fragment_.emplace();
            state = St::fragment;
          } else if (c != kEof) {
            url.query_.reset();
            // A path starting with a drive letter replaces the base's path instead of resolving
            // against it.
            if (!starts_with_windows_drive_letter(std::string_view(input).substr(pointer))) {
              shorten(url);
            } else {
              url.path_.clear();
            }
            state = St::path;
            --pointer;
          }
        } else {
          state = St::path;
          --pointer;
        }
        break;

      case St::file_slash:
        if (c == '/' || c == '\\') {
          state = St::file_host;
        } else {
          if (base && base->scheme_ == "file") {
            url.host_kind_ = base->host_kind_;
            url.host_ = base->host_;
            const std::string_view rest = std::string_view(input).substr(pointer < n ? pointer : n);
            const std::string_view base_first = first_segment(*base);
            if (!starts_with_windows_drive_letter(rest) && !path_empty(*base) &&
                is_normalized_windows_drive_letter(base_first)) {
              append_segment(url, base_first);
            }
          }
          state = St::path;
          --pointer;
        }
        break;

      case St::file_host:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer;
          if (!has_override && is_windows_drive_letter(buffer)) {
            // The buffer is not reset here; the path state uses it.
            state = St::path;
          } else if (buffer.empty()) {
            url.host_kind_ = HostKind::empty;
            url.host_.clear();
            if (has_override) return std::nullopt;
            state = St::path_start;
          } else {
            auto host = parse_host(buffer, !special);
            if (!host) return host.error().message;
            // "localhost" is stored as the empty host.
            if (host->kind == HostKind::domain && host->text == "localhost") {
              host->kind = HostKind::empty;
              host->text.clear();
            }
            set_host(url, std::move(*host));
            if (has_override) return std::nullopt;
            buffer.clear();
            state = St::path_start;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case St::path_start:
        // Special paths always start with a segment; a leading slash is consumed here.
        if (special) {
          state = St::path;
          if (c != '/' && c != '\\') --pointer;
        } else if (!has_override && c == '?') {
          url.query_.emplace();
          state = St::query;
        } else if (!has_override && c == '#') {
          url.fragment_.emplace();
          state = St::fragment;
        } else if (c != kEof) {
          state = St::path;
          if (c != '/') --pointer;
        } else if (has_override && url.host_kind_ == HostKind::none) {
          // A setter with an empty value on a URL without a host gets the path "/".
          append_segment(url, "");
        }
        break;

      case St::path: {
        // A backslash separates segments only for special schemes.
        const bool slash = c == '/' || (special && c == '\\');
        if (c == kEof || slash || (!has_override && (c == '?' || c == '#'))) {
          // ".." removes the last segment; at the end it also leaves a trailing slash, so
          // "/a/b/.." gives "/a/".
          if (is_double_dot(buffer)) {
            shorten(url);
            if (!slash) append_segment(url, "");
          } else if (is_single_dot(buffer) && !slash) {
            append_segment(url, "");
          } else if (!is_single_dot(buffer)) {
            // Only the first segment of a file path is normalized, "c|" becoming "c:".
            if (is_windows_drive_letter(buffer) && url.scheme_ == "file" && path_empty(url)) {
              buffer[1] = ':';
            }
            append_segment(url, buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.query_.emplace();
            state = St::query;
          }
          if (c == '#') {
            url.fragment_.emplace();
            state = St::fragment;
          }
        } else {
          // The whole segment is encoded at once, up to the next separator, "?" or "#".
          encode_run(buffer, stop_path, EncodeSet::path);
        }
        break;
      }

      case St::opaque_path:
        if (c == '?') {
          url.query_.emplace();
          state = St::query;
        } else if (c == '#') {
          url.fragment_.emplace();
          state = St::fragment;
        } else if (c == ' ') {
          // A space followed by "?" or "#" is written as "%20", so the path never ends in a raw
          // space before a query or fragment.
          if (remaining_starts_with("?") || remaining_starts_with("#")) {
            url.path_ += "%20";
          } else {
            url.path_.push_back(' ');
          }
        } else if (c != kEof) {
          // Opaque paths encode only C0 controls and bytes above 0x7E.
          encode_run(url.path_, stop_opaque_path, EncodeSet::c0_control);
        }
        break;

      case St::query:
        // A query setter starts here, so the query is created if still absent.
        if (!url.query_) url.query_.emplace();
        // In a setter "#" is part of the value and is encoded as "%23".
        if ((!has_override && c == '#') || c == kEof) {
          if (c == '#') {
            url.fragment_.emplace();
            state = St::fragment;
          }
        } else {
          // Every encode set holds all bytes above 0x7E, so UTF-8 is encoded byte by byte.
          encode_run(*url.query_, stop_query,
                     special ? EncodeSet::special_query : EncodeSet::query);
        }
        break;

      case St::fragment:
        if (!url.fragment_) url.fragment_.emplace();
        if (c != kEof) {
          // A fragment runs to the end of input, so the rest is encoded in one call.
          percent_encode(*url.fragment_, input.substr(pointer), EncodeSet::fragment);
          pointer = n - 1;
        }
        break;
    }
    // The loop ends only after a state has handled c == kEof at pointer n.
    if (pointer >= n) break;
    ++pointer;
  }
  return std::nullopt;
}

}  // namespace detail

// ---- API ----

base::Result<Url> parse(std::string_view input, const Url* base) {
  // Parsed in place in the result, which is returned as it is.
  base::Result<Url> result{Url{}};
  // A failure replaces the partly parsed URL with an error naming the reason.
  if (auto reason = detail::Parser::run(input, base, *result, std::nullopt)) {
    result = base::Error{"invalid URL: " + *reason};
  }
  return result;
}

// Parses without a base; true when run reports no failure.
bool parse_with_state(std::string_view input, Url& url, State state) {
  return !detail::Parser::run(input, nullptr, url, detail::to_st(state));
}

bool Url::is_special() const { return is_special_scheme(scheme_); }

// Reserves room for all parts plus 16 bytes for separators and the port.
std::string Url::href() const {
  std::string out;
  out.reserve(scheme_.size() + username_.size() + password_.size() + host_.size() + path_.size() +
              (query_ ? query_->size() : 0) + (fragment_ ? fragment_->size() : 0) + 16);
  out += scheme_;
  out.push_back(':');
  // Any non-null host, empty or not, writes "//".
  if (host_kind_ != HostKind::none) {
    out += "//";
    if (has_credentials()) {
      out += username_;
      // An empty password is omitted along with its ":".
      if (!password_.empty()) {
        out.push_back(':');
        out += password_;
      }
      out.push_back('@');
    }
    out += host_;
    if (port_) {
      out.push_back(':');
      out += std::to_string(*port_);
    }
  } else if (!opaque_path_ && path_.size() > 1 && path_[1] == '/') {
    // Without a host, a path starting with an empty segment would read as an authority.
    out += "/.";
  }
  out += path_;
  if (query_) {
    out.push_back('?');
    out += *query_;
  }
  if (fragment_) {
    out.push_back('#');
    out += *fragment_;
  }
  return out;
}

// Returns the serialized origin, or "null" for opaque origins.
std::string Url::origin() const {
  if (scheme_ == "blob") {
    // The origin of the URL its path names, when that is an http(s) or file URL.
    const auto inner = parse(path_);
    if (inner &&
        (inner->scheme_ == "http" || inner->scheme_ == "https" || inner->scheme_ == "file")) {
      return inner->origin();
    }
    return "null";
  }
  if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" ||
      scheme_ == "wss") {
    // Tuple origins are scheme, host and a non-default port; the path is never part of them.
    std::string out = scheme_ + "://" + host_;
    if (port_) out += ":" + std::to_string(*port_);
    return out;
  }
  // file and all non-special schemes give "null".
  return "null";
}

std::string Url::protocol() const { return scheme_ + ":"; }

std::string Url::host() const {
  if (host_kind_ == HostKind::none) return {};
  if (!port_) return host_;
  return host_ + ":" + std::to_string(*port_);
}

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::search() const {
  // An empty query reads the same as none.
  if (!query_ || query_->empty()) return {};
  return "?" + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return {};
  return "#" + *fragment_;
}

namespace {
// A URL cannot have a username/password/port if its host is null or empty, or it is a file URL.
bool cannot_have_credentials_or_port(const Url& u) {
  // Setters for credentials and port succeed without change in these cases.
  return u.host_kind() == HostKind::none || u.host_kind() == HostKind::empty ||
         u.scheme() == "file";
}
}  // namespace

// The ":" makes the scheme state commit the new scheme; an invalid one returns false.
bool Url::set_protocol(std::string_view value) {
  std::string input(value);
  input.push_back(':');
  return parse_with_state(input, *this, State::scheme_start);
}

bool Url::set_username(std::string_view value) {
  // Reports success without changing anything when no credentials are allowed.
  if (cannot_have_credentials_or_port(*this)) return true;
  username_.clear();
  // The whole value becomes the username; no ":" splitting happens here.
  detail::percent_encode(username_, detail::to_scalar_values(value), detail::EncodeSet::userinfo);
  return true;
}

bool Url::set_password(std::string_view value) {
  if (cannot_have_credentials_or_port(*this)) return true;
  password_.clear();
  detail::percent_encode(password_, detail::to_scalar_values(value), detail::EncodeSet::userinfo);
  return true;
}

bool Url::set_host(std::string_view value) {
  // URLs with an opaque path ignore host changes but still report success.
  if (opaque_path_) return true;
  return parse_with_state(value, *this, State::host);
}

bool Url::set_hostname(std::string_view value) {
  if (opaque_path_) return true;
  return parse_with_state(value, *this, State::hostname);
}

bool Url::set_port(std::string_view value) {
  if (cannot_have_credentials_or_port(*this)) return true;
  // An empty value clears the port instead of failing.
  if (value.empty()) {
    port_.reset();
    return true;
  }
  return parse_with_state(value, *this, State::port);
}

bool Url::set_pathname(std::string_view value) {
  if (opaque_path_) return true;
  // The old path is cleared because path states only append segments.
  path_.clear();
  return parse_with_state(value, *this, State::path_start);
}

bool Url::set_search(std::string_view value) {
  if (value.empty()) {
    query_.reset();
    return true;
  }
  if (value.front() == '?') value.remove_prefix(1);
  // Emplaced first, so "?" alone leaves an empty query and href still ends in "?".
  query_.emplace();
  return parse_with_state(value, *this, State::query);
}

bool Url::set_hash(std::string_view value) {
  if (value.empty()) {
    fragment_.reset();
    return true;
  }
  // As with search, one leading "#" is removed and an empty remainder keeps an empty fragment.
  if (value.front() == '#') value.remove_prefix(1);
  fragment_.emplace();
  return parse_with_state(value, *this, State::fragment);
}

}  // namespace url
