// The host parser: domains, IPv4 and IPv6 addresses, opaque hosts.

#include <array>
#include <cstdint>

#include "internal.h"

namespace url::detail {
namespace {

base::Error host_error(const char* reason) { return base::Error{std::string(reason)}; }

// The IPv4 number parser. Values saturate above 2^32, which every caller rejects anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // An empty part fails here, so parse_ipv4 rejects "1..2".
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // A "0x" prefix selects hex and a leading "0" octal: "0x1F" is 31 and "017" is 15, while a bare
  // "0x" or "0" is 0.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  if (input.empty()) return 0;
  // 2^33 exceeds every accepted value (at most 2^32 - 1), and value*16 + 15 stays far inside 64
  // bits.
  constexpr std::uint64_t kCap = std::uint64_t{1} << 33;
  std::uint64_t value = 0;
  for (const char c : input) {
    int digit;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = hex_value(c);
    } else if (c >= '0' && c < '0' + (radix == 16 ? 10 : radix)) {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
    if (value > kCap) value = kCap;
  }
  return value;
}

// The ends in a number checker.
bool ends_in_a_number(std::string_view input) {
  // If the last part is the empty string, remove it.
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  const auto dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (const char c : last) all_digits = all_digits && is_ascii_digit(c);
  if (all_digits) return true;
  // A part that is not all digits still counts when it parses as a number, such as "0x1f".
  return parse_ipv4_number(last).has_value();
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

base::Result<Host> parse_ipv4(std::string_view input) {
  // Strictly split on "."; a last empty part goes.
  if (input.size() > 1 && input.back() == '.') input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    const auto dot = input.find('.', start);
    const auto part = input.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // A fifth part fails before it is parsed.
    if (count == numbers.size()) return host_error("invalid IPv4 address");
    const auto number = parse_ipv4_number(part);
    if (!number) return host_error("invalid IPv4 address");
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // If any but the last item in numbers is greater than 255, return failure.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return host_error("invalid IPv4 address");
  }
  // The last item must be less than 256^(5 - count).
  if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) {
    return host_error("invalid IPv4 address");
  }
  std::uint64_t ipv4 = numbers[count - 1];
  // Earlier parts fill the top bytes: "127.1" gives (127 << 24) + 1, serialised as 127.0.0.1.
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return Host{HostKind::ipv4, serialize_ipv4(static_cast<std::uint32_t>(ipv4))};
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // Find the compressed piece index: the first longest run of two or more zero pieces.
  int compress = -1;
  // Starting at 1 means a single zero piece is never compressed, and the strict ">" below keeps
  // the first of equal-length runs.
  int longest = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > longest) {
      longest = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // At index 0 "::" is written; elsewhere the previous piece already wrote ":", so one more
      // makes "::". For example 1:0:0:0:0:0:0:1 gives "[1::1]".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    // The shortest possible lowercase hexadecimal number.
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int digit = (address[i] >> shift) & 0xF;
      // The shift == 0 case makes a zero piece print "0".
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

base::Result<Host> parse_ipv6(std::string_view input) {
  const base::Error invalid = host_error("invalid IPv6 address");
  std::array<std::uint16_t, 8> address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t pointer = 0;
  const auto c = [&]() -> int {
    return pointer < input.size() ? static_cast<unsigned char>(input[pointer]) : -1;
  };
  const auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
  };
  // Input may begin with ":" only as "::", which reserves piece 0 as zero and marks compress after
  // it.
  if (c() == ':') {
    if (at(pointer + 1) != ':') return invalid;
    pointer += 2;
    compress = ++piece_index;
  }
  while (c() != -1) {
    if (piece_index == 8) return invalid;
    if (c() == ':') {
      if (compress != -1) return invalid;
      ++pointer;
      // Incrementing piece_index makes "::" always stand for at least one zero piece.
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // At most four hex digits per piece; a fifth leaves c() on a hex digit, which fails below as
    // neither "." nor ":".
    while (length < 4 && is_ascii_hex_digit(c())) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(c()));
      ++pointer;
      ++length;
    }
    if (c() == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return invalid;
      // The digits just read were the first IPv4 number, so the pointer steps back to reread them
      // in decimal.
      pointer -= static_cast<std::size_t>(length);
      // The four bytes need two pieces, so they may start at index 6 at the latest.
      if (piece_index > 6) return invalid;
      int numbers_seen = 0;
      while (c() != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return invalid;
          }
        }
        if (!is_ascii_digit(c())) return invalid;
        while (is_ascii_digit(c())) {
          const int number = c() - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return invalid;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return invalid;
          ++pointer;
        }
        // Two numbers fill one piece: "1.2" gives 1*0x100 + 2 = 0x0102.
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return invalid;
      break;
    } else if (c() == ':') {
      ++pointer;
      // A single trailing ":" fails.
      if (c() == -1) return invalid;
    } else if (c() != -1) {
      return invalid;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    // The pieces after compress move to the end. For "1::2", address is {1,0,2,0,...}, compress is
    // 2 and piece_index is 3. That gives one swap of pieces 7 and 2, yielding 1:0:0:0:0:0:0:2.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return invalid;
  }
  return Host{HostKind::ipv6, serialize_ipv6(address)};
}

base::Result<Host> parse_opaque_host(std::string_view input) {
  for (const char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
      return host_error("invalid host code point");
    }
  }
  // Empty input gives an empty host rather than an opaque one; only C0 controls are encoded, since
  // forbidden host code points have already failed.
  Host host{input.empty() ? HostKind::empty : HostKind::opaque, {}};
  percent_encode(host.text, input, EncodeSet::c0_control);
  return host;
}

}  // namespace

bool contains_forbidden_domain_code_point(std::string_view s) {
  for (const char c : s) {
    if (kForbiddenDomainCodePoints[static_cast<unsigned char>(c)]) return true;
  }
  return false;
}

base::Result<Host> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return host_error("invalid IPv6 address");
    // The brackets are stripped: "[::1]" parses "::1".
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (is_opaque) return parse_opaque_host(input);
  // Let domain be the result of running UTF-8 decode without BOM on the percent-decoding of
  // input; bytes that are not UTF-8 would become U+FFFD, which the domain parser refuses.
  std::string decoded;
  std::string_view domain = input;
  // Decoding only when a "%" is present avoids a copy for most hosts.
  if (domain.find('%') != std::string_view::npos) {
    decoded = percent_decode(input);
    domain = decoded;
  }
  // The domain parser refuses what is not UTF-8, as the standard's U+FFFD would be refused.
  auto ascii_domain = domain_to_ascii(domain, false);
  if (!ascii_domain) return host_error("invalid domain");
  // The check runs on the mapped ASCII form, so "example.1" goes to the IPv4 parser and fails
  // there instead of becoming a domain.
  if (ends_in_a_number(*ascii_domain)) return parse_ipv4(*ascii_domain);
  return Host{HostKind::domain, std::move(*ascii_domain)};
}

}  // namespace url::detail
