/*
 * Sorts a page address into the shell's local origin or a remote one by parsing it and comparing
 * its scheme and host with each served asset origin, and builds asset addresses on such an origin.
 */
#include "core/origin.h"

#include "url/url.h"

namespace shell::detail {

std::optional<CallOrigin> decide_origin(std::string_view page_address,
                                        std::span<const AssetOrigin> served) {
  auto parsed = url::parse(page_address);
  if (!parsed.ok()) return std::nullopt;
  url::Url address = std::move(parsed).value();
  // An IP address is never the shell's own host; a special scheme's host must be a domain.
  const url::HostKind kind = address.host_kind();
  const bool named = address.is_special() ? kind == url::HostKind::domain
                                          : kind == url::HostKind::opaque;
  // Any port the parsed address still carries rules out a local match, as does an address that
  // fails to parse (handled above).
  if (named && address.port().empty()) {
    for (const AssetOrigin& origin : served) {
      if (address.scheme() == origin.scheme && address.hostname() == origin.host) {
        return CallOrigin{LocalOrigin{}};
      }
    }
  }
  return CallOrigin{RemoteOrigin{std::move(address)}};
}

std::string asset_url(const AssetOrigin& origin, std::string_view path) {
  std::string address = origin.scheme + "://" + origin.host;
  if (path.empty() || path[0] != '/') address += '/';
  address += path;
  return address;
}

}  // namespace shell::detail
