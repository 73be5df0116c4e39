#pragma once
// WHATWG URL: the basic URL parser, the URL serializer and the getters and setters of the
// standard's URL class. Input is UTF-8; invalid sequences count as U+FFFD.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace url {

enum class HostKind { none, domain, ipv4, ipv6, opaque, empty };

// States the basic URL parser can be started in on an existing URL (the standard's
// "state override"); the URL-pattern canonicalisation needs the ones the setters do not reach.
enum class State { scheme_start, host, hostname, port, path_start, opaque_path, query, fragment };

class Url;
namespace detail {
class Parser;
}

base::Result<Url> parse(std::string_view input, const Url* base = nullptr);

class Url {
 public:
  // Getters exactly as the URL Standard's API.
  std::string href() const;
  std::string origin() const;  // ASCII serialization of the origin; "null" when opaque
  std::string protocol() const;
  std::string username() const { return username_; }
  std::string password() const { return password_; }
  std::string host() const;
  std::string hostname() const { return host_; }
  std::string port() const;
  std::string pathname() const { return path_; }
  std::string search() const;
  std::string hash() const;

  // Setters of the URL Standard's API. Each returns false where the basic URL parser returns
  // failure. As in the standard, parts already set before the failure stay set (a host setter
  // given "example.com:99999" changes the host and keeps the port); a value the standard
  // ignores without failure (e.g. a username on a URL without host) leaves the URL as it was
  // and returns true.
  bool set_protocol(std::string_view value);
  bool set_username(std::string_view value);
  bool set_password(std::string_view value);
  bool set_host(std::string_view value);
  bool set_hostname(std::string_view value);
  bool set_port(std::string_view value);
  bool set_pathname(std::string_view value);
  bool set_search(std::string_view value);
  bool set_hash(std::string_view value);

  // Raw parts.
  const std::string& scheme() const { return scheme_; }
  // hostname() and pathname() without the copy.
  const std::string& serialized_host() const { return host_; }
  const std::string& serialized_path() const { return path_; }
  const std::string& username_text() const { return username_; }
  const std::string& password_text() const { return password_; }
  HostKind host_kind() const { return host_kind_; }
  std::optional<std::uint16_t> port_number() const { return port_; }
  bool has_opaque_path() const { return opaque_path_; }
  bool is_special() const;
  bool has_credentials() const { return !username_.empty() || !password_.empty(); }
  // The query and fragment without "?" / "#"; absent when the URL has none.
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

 private:
  friend class detail::Parser;
  friend base::Result<Url> parse(std::string_view, const Url*);
  friend bool parse_with_state(std::string_view, Url&, State);
  Url() = default;

  std::string scheme_;
  std::string username_;
  std::string password_;
  HostKind host_kind_ = HostKind::none;
  std::string host_;  // the serialized host, "" when null
  std::optional<std::uint16_t> port_;
  // The serialized path: the opaque path itself, or each segment preceded by "/".
  std::string path_;
  bool opaque_path_ = false;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Runs the basic URL parser on `input` with `url` as the URL to modify and `state` as the state
// override; false where it returns failure. Unlike the setters it makes no checks of its own
// (no emptying of the path, no removal of a leading "?" or "#").
bool parse_with_state(std::string_view input, Url& url, State state);

// The domain parser (domain to ASCII) with its beStrict flag.
base::Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict);

bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace url
