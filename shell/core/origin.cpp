#include "core/origin.h"

#include "url/url.h"

namespace shell::detail {
namespace {

// The rest of `address` after `prefix`, when the authority ends right there.
std::optional<std::string_view> after_authority(std::string_view address, std::string_view prefix) {
  if (address.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view rest = address.substr(prefix.size());
  if (!rest.empty() && rest[0] != '/' && rest[0] != '?' && rest[0] != '#') return std::nullopt;
  return rest;
}

}  // namespace

std::optional<CallOrigin> decide_origin(std::string_view page_address) {
  auto parsed = url::parse(page_address);
  if (!parsed.ok()) return std::nullopt;
  url::Url address = std::move(parsed).value();
  const std::string& scheme = address.scheme();
  if ((scheme == "http" || scheme == "https") && address.host_kind() == url::HostKind::domain &&
      address.hostname() == local_host) {
    return CallOrigin{LocalOrigin{}};
  }
  return CallOrigin{RemoteOrigin{std::move(address)}};
}

std::string present_local_scheme(std::string_view address) {
  const std::string prefix = std::string(local_scheme) + "://localhost";
  if (auto rest = after_authority(address, prefix)) {
    std::string presented = "http://" + std::string(local_host);
    presented += rest->empty() ? std::string_view("/") : *rest;
    return presented;
  }
  return std::string(address);
}

std::string to_local_scheme(std::string_view address) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (auto rest = after_authority(address, std::string(scheme) + std::string(local_host))) {
      std::string local = std::string(local_scheme) + "://localhost";
      local += rest->empty() ? std::string_view("/") : *rest;
      return local;
    }
  }
  return std::string(address);
}

std::string local_url(std::string_view path) {
  std::string address = "http://" + std::string(local_host);
  if (path.empty() || path[0] != '/') address += '/';
  address += path;
  return address;
}

}  // namespace shell::detail
