#pragma once
// WHATWG URL Pattern: the constructor string parser, the pattern parser,
// component compilation and matching, with URLPatternInit processing and
// the ignoreCase option. Components compile to our own bounded matcher, not
// to std::regex: a match costs at most input length x pattern size steps and
// nothing recurses on the input. Custom regular-expression groups ("(\d+)")
// run on the same engine when they keep to its subset; others do not compile
// ("unsupported regular expression").
//
// A compiled UrlPattern is immutable; copies share it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "url/url.h"

namespace urlpattern {

// The standard's URLPatternInit dictionary; a member not given is nullopt.
struct UrlPatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
  std::optional<std::string> base_url;

  bool operator==(const UrlPatternInit&) const = default;
};

struct ComponentResult {
  std::string input;
  // Group name to the text it matched; nullopt for a group that took no part
  // in the match (an optional group left out).
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

// One input of a match: an address (string) or a UrlPatternInit.
using MatchInput = std::variant<std::string, UrlPatternInit>;

struct MatchResult {
  std::vector<MatchInput> inputs;
  ComponentResult protocol;
  ComponentResult username;
  ComponentResult password;
  ComponentResult hostname;
  ComponentResult port;
  ComponentResult pathname;
  ComponentResult search;
  ComponentResult hash;
};

namespace detail {
struct CompiledPattern;
}

class UrlPattern {
 public:
  // new URLPattern(constructor_string, base_url, {ignoreCase}).
  static base::Result<UrlPattern> compile(std::string_view constructor_string,
                                          std::optional<std::string_view> base_url = {},
                                          bool ignore_case = false);
  // new URLPattern(init, {ignoreCase}).
  static base::Result<UrlPattern> compile(const UrlPatternInit& init, bool ignore_case = false);

  // The normalised component pattern strings, as URLPattern's getters.
  const std::string& protocol() const;
  const std::string& username() const;
  const std::string& password() const;
  const std::string& hostname() const;
  const std::string& port() const;
  const std::string& pathname() const;
  const std::string& search() const;
  const std::string& hash() const;

  bool has_regexp_groups() const;

  // Whether a parsed address matches: all eight components.
  bool test(const url::Url& url) const;

  // exec(): nullopt when the input does not match or cannot be parsed.
  std::optional<MatchResult> exec(std::string_view input,
                                  std::optional<std::string_view> base = {}) const;
  std::optional<MatchResult> exec(const UrlPatternInit& input) const;

  // The standard's match, with its one error: a UrlPatternInit given together
  // with a base URL.
  base::Result<std::optional<MatchResult>> match(const MatchInput& input,
                                                 std::optional<std::string_view> base = {}) const;

 private:
  explicit UrlPattern(std::shared_ptr<const detail::CompiledPattern> compiled);

  std::shared_ptr<const detail::CompiledPattern> compiled_;
};

// The remote URL patterns of the calling contexts: a constructor string with
// no base URL, which must name a scheme. A host given without a port allows
// only the default port; a missing or empty search or hash, and a missing or
// empty path or "/", allow any; user name and password allow any.
base::Result<UrlPattern> compile_remote_pattern(std::string_view text);

}  // namespace urlpattern
