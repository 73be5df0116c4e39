#pragma once
// The path group's operations on path texts, after the habits of Node's path module, for the
// separator conventions of either system (so both are tested on every build).

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell::detail::paths {

enum class Style { posix, windows };

// Collapses separators, "." and ".."; keeps the root and a trailing separator; "" becomes ".".
std::string normalize(std::string_view path, Style style);
// The non-empty parts joined with the separator, then normalized; nothing at all gives ".".
std::string join(std::span<const std::string> parts, Style style);
// From the right, the parts up to the first absolute one, on top of `cwd` when none is;
// normalized, without a trailing separator.
std::string resolve(std::span<const std::string> parts, std::string_view cwd, Style style);
std::string dirname(std::string_view path, Style style);
// The last part, without `ext` when it ends with it (and is more than it).
std::string basename(std::string_view path, std::optional<std::string_view> ext, Style style);
// From the last "." of the last part, unless that part starts with its only ".".
std::string extname(std::string_view path, Style style);
bool is_absolute(std::string_view path, Style style);

}  // namespace shell::detail::paths
