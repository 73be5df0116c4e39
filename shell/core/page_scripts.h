#pragma once
// The shell's page scripts (shell/js), embedded by the build, and the filling of their
// placeholders.

#include <string>
#include <string_view>

namespace shell::js {

extern const std::string_view channel_template;   // placeholders: key, OS name, fetch command
extern const std::string_view interface_bundle;   // the page-script interface
extern const std::string_view logging_extension;  // the logging extension's interface
extern const std::string_view path_template;      // placeholders: separator, delimiter
extern const std::string_view event_listeners;    // the page's listener records
extern const std::string_view drag_region;        // the window group's drag regions

}  // namespace shell::js

namespace shell::detail {

// The channel script with its key, OS name and fetch command filled in.
std::string channel_script(std::string_view key, std::string_view os_name,
                           std::string_view fetch_command);
// The path group's script for the given separator and delimiter.
std::string path_script(std::string_view separator, std::string_view delimiter);

}  // namespace shell::detail
