#include "canonicalize.h"

#include <string>

#include "url/url.h"

namespace urlpattern::detail {

namespace {

// Parses one of our fixed dummy addresses, which always parse.
url::Url dummy(std::string_view text) { return std::move(url::parse(text).value()); }

// "https://dummy.invalid/", the standard's dummy URL.
url::Url dummy_url() { return dummy("https://dummy.invalid/"); }

base::Error invalid(std::string_view what, std::string_view value) {
  return base::Error{"invalid " + std::string(what) + " \"" + std::string(value) + "\""};
}

}  // namespace

base::Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  auto parsed = url::parse(std::string(value) + "://dummy.invalid/");
  if (!parsed) return invalid("protocol", value);
  return parsed->scheme();
}

base::Result<std::string> canonicalize_username(std::string_view value) {
  if (value.empty()) return std::string();
  url::Url u = dummy_url();
  u.set_username(value);
  return u.username();
}

base::Result<std::string> canonicalize_password(std::string_view value) {
  if (value.empty()) return std::string();
  url::Url u = dummy_url();
  u.set_password(value);
  return u.password();
}

base::Result<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  url::Url u = dummy_url();
  if (!url::parse_with_state(value, u, url::State::hostname)) return invalid("hostname", value);
  return u.hostname();
}

base::Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  for (char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') return invalid("hostname", value);
    result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  return result;
}

base::Result<std::string> canonicalize_port(std::string_view value,
                                            std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  // The port state drops the scheme's default port. A dummy URL of a scheme
  // without one keeps every port, and the default is compared here, so the
  // scheme asked for need not be one the URL parser would accept. Without a
  // protocol nothing is dropped: the standard's text would take the https
  // dummy URL's default, but browsers and the conformance data keep "443" of
  // a pattern like "443*".
  url::Url u = dummy("zentrova-dummy://dummy.invalid/");
  if (!url::parse_with_state(value, u, url::State::port)) return invalid("port", value);
  const auto port = u.port_number();
  if (!port) return std::string();
  if (protocol && url::default_port(*protocol) == port) return std::string();
  return std::to_string(*port);
}

base::Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // The parser would put a "/" before a piece that has none; "/-" keeps a
  // leading "." of the piece from reading as a dot segment, and is removed.
  const bool leading_slash = value.front() == '/';
  std::string modified = leading_slash ? std::string() : std::string("/-");
  modified += value;
  url::Url u = dummy_url();
  u.set_pathname(modified);
  std::string result = u.pathname();
  if (!leading_slash) result.erase(0, 2);
  return result;
}

base::Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  url::Url u = dummy("zentrova-dummy:");
  if (!url::parse_with_state(value, u, url::State::opaque_path)) {
    return invalid("pathname", value);
  }
  return u.pathname();
}

base::Result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  url::Url u = dummy("https://dummy.invalid/?");
  url::parse_with_state(value, u, url::State::query);
  return u.query().value_or(std::string());
}

base::Result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  url::Url u = dummy("https://dummy.invalid/#");
  url::parse_with_state(value, u, url::State::fragment);
  return u.fragment().value_or(std::string());
}

}  // namespace urlpattern::detail
