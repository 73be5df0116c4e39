/*
 * Fixes at compile time the names of every built-in command: each group namespace gives its group
 * name, its commands in strict byte order and its default bundle in the bundle's order. The
 * `groups` table gathers the nine registered groups as spans over those arrays, and `full_name`
 * joins a group and a command into the name a page calls. The checks at the end run during
 * compilation, so an edit that misorders, repeats or misspells a name, or grants a command the
 * group lacks, stops the build.
 */
#pragma once
// Names of the shell's built-in commands, chosen once for every part of the program.
//
// A page calls a built-in command by its full name: the prefix, the group, the separator and the
// command ("builtin:window/is_maximized"). Each group lists its commands in byte order and, apart,
// the commands its default bundle grants, in the bundle's own order.

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace shell::builtin {

// Eight characters; every full name starts with it, and the check on fetch_command at the end
// measures its pieces from this size.
inline constexpr std::string_view prefix = "builtin:";
// Command names may hold only lowercase letters and '_' (see well_formed), so this character never
// occurs inside a command name; group names get no such character check.
inline constexpr char separator = '/';

// "builtin:" + group + "/" + command.
constexpr std::string full_name(std::string_view group, std::string_view command) {
  std::string name;
  // Reserves the exact length once: for ("window", "is_maximized") that is 8 + 6 + 1 + 12 = 27
  // characters, giving "builtin:window/is_maximized".
  name.reserve(prefix.size() + group.size() + 1 + command.size());
  name.append(prefix);
  name.append(group);
  name.push_back(separator);
  name.append(command);
  return name;
}

// The data channel's fetch command; it passes the gate without being granted.
namespace channel {
inline constexpr std::string_view group = "channel";
inline constexpr std::string_view fetch = "fetch";
}  // namespace channel
// Spelled out as a literal so it can be a string_view constant; the last static_assert compares it
// piece by piece with prefix, channel::group, separator and channel::fetch, so changing any of
// them alone fails the build.
inline constexpr std::string_view fetch_command = "builtin:channel/fetch";

// clang-format off
namespace app {
inline constexpr std::string_view group = "app";
// The count must match the initializers: too many is a compile error, and too few leaves trailing
// empty names, which well_formed rejects. A new command goes in at its byte-order place and raises
// the count.
inline constexpr std::array<std::string_view, 15> commands = {
    "default_window_icon", "hide_app", "identifier", "list_data_stores", "name", "packaging_type",
    "register_listener", "remove_data_store", "remove_listener", "set_app_theme",
    "set_dock_visibility", "shell_version", "show_app", "supports_multiple_windows", "version",
};
// Each entry must also appear in `commands`, and only once here; unlike `commands`, this order is
// free.
inline constexpr std::array<std::string_view, 8> default_bundle = {
    "version", "name", "shell_version", "identifier", "packaging_type", "register_listener",
    "remove_listener", "supports_multiple_windows",
};
}  // namespace app

namespace event {
inline constexpr std::string_view group = "event";
inline constexpr std::array<std::string_view, 4> commands = {
    "emit", "emit_to", "listen", "unlisten",
};
inline constexpr std::array<std::string_view, 4> default_bundle = {
    "listen", "unlisten", "emit", "emit_to",
};
}  // namespace event

namespace image {
inline constexpr std::string_view group = "image";
inline constexpr std::array<std::string_view, 5> commands = {
    "from_bytes", "from_path", "new", "rgba", "size",
};
inline constexpr std::array<std::string_view, 5> default_bundle = {
    "new", "from_bytes", "from_path", "rgba", "size",
};
}  // namespace image

namespace menu {
inline constexpr std::string_view group = "menu";
inline constexpr std::array<std::string_view, 22> commands = {
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
    "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
    "set_as_macos_help_menu", "set_as_macos_windows_menu", "set_as_window_menu", "set_checked",
    "set_enabled", "set_icon", "set_text", "text",
};
inline constexpr std::array<std::string_view, 22> default_bundle = {
    "new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
    "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
    "set_enabled", "set_accelerator", "set_as_macos_windows_menu", "set_as_macos_help_menu",
    "is_checked", "set_checked", "set_icon",
};
}  // namespace menu

namespace path {
inline constexpr std::string_view group = "path";
inline constexpr std::array<std::string_view, 8> commands = {
    "basename", "dirname", "extname", "is_absolute", "join", "known_directory", "normalize",
    "resolve",
};
inline constexpr std::array<std::string_view, 8> default_bundle = {
    "known_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
    "is_absolute",
};
}  // namespace path

namespace resources {
inline constexpr std::string_view group = "resources";
inline constexpr std::array<std::string_view, 1> commands = {
    "close",
};
inline constexpr std::array<std::string_view, 1> default_bundle = {
    "close",
};
}  // namespace resources

namespace tray {
inline constexpr std::string_view group = "tray";
inline constexpr std::array<std::string_view, 12> commands = {
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_and_template",
    "set_icon_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
    "set_title", "set_tooltip", "set_visible",
};
inline constexpr std::array<std::string_view, 12> default_bundle = {
    "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
    "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_and_template",
    "set_show_menu_on_left_click",
};
}  // namespace tray

namespace webview {
inline constexpr std::string_view group = "webview";
inline constexpr std::array<std::string_view, 18> commands = {
    "all_webviews", "clear_all_browsing_data", "create_webview", "create_webview_window",
    "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
    "set_webview_background_color", "set_webview_focus", "set_webview_position",
    "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
    "webview_show", "webview_size",
};
// A bundle may be a strict subset: here 4 of the 18 webview commands are granted by default.
inline constexpr std::array<std::string_view, 4> default_bundle = {
    "all_webviews", "webview_position", "webview_size", "internal_toggle_devtools",
};
}  // namespace webview

namespace window {
inline constexpr std::string_view group = "window";
inline constexpr std::array<std::string_view, 78> commands = {
    "activity_name", "all_windows", "available_monitors", "center", "close", "create",
    "current_monitor", "cursor_position", "destroy", "hide", "inner_position", "inner_size",
    "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
    "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
    "is_minimized", "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point",
    "outer_position", "outer_size", "primary_monitor", "request_user_attention", "scale_factor",
    "scene_identifier", "set_always_on_bottom", "set_always_on_top", "set_background_color",
    "set_badge_count", "set_badge_label", "set_closable", "set_content_protected",
    "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible",
    "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable",
    "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable",
    "set_min_size", "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar",
    "set_resizable", "set_shadow", "set_simple_fullscreen", "set_size", "set_size_constraints",
    "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
    "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging", "theme",
    "title", "toggle_maximize", "unmaximize", "unminimize",
};
// Only 28 of the 78 window commands are granted by default, mostly the read-only queries.
inline constexpr std::array<std::string_view, 28> default_bundle = {
    "all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
    "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
    "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title",
    "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
    "cursor_position", "theme", "is_always_on_top", "activity_name", "scene_identifier",
    "internal_toggle_maximize",
};
}  // namespace window

namespace log {
// Held to the same rules as the other groups, but kept out of `groups`, so its name takes no part
// in the groups' order check.
inline constexpr std::string_view group = "log";
inline constexpr std::array<std::string_view, 1> commands = {
    "log",
};
inline constexpr std::array<std::string_view, 1> default_bundle = {
    "log",
};
}  // namespace log
// clang-format on

// One group's names, for code that walks every group.
struct Group {
  std::string_view name;
  // These spans point at namespace-scope constexpr arrays, which have static storage, so a Group
  // may be copied and kept for the whole run.
  std::span<const std::string_view> commands;        // byte order
  std::span<const std::string_view> default_bundle;  // the bundle's member order
};

// Deduces both sizes from the arrays, so each group's counts are written only once, in its own
// namespace.
template <std::size_t N, std::size_t M>
constexpr Group make_group(std::string_view name, const std::array<std::string_view, N>& commands,
                           const std::array<std::string_view, M>& default_bundle) {
  return Group{name, commands, default_bundle};
}

// The nine built-in groups, in byte order of their names.
inline constexpr std::array<Group, 9> groups = {
    make_group(app::group, app::commands, app::default_bundle),
    make_group(event::group, event::commands, event::default_bundle),
    make_group(image::group, image::commands, image::default_bundle),
    make_group(menu::group, menu::commands, menu::default_bundle),
    make_group(path::group, path::commands, path::default_bundle),
    make_group(resources::group, resources::commands, resources::default_bundle),
    make_group(tray::group, tray::commands, tray::default_bundle),
    make_group(webview::group, webview::commands, webview::default_bundle),
    make_group(window::group, window::commands, window::default_bundle),
};

// The logging extension's group: never registered, never granted.
inline constexpr Group log_group = make_group(log::group, log::commands, log::default_bundle);

namespace detail {
// adjacent_find stops at the first neighbouring pair where !(a < b), that is a >= b, so finding
// none means strictly increasing: {"new", "new"} and {"size", "rgba"} both fail, and an empty span
// passes.
constexpr bool sorted_unique(std::span<const std::string_view> names) {
  return std::adjacent_find(names.begin(), names.end(), [](std::string_view a, std::string_view b) {
           return !(a < b);
         }) == names.end();
}
// binary_search gives a right answer only on a sorted range, which is why well_formed checks the
// commands' order before any call to this.
constexpr bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::binary_search(names.begin(), names.end(), name);
}
constexpr bool well_formed(const Group& g) {
  // Must come first: the `contains` calls below rely on `commands` being sorted.
  if (!sorted_unique(g.commands)) return false;
  for (std::string_view member : g.default_bundle) {
    if (!contains(g.commands, member)) return false;
    // Catches a bundle entry listed twice, which `contains` alone would accept; even the window
    // bundle of 28 costs only a few hundred comparisons at compile time.
    if (std::count(g.default_bundle.begin(), g.default_bundle.end(), member) != 1) return false;
  }
  for (std::string_view name : g.commands) {
    if (name.empty()) return false;
    for (char c : name) {
      // Compares single bytes: digits, capitals, '-' or the separator in a command name fail the
      // build.
      if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
    }
  }
  return true;
}
constexpr bool all_well_formed() {
  // Collects the nine group names so that their order in `groups` can be checked, "app" < "event"
  // < … < "window".
  std::array<std::string_view, groups.size()> names{};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (!well_formed(groups[i])) return false;
    names[i] = groups[i].name;
  }
  // log_group is checked on its own rules only; its name is never compared with the nine
  // registered ones.
  return sorted_unique(names) && well_formed(log_group);
}
}  // namespace detail

// Evaluated during compilation, so an unsorted, duplicate, ungranted-but-bundled or badly spelled
// name is a build error rather than a run-time surprise.
static_assert(detail::all_well_formed());
// Compared piece by piece: clang before 17 cannot build a std::string of libstdc++ 12 at compile time.
static_assert(fetch_command.substr(0, prefix.size()) == prefix &&
              fetch_command.substr(prefix.size(), channel::group.size()) == channel::group &&
              fetch_command[prefix.size() + channel::group.size()] == separator &&
              fetch_command.substr(prefix.size() + channel::group.size() + 1) == channel::fetch);

}  // namespace shell::builtin
