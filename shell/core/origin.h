#pragma once
// Where a page call comes from: the shell's own local origin, or a remote page.

#include <optional>
#include <string>
#include <string_view>

#include "shell/permissions.h"

namespace shell::detail {

// The host under the reserved loopback domain on which the shell serves its embedded assets.
inline constexpr std::string_view local_host = "zentrova.localhost";
// The GTK backend's URI scheme for the same assets: zentrova://localhost/...
inline constexpr std::string_view local_scheme = "zentrova";

// Local when the scheme is http or https and the host is exactly the shell's own (any port);
// an IP address never is. Every other address is remote and keeps the whole parsed address.
// Nothing when the address does not parse.
std::optional<CallOrigin> decide_origin(std::string_view page_address);

// An address of the GTK backend's scheme ("zentrova://localhost/x?q#f") as the gate sees it
// ("http://zentrova.localhost/x?q#f"); any other address is returned unchanged.
std::string present_local_scheme(std::string_view address);

// The reverse, for the addresses the shell itself loads: http(s)://zentrova.localhost/x becomes
// zentrova://localhost/x; any other address is returned unchanged.
std::string to_local_scheme(std::string_view address);

// The address of an embedded asset path on the own local origin, as the gate sees it.
std::string local_url(std::string_view path);

}  // namespace shell::detail
