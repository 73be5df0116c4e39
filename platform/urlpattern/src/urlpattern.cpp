/*
 * Compiles URL patterns and matches URLs against them. ConstructorStringParser splits a
 * constructor string into a UrlPatternInit. process_init fills gaps from a base URL and, for match
 * inputs, canonicalises each component. create then compiles the eight components into one
 * immutable CompiledPattern that UrlPattern instances share through a shared_ptr. Each Component
 * keeps a matcher, the normalised pattern string and its group names in part order. test checks a
 * parsed URL's components directly against the matchers, while exec and match build per-component
 * inputs, pair the captured groups with their names and return no result as soon as one component
 * fails.
 */
#include "urlpattern/urlpattern.h"

#include <array>
#include <charconv>
#include <string>

#include "canonicalize.h"
#include "matcher.h"
#include "parts.h"
#include "tokenizer.h"

namespace urlpattern {

namespace detail {

// One compiled component. exec_component pairs group_names with the matcher's captured groups by
// index, so the two must stay in the same order.
struct Component {
  std::string pattern_string;
  Matcher matcher;
  std::vector<std::string> group_names;
  bool has_regexp_groups = false;
};

struct CompiledPattern {
  Component protocol;
  Component username;
  Component password;
  Component hostname;
  Component port;
  Component pathname;
  Component search;
  Component hash;
};

namespace {

constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp",   "file", "http",
                                                             "https", "ws",   "wss"};

// Parses the component, compiles its matcher and regenerates the pattern string from the parts, so
// the getters return a normalised form rather than the input text. Every non-fixed part adds a
// group name, and any regexp part sets has_regexp_groups.
base::Result<Component> compile_component(std::string_view input, const EncodingCallback& encode,
                                          const Options& options) {
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return parts.error();
  auto matcher = Matcher::compile(*parts, options);
  if (!matcher) return matcher.error();
  Component component{generate_pattern_string(*parts, options), std::move(*matcher), {}, false};
  for (const Part& part : *parts) {
    if (part.type == PartType::fixed_text) continue;
    component.group_names.push_back(part.name);
    if (part.type == PartType::regexp) component.has_regexp_groups = true;
  }
  return component;
}

// True when the protocol pattern could match any special scheme; "http*" and "*" both qualify
// because they match "http".
bool protocol_component_matches_special_scheme(const Component& protocol) {
  for (std::string_view scheme : kSpecialSchemes) {
    if (protocol.matcher.test(scheme)) return true;
  }
  return false;
}

// Unlike the matcher test above, this checks the literal protocol text, so a wildcard protocol is
// not special here.
bool is_special_scheme(const std::optional<std::string>& scheme) {
  return scheme && url::is_special_scheme(*scheme);
}

// ---- Constructor string parsing ----

enum class ParserState {
  init,
  protocol,
  authority,
  username,
  password,
  hostname,
  port,
  pathname,
  search,
  hash,
  done
};

// Reads the token list once as a state machine, cutting components at delimiter tokens.
// component_start_ is the first token of the component in progress, and state_ says which result
// slot it fills.
class ConstructorStringParser {
 public:
  explicit ConstructorStringParser(std::string_view input) : input_(input) {}

  base::Result<UrlPatternInit> run() {
    // The lenient policy turns every tokenizing error into a token.
    tokens_ = std::move(tokenize(input_, TokenizePolicy::lenient).value());
    while (token_index_ < tokens_.size()) {
      // Each pass advances by one token by default. change_state and rewind set the increment to 0
      // so that the token they moved to is examined next instead of being skipped.
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::end) {
        if (state_ == ParserState::init) {
          // No protocol terminator: a relative pattern. Find where it starts.
          rewind();
          // For example, "#top" becomes a hash and "?q" a search, both with their prefix skipped;
          // "/a" or "a" becomes a pathname that keeps its first token.
          if (is_hash_prefix()) {
            change_state(ParserState::hash, 1);
          } else if (is_search_prefix()) {
            change_state(ParserState::search, 1);
          } else {
            change_state(ParserState::pathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        if (state_ == ParserState::authority) {
          // No "@": there is no username or password.
          rewind_and_set_state(ParserState::hostname);
          token_index_ += token_increment_;
          continue;
        }
        // Saves the component being read when the input runs out.
        change_state(ParserState::done, 0);
        break;
      }
      // Component boundaries never fall inside "{ ... }".
      if (is_group_open()) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      // Inside a group only the closing token reaches step(), where it matches no delimiter
      // because its type is close.
      if (group_depth_ > 0) {
        if (is_group_close()) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      if (auto r = step(); !r) return r.error();
      token_index_ += token_increment_;
    }
    // A host without a port means the default port.
    if (result_.hostname && !result_.port) result_.port = std::string();
    return result_;
  }

 private:
  base::Result<void> step() {
    switch (state_) {
      case ParserState::init:
        // A ":" that is a plain char, not the start of a :name token, ends a protocol, so the
        // parser rewinds to reread the text from the start as the protocol. Without such a ":",
        // the end-token branch treats the input as relative.
        if (is_protocol_suffix()) rewind_and_set_state(ParserState::protocol);
        break;
      case ParserState::protocol:
        if (is_protocol_suffix()) {
          // A protocol that fails to compile makes the whole constructor string fail.
          if (auto r = compute_protocol_matches_special_scheme_flag(); !r) return r;
          ParserState next_state = ParserState::pathname;
          std::size_t skip = 1;
          if (next_is_authority_slashes()) {
            next_state = ParserState::authority;
            skip = 3;
          } else if (protocol_matches_special_scheme_) {
            next_state = ParserState::authority;
          }
          change_state(next_state, skip);
        }
        break;
      case ParserState::authority:
        // The authority state only looks ahead. On "@" it rewinds so the same text is reread as
        // the username; at a path, search or hash start it rewinds to read the text as the
        // hostname.
        if (is_identity_terminator()) {
          rewind_and_set_state(ParserState::username);
        } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(ParserState::hostname);
        }
        break;
      case ParserState::username:
        if (is_password_prefix()) {
          change_state(ParserState::password, 1);
        } else if (is_identity_terminator()) {
          change_state(ParserState::hostname, 1);
        }
        break;
      case ParserState::password:
        if (is_identity_terminator()) change_state(ParserState::hostname, 1);
        break;
      case ParserState::hostname:
        // Brackets are counted so that the colons of an IPv6 literal, as in "[::1]:8080", are not
        // taken as the port separator.
        if (is_non_special_pattern_char(token_index_, "[")) {
          ++hostname_ipv6_bracket_depth_;
        } else if (is_non_special_pattern_char(token_index_, "]")) {
          --hostname_ipv6_bracket_depth_;
        } else if (is_non_special_pattern_char(token_index_, ":") &&
                   hostname_ipv6_bracket_depth_ == 0) {
          change_state(ParserState::port, 1);
        } else if (is_pathname_start()) {
          // skip 0 keeps the "/" as the first character of the pathname.
          change_state(ParserState::pathname, 0);
        } else if (is_search_prefix()) {
          change_state(ParserState::search, 1);
        } else if (is_hash_prefix()) {
          change_state(ParserState::hash, 1);
        }
        break;
      case ParserState::port:
        if (is_pathname_start()) {
          change_state(ParserState::pathname, 0);
        } else if (is_search_prefix()) {
          change_state(ParserState::search, 1);
        } else if (is_hash_prefix()) {
          change_state(ParserState::hash, 1);
        }
        break;
      case ParserState::pathname:
        if (is_search_prefix()) {
          change_state(ParserState::search, 1);
        } else if (is_hash_prefix()) {
          change_state(ParserState::hash, 1);
        }
        break;
      case ParserState::search:
        if (is_hash_prefix()) change_state(ParserState::hash, 1);
        break;
      case ParserState::hash:
      case ParserState::done:
        break;
    }
    return {};
  }

  // Returns the result slot for a state. init, authority and done have no slot, so change_state
  // saves nothing when it leaves them.
  std::optional<std::string>* component(ParserState state) {
    switch (state) {
      case ParserState::protocol:
        return &result_.protocol;
      case ParserState::username:
        return &result_.username;
      case ParserState::password:
        return &result_.password;
      case ParserState::hostname:
        return &result_.hostname;
      case ParserState::port:
        return &result_.port;
      case ParserState::pathname:
        return &result_.pathname;
      case ParserState::search:
        return &result_.search;
      case ParserState::hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  template <class... S>
  static bool is_one_of(ParserState state, S... states) {
    return ((state == states) || ...);
  }

  // Saves the text read so far into the current state's slot before switching state.
  void change_state(ParserState new_state, std::size_t skip) {
    using S = ParserState;
    if (auto* slot = component(state_)) *slot = make_component_string();
    if (state_ != S::init && new_state != S::done) {
      // Components an earlier one implies: a hostname after an authority
      // start, a pathname before a search or hash, a search before a hash.
      if (is_one_of(state_, S::protocol, S::authority, S::username, S::password) &&
          is_one_of(new_state, S::port, S::pathname, S::search, S::hash) && !result_.hostname) {
        // For example, "data:x" goes from the protocol straight to the pathname and so gets an
        // empty hostname.
        result_.hostname = std::string();
      }
      if (is_one_of(state_, S::protocol, S::authority, S::username, S::password, S::hostname,
                    S::port) &&
          is_one_of(new_state, S::search, S::hash) && !result_.pathname) {
        result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
      }
      if (is_one_of(state_, S::protocol, S::authority, S::username, S::password, S::hostname,
                    S::port, S::pathname) &&
          new_state == S::hash && !result_.search) {
        result_.search = std::string();
      }
    }
    state_ = new_state;
    // The next component starts after the skipped delimiter tokens, and an increment of 0 keeps
    // run() from stepping over that token.
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  // Returns to the first token of the current component so that a later state can reread it.
  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }

  void rewind_and_set_state(ParserState state) {
    rewind();
    state_ = state;
  }

  // An index past the end gives the final token, which tokenize always makes the end token.
  const Token& get_safe_token(std::size_t index) const {
    if (index < tokens_.size()) return tokens_[index];
    return tokens_.back();  // the end token
  }

  // Only literal characters count as delimiters, escaped and invalid ones included; a ":" that
  // starts a name or a "?" modifier does not count.
  bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
    const Token& token = get_safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::char_ || token.type == TokenType::escaped_char ||
           token.type == TokenType::invalid_char;
  }

  bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, "/") &&
           is_non_special_pattern_char(token_index_ + 2, "/");
  }
  bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, "@"); }
  bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, "/"); }
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, "#"); }

  bool is_search_prefix() const {
    if (is_non_special_pattern_char(token_index_, "?")) return true;
    // In "/:id?" the "?" follows a name and is an optional modifier; in "/a?x" it follows a char
    // and starts the search.
    if (tokens_[token_index_].value != "?") return false;
    // A "?" modifier token starts the search unless it follows what it can modify.
    if (token_index_ == 0) return true;
    const Token& previous = get_safe_token(token_index_ - 1);
    return previous.type != TokenType::name && previous.type != TokenType::regexp &&
           previous.type != TokenType::close && previous.type != TokenType::asterisk;
  }

  bool is_group_open() const { return tokens_[token_index_].type == TokenType::open; }
  bool is_group_close() const { return tokens_[token_index_].type == TokenType::close; }

  // Cuts the raw input between the component's first token and the current one by byte offset, so
  // escapes and group braces stay as written.
  std::string make_component_string() const {
    const Token& token = tokens_[token_index_];
    const std::size_t start = get_safe_token(component_start_).index;
    return std::string(input_.substr(start, token.index - start));
  }

  // Compiles the protocol read so far only to test it against the special schemes, then discards
  // the result; the flag stays set once it is true.
  base::Result<void> compute_protocol_matches_special_scheme_flag() {
    const std::string protocol_string = make_component_string();
    auto protocol = compile_component(protocol_string, canonicalize_protocol, kDefaultOptions);
    if (!protocol) return protocol.error();
    if (protocol_component_matches_special_scheme(*protocol)) {
      protocol_matches_special_scheme_ = true;
    }
    return {};
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  // Nesting depth of "{ }" groups; delimiters inside a group are ignored.
  std::size_t group_depth_ = 0;
  // Used only in the hostname state.
  int hostname_ipv6_bracket_depth_ = 0;
  // Set in the protocol state; it decides the implied pathname "/".
  bool protocol_matches_special_scheme_ = false;
  ParserState state_ = ParserState::init;
};

// ---- URLPatternInit processing ----

enum class InitType { pattern, url };

// For patterns, base URL parts are escaped so they match literally; for URL inputs they are used
// as given.
std::string process_base_url_string(std::string_view input, InitType type) {
  if (type != InitType::pattern) return std::string(input);
  return escape_pattern_string(input);
}

// Pattern pathnames also count as absolute when a backslash or "{" is followed by "/", since both
// forms begin with a literal slash.
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// A trailing ":" is dropped, so "https:" and "https" give the same protocol; only URL inputs are
// canonicalised.
base::Result<std::string> process_protocol_for_init(std::string_view value, InitType type) {
  if (value.ends_with(':')) value.remove_suffix(1);
  if (type == InitType::pattern) return std::string(value);
  return canonicalize_protocol(value);
}

base::Result<std::string> process_pathname_for_init(std::string_view value,
                                                    std::string_view protocol, InitType type) {
  if (type == InitType::pattern) return std::string(value);
  // No protocol given counts as special: the common pathname canonicalisation.
  if (protocol.empty() || url::is_special_scheme(protocol)) return canonicalize_pathname(value);
  return canonicalize_opaque_pathname(value);
}

base::Result<std::string> process_search_for_init(std::string_view value, InitType type) {
  if (value.starts_with('?')) value.remove_prefix(1);
  if (type == InitType::pattern) return std::string(value);
  return canonicalize_search(value);
}

base::Result<std::string> process_hash_for_init(std::string_view value, InitType type) {
  if (value.starts_with('#')) value.remove_prefix(1);
  if (type == InitType::pattern) return std::string(value);
  return canonicalize_hash(value);
}

// Sets `out` from `result`, or gives its error.
template <class T>
bool take(base::Result<T> result, std::optional<std::string>& out, base::Error& error) {
  if (!result) {
    error = result.error();
    return false;
  }
  out = std::move(*result);
  return true;
}

// The standard's "process a URLPatternInit"; every component of the result
// starts as `initial` (nullopt for patterns, "" for addresses).
base::Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type,
                                          const std::optional<std::string>& initial) {
  // The base_url of the result always stays empty.
  UrlPatternInit result{initial, initial, initial, initial,     initial,
                        initial, initial, initial, std::nullopt};
  std::optional<url::Url> base_url;
  if (init.base_url) {
    // For each component, nothing is inherited from the base URL when init
    // gives it or a less specific one.
    auto parsed = url::parse(*init.base_url);
    if (!parsed) return base::Error{"invalid base URL \"" + *init.base_url + "\""};
    base_url = std::move(*parsed);
    const url::Url& base = *base_url;
    if (!init.protocol) result.protocol = process_base_url_string(base.scheme(), type);
    // Username and password are inherited only for URL inputs; patterns leave them unset.
    if (type != InitType::pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username) {
      result.username = process_base_url_string(base.username(), type);
    }
    if (type != InitType::pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username && !init.password) {
      result.password = process_base_url_string(base.password(), type);
    }
    if (!init.protocol && !init.hostname) {
      result.hostname = process_base_url_string(base.hostname(), type);
    }
    // The port is inherited without escaping.
    if (!init.protocol && !init.hostname && !init.port) result.port = base.port();
    if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
      result.pathname = process_base_url_string(base.pathname(), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
      result.search = process_base_url_string(base.query().value_or(std::string()), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
        !init.hash) {
      result.hash = process_base_url_string(base.fragment().value_or(std::string()), type);
    }
  }
  const bool is_pattern = type == InitType::pattern;
  base::Error error;
  // Explicit values override inherited ones. Patterns keep them verbatim, URL inputs canonicalise
  // them, and the first failure ends processing.
  if (init.protocol &&
      !take(process_protocol_for_init(*init.protocol, type), result.protocol, error)) {
    return error;
  }
  if (init.username && !take(is_pattern ? base::Result<std::string>(*init.username)
                                        : canonicalize_username(*init.username),
                             result.username, error)) {
    return error;
  }
  if (init.password && !take(is_pattern ? base::Result<std::string>(*init.password)
                                        : canonicalize_password(*init.password),
                             result.password, error)) {
    return error;
  }
  if (init.hostname && !take(is_pattern ? base::Result<std::string>(*init.hostname)
                                        : canonicalize_hostname(*init.hostname),
                             result.hostname, error)) {
    return error;
  }
  // The processed protocol, or empty if there is none. Port and pathname canonicalisation depend
  // on it, so it is read after the protocol step and before those two.
  const std::string result_protocol = result.protocol.value_or(std::string());
  if (init.port && !take(is_pattern ? base::Result<std::string>(*init.port)
                                    : canonicalize_port(*init.port, result_protocol),
                         result.port, error)) {
    return error;
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // Only pathnames that are not already absolute are resolved, and a base URL with an opaque
    // path adds no prefix.
    if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      // Resolve against the base URL's path up to its last "/".
      const std::string base_path = process_base_url_string(base_url->pathname(), type);
      const std::size_t slash = base_path.rfind('/');
      // A base path of "/a/b/c" with "d" gives "/a/b/d"; a base path with no "/" adds nothing.
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    if (!take(process_pathname_for_init(pathname, result_protocol, type), result.pathname, error)) {
      return error;
    }
  }
  if (init.search && !take(process_search_for_init(*init.search, type), result.search, error)) {
    return error;
  }
  if (init.hash && !take(process_hash_for_init(*init.hash, type), result.hash, error)) {
    return error;
  }
  return result;
}

// ---- Creating and matching ----

base::Result<UrlPatternInit> parse_constructor_string(std::string_view input) {
  return ConstructorStringParser(input).run();
}

base::Result<std::shared_ptr<const CompiledPattern>> create(const UrlPatternInit& init,
                                                            bool ignore_case) {
  // Pattern processing leaves unset components null, and each of them becomes the wildcard "*".
  auto processed_result = process_init(init, InitType::pattern, std::nullopt);
  if (!processed_result) return processed_result.error();
  UrlPatternInit& processed = *processed_result;
  for (auto* component :
       {&processed.protocol, &processed.username, &processed.password, &processed.hostname,
        &processed.port, &processed.pathname, &processed.search, &processed.hash}) {
    if (!*component) *component = "*";
  }
  // A literal special scheme's default port is dropped, so "https" with port "443" compiles the
  // port as "" and matches URLs that omit the port.
  if (is_special_scheme(processed.protocol)) {
    const auto default_port = url::default_port(*processed.protocol);
    if (default_port && *processed.port == std::to_string(*default_port)) processed.port = "";
  }
  auto pattern = std::make_shared<CompiledPattern>();
  auto compile_into = [](Component& out, const std::string& input, const EncodingCallback& encode,
                         const Options& options) -> base::Result<void> {
    auto component = compile_component(input, encode, options);
    if (!component) return component.error();
    out = std::move(*component);
    return {};
  };
  auto port_callback = [](std::string_view value) { return canonicalize_port(value); };
  // A hostname starting with "[", or with "{" or a backslash followed by "[", is an IPv6 literal,
  // and its fixed text goes through the IPv6 canonicaliser.
  const bool ipv6 = [&] {
    const std::string& h = *processed.hostname;
    return h.size() >= 2 && (h[0] == '[' || ((h[0] == '{' || h[0] == '\\') && h[1] == '['));
  }();
  const EncodingCallback hostname_callback =
      ipv6 ? EncodingCallback(canonicalize_ipv6_hostname) : EncodingCallback(canonicalize_hostname);
  if (auto r = compile_into(pattern->protocol, *processed.protocol, canonicalize_protocol,
                            kDefaultOptions);
      !r) {
    return r.error();
  }
  if (auto r = compile_into(pattern->username, *processed.username, canonicalize_username,
                            kDefaultOptions);
      !r) {
    return r.error();
  }
  if (auto r = compile_into(pattern->password, *processed.password, canonicalize_password,
                            kDefaultOptions);
      !r) {
    return r.error();
  }
  if (auto r =
          compile_into(pattern->hostname, *processed.hostname, hostname_callback, kHostnameOptions);
      !r) {
    return r.error();
  }
  if (auto r = compile_into(pattern->port, *processed.port, port_callback, kDefaultOptions); !r) {
    return r.error();
  }
  // ignoreCase applies to the pathname, search and hash only.
  Options compile_options = kDefaultOptions;
  compile_options.ignore_case = ignore_case;
  Options path_options = kPathnameOptions;
  path_options.ignore_case = ignore_case;
  // Decided from the compiled protocol matcher, so a wildcard protocol gets the special pathname
  // rules: "/"-delimited segments and the common canonicaliser. Otherwise the pathname has no
  // delimiter and uses the opaque-path canonicaliser.
  const bool special = protocol_component_matches_special_scheme(pattern->protocol);
  if (auto r = compile_into(pattern->pathname, *processed.pathname,
                            special ? EncodingCallback(canonicalize_pathname)
                                    : EncodingCallback(canonicalize_opaque_pathname),
                            special ? path_options : compile_options);
      !r) {
    return r.error();
  }
  if (auto r =
          compile_into(pattern->search, *processed.search, canonicalize_search, compile_options);
      !r) {
    return r.error();
  }
  if (auto r = compile_into(pattern->hash, *processed.hash, canonicalize_hash, compile_options);
      !r) {
    return r.error();
  }
  return std::shared_ptr<const CompiledPattern>(std::move(pattern));
}

struct Inputs {
  std::string protocol, username, password, hostname, port, pathname, search, hash;
};

// An absent query or fragment is matched as an empty string.
Inputs inputs_of(const url::Url& u) {
  return Inputs{u.scheme(),
                u.username(),
                u.password(),
                u.hostname(),
                u.port(),
                u.pathname(),
                u.query().value_or(std::string()),
                u.fragment().value_or(std::string())};
}

// Takes input by value so it can be moved into the result, and returns nothing when the component
// does not match.
std::optional<ComponentResult> exec_component(const Component& component, std::string input) {
  auto groups = component.matcher.exec(input, component.group_names.size());
  if (!groups) return std::nullopt;
  ComponentResult result{std::move(input), {}};
  for (std::size_t i = 0; i < component.group_names.size(); ++i) {
    result.groups.emplace_back(component.group_names[i], std::move((*groups)[i]));
  }
  return result;
}

// Runs the components in order from protocol to hash and stops at the first one that does not
// match; inputs records the caller's original arguments for the result.
std::optional<MatchResult> exec_all(const CompiledPattern& p, Inputs in,
                                    std::vector<MatchInput> inputs) {
  MatchResult result;
  result.inputs = std::move(inputs);
  const std::pair<const Component*, std::string*> components[] = {
      {&p.protocol, &in.protocol}, {&p.username, &in.username}, {&p.password, &in.password},
      {&p.hostname, &in.hostname}, {&p.port, &in.port},         {&p.pathname, &in.pathname},
      {&p.search, &in.search},     {&p.hash, &in.hash}};
  ComponentResult* outputs[] = {&result.protocol, &result.username, &result.password,
                                &result.hostname, &result.port,     &result.pathname,
                                &result.search,   &result.hash};
  for (std::size_t i = 0; i < 8; ++i) {
    auto r = exec_component(*components[i].first, std::move(*components[i].second));
    if (!r) return std::nullopt;
    *outputs[i] = std::move(*r);
  }
  return result;
}

}  // namespace

}  // namespace detail

UrlPattern::UrlPattern(std::shared_ptr<const detail::CompiledPattern> compiled)
    : compiled_(std::move(compiled)) {}

// Only a constructor string without a protocol needs base_url. When a protocol is present, the
// base URL is used only to resolve a relative pathname, because every inheritance rule in
// process_init requires the protocol to be unset.
base::Result<UrlPattern> UrlPattern::compile(std::string_view constructor_string,
                                             std::optional<std::string_view> base_url,
                                             bool ignore_case) {
  auto init = detail::parse_constructor_string(constructor_string);
  if (!init) return init.error();
  if (!base_url && !init->protocol) {
    return base::Error{"invalid URL pattern: a relative pattern needs a base URL"};
  }
  if (base_url) init->base_url = std::string(*base_url);
  auto compiled = detail::create(*init, ignore_case);
  if (!compiled) return compiled.error();
  return UrlPattern(std::move(*compiled));
}

base::Result<UrlPattern> UrlPattern::compile(const UrlPatternInit& init, bool ignore_case) {
  auto compiled = detail::create(init, ignore_case);
  if (!compiled) return compiled.error();
  return UrlPattern(std::move(*compiled));
}

// These getters return the normalised pattern strings regenerated at compile time.
const std::string& UrlPattern::protocol() const { return compiled_->protocol.pattern_string; }
const std::string& UrlPattern::username() const { return compiled_->username.pattern_string; }
const std::string& UrlPattern::password() const { return compiled_->password.pattern_string; }
const std::string& UrlPattern::hostname() const { return compiled_->hostname.pattern_string; }
const std::string& UrlPattern::port() const { return compiled_->port.pattern_string; }
const std::string& UrlPattern::pathname() const { return compiled_->pathname.pattern_string; }
const std::string& UrlPattern::search() const { return compiled_->search.pattern_string; }
const std::string& UrlPattern::hash() const { return compiled_->hash.pattern_string; }

bool UrlPattern::has_regexp_groups() const {
  const detail::CompiledPattern& p = *compiled_;
  return p.protocol.has_regexp_groups || p.username.has_regexp_groups ||
         p.password.has_regexp_groups || p.hostname.has_regexp_groups || p.port.has_regexp_groups ||
         p.pathname.has_regexp_groups || p.search.has_regexp_groups || p.hash.has_regexp_groups;
}

// Tests components taken directly from the URL without building Inputs, checking protocol and
// hostname first.
bool UrlPattern::test(const url::Url& u) const {
  const detail::CompiledPattern& p = *compiled_;
  if (!p.protocol.matcher.test(u.scheme()) || !p.hostname.matcher.test(u.serialized_host())) {
    return false;
  }
  // The port as its getter gives it, without building a text for the common "no port".
  if (const auto port = u.port_number()) {
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, *port).ptr;
    if (!p.port.matcher.test(std::string_view(digits, static_cast<std::size_t>(end - digits)))) {
      return false;
    }
  } else if (!p.port.matcher.test(std::string_view())) {
    return false;
  }
  return p.username.matcher.test(u.username_text()) &&
         p.password.matcher.test(u.password_text()) &&
         p.pathname.matcher.test(u.serialized_path()) &&
         p.search.matcher.test(u.query() ? std::string_view(*u.query()) : std::string_view()) &&
         p.hash.matcher.test(u.fragment() ? std::string_view(*u.fragment()) : std::string_view());
}

std::optional<MatchResult> UrlPattern::exec(std::string_view input,
                                            std::optional<std::string_view> base) const {
  // match returns an error only for a UrlPatternInit given with a base, which neither exec
  // overload passes, so value() always holds a result here.
  return std::move(match(MatchInput(std::string(input)), base).value());
}

std::optional<MatchResult> UrlPattern::exec(const UrlPatternInit& input) const {
  return std::move(match(MatchInput(input)).value());
}

base::Result<std::optional<MatchResult>> UrlPattern::match(
    const MatchInput& input, std::optional<std::string_view> base) const {
  std::vector<MatchInput> inputs{input};
  if (const auto* init = std::get_if<UrlPatternInit>(&input)) {
    if (base) return base::Error{"a base URL cannot go with a UrlPatternInit input"};
    // An input whose components do not canonicalise matches nothing.
    auto applied = detail::process_init(*init, detail::InitType::url, std::string());
    if (!applied) return std::optional<MatchResult>();
    // The initial value "" ensures every component of applied is set, so these dereferences always
    // have a value.
    detail::Inputs in{*applied->protocol, *applied->username, *applied->password,
                      *applied->hostname, *applied->port,     *applied->pathname,
                      *applied->search,   *applied->hash};
    return detail::exec_all(*compiled_, std::move(in), std::move(inputs));
  }
  const std::string& text = std::get<std::string>(input);
  std::optional<url::Url> base_url;
  if (base) {
    auto parsed = url::parse(*base);
    // A base or input that cannot be parsed means no match, not an error.
    if (!parsed) return std::optional<MatchResult>();
    base_url = std::move(*parsed);
    // The base is recorded after the input string among the inputs.
    inputs.emplace_back(std::string(*base));
  }
  auto parsed = url::parse(text, base_url ? &*base_url : nullptr);
  if (!parsed) return std::optional<MatchResult>();
  return detail::exec_all(*compiled_, detail::inputs_of(*parsed), std::move(inputs));
}

base::Result<UrlPattern> compile_remote_pattern(std::string_view text) {
  auto init = detail::parse_constructor_string(text);
  if (!init) return init.error();
  if (!init->protocol) {
    return base::Error{"invalid URL pattern \"" + std::string(text) + "\": no scheme"};
  }
  if (init->hostname && !init->port) init->port = "";
  if (!init->search || init->search->empty()) init->search = "*";
  if (!init->hash || init->hash->empty()) init->hash = "*";
  if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname = "*";
  if (!init->username) init->username = "*";
  if (!init->password) init->password = "*";
  auto compiled = UrlPattern::compile(*init);
  if (!compiled) {
    return base::Error{"invalid URL pattern \"" + std::string(text) +
                       "\": " + compiled.error().message};
  }
  return compiled;
}

}  // namespace urlpattern
