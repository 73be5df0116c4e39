#pragma once
// The built-in command groups the shell registers, and what they share.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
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

// The id of the window whose page made the call; none once that window has gone.
std::optional<std::uint64_t> calling_window(const Manager& manager, const CommandCall& call);

// Rejects the call with a failure of the argument decoding (shell/args.h); true, as a
// handler that knew the command answers.
bool reject(CommandCall& call, const base::Error& error);

// A group whose commands are known by name but not offered by this shell.
std::unique_ptr<Group> make_unavailable_group(Manager& manager, std::string_view name,
                                              std::span<const std::string_view> commands,
                                              std::string message);

}  // namespace shell::detail
