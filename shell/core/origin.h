#pragma once
// Where a page call comes from: the shell's own local origin, or a remote page.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/permissions.h"

namespace shell::detail {

// The host under the reserved loopback domain on which the shell serves its embedded assets.
inline constexpr std::string_view local_host = "zentrova.localhost";

// One origin on which a backend itself answers requests from the embedded assets: a scheme and
// a host, on the scheme's default port only.
struct AssetOrigin {
  std::string scheme;
  std::string host;
};

// Local only when the address is on one of the origins the backend serves, exactly (scheme, host
// as the URL parser gives it, no port): a page elsewhere on the same host, on another port say, is
// served by whoever listens there, not by the shell. Every other address is remote and keeps the
// whole parsed address. Nothing when the address does not parse.
std::optional<CallOrigin> decide_origin(std::string_view page_address,
                                        std::span<const AssetOrigin> served);

// The address of an embedded asset path on `origin`.
std::string asset_url(const AssetOrigin& origin, std::string_view path);

}  // namespace shell::detail
