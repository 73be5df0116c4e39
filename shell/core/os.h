#pragma once
// The few operating-system facts the platform-neutral shell needs, defined by the platform's
// folder (gtk/os_posix.cpp, win/os_windows.cpp); texts are UTF-8.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace shell::detail::os {

// "linux" or "windows", as pages see it.
std::string_view name();
// The path separator and the path-list delimiter.
char separator();
char delimiter();

// Fills `out` from the system's random source.
base::Result<void> random_bytes(std::span<std::uint8_t> out);

enum class BaseDirectory { home, temp, cache, config, data, local_data };
std::optional<std::string> base_directory(BaseDirectory which);

std::optional<std::string> executable_path();
std::vector<std::string> command_line();
std::optional<std::string> current_directory();

std::optional<std::string> get_env(std::string_view name);
void set_env(std::string_view name, std::string_view value);

}  // namespace shell::detail::os
