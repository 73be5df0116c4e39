#pragma once
// The built-in command groups the shell registers, and what they share.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/manager.h"

namespace shell::detail {

std::unique_ptr<Group> make_path_group(Manager& manager);
std::unique_ptr<Group> make_event_group(Manager& manager);
std::unique_ptr<Group> make_window_group(Manager& manager);
std::unique_ptr<Group> make_webview_group(Manager& manager);
std::unique_ptr<Group> make_app_group(Manager& manager);
std::unique_ptr<Group> make_resources_group(Manager& manager);
std::unique_ptr<Group> make_image_group(Manager& manager);
std::unique_ptr<Group> make_menu_group(Manager& manager);
// The data channel: registered last, as group "channel".
std::unique_ptr<Group> make_data_channel(Manager& manager);

// The shell's own version, answered by the app group.
std::string_view shell_version();

// The named arguments of a built-in call: its payload's object; bytes or any other JSON value
// have no keys.
nlohmann::json call_args(const CommandCall& call);

// "invalid args `key` for command `command`: detail"
std::string invalid_args(std::string_view key, std::string_view command, std::string_view detail);

// Reads a required or optional argument; on a wrong or missing one the call is rejected and
// nothing is returned.
std::optional<std::string> string_arg(const nlohmann::json& args, std::string_view key,
                                      CommandCall& call);
std::optional<std::optional<std::string>> optional_string_arg(const nlohmann::json& args,
                                                              std::string_view key,
                                                              CommandCall& call);
std::optional<std::uint32_t> u32_arg(const nlohmann::json& args, std::string_view key,
                                     CommandCall& call);
std::optional<double> number_arg(const nlohmann::json& args, std::string_view key,
                                 CommandCall& call);

// A group whose commands are known by name but not offered by this shell.
std::unique_ptr<Group> make_unavailable_group(Manager& manager, std::string_view name,
                                              std::span<const std::string_view> commands,
                                              std::string message);

}  // namespace shell::detail
