#pragma once
// The encoding callbacks of the URL Pattern standard: each canonicalises one
// piece of a component the way the URL parser would, through a dummy URL.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace urlpattern::detail {

base::Result<std::string> canonicalize_protocol(std::string_view value);
base::Result<std::string> canonicalize_username(std::string_view value);
base::Result<std::string> canonicalize_password(std::string_view value);
base::Result<std::string> canonicalize_hostname(std::string_view value);
base::Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
base::Result<std::string> canonicalize_port(std::string_view value,
                                            std::optional<std::string_view> protocol = {});
base::Result<std::string> canonicalize_pathname(std::string_view value);
base::Result<std::string> canonicalize_opaque_pathname(std::string_view value);
base::Result<std::string> canonicalize_search(std::string_view value);
base::Result<std::string> canonicalize_hash(std::string_view value);

}  // namespace urlpattern::detail
