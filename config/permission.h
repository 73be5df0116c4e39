#pragma once
// The program's own permission and the keys under which the manifests are stored.

#include <array>
#include <string_view>

#include "shell/builtin_commands.h"

namespace zentrova {

// Manifest keys. Their byte order is the order the manifests are listed in: the program's own,
// the built-in defaults, the nine groups, the logging extension.
inline constexpr std::string_view app_manifest_key = "__app-acl__";
inline constexpr std::string_view builtin_defaults_key = "builtin";
inline constexpr std::string_view group_key_prefix = "builtin:";
inline constexpr std::string_view log_manifest_key = "log";

// Members of the built-in defaults bundle name each group's default bundle as "<key>:default".
inline constexpr std::string_view default_bundle_id = "default";

// The groups whose default bundles the built-in defaults bundle names, in its member order.
inline constexpr std::array<std::string_view, 9> defaults_bundle_groups = {
    shell::builtin::path::group,      shell::builtin::event::group, shell::builtin::window::group,
    shell::builtin::webview::group,   shell::builtin::app::group,   shell::builtin::image::group,
    shell::builtin::resources::group, shell::builtin::menu::group,  shell::builtin::tray::group,
};

// The one rule of the program's own manifest; it grants both of the program's commands.
inline constexpr std::string_view own_rule_id = "allow-impresion";
inline constexpr std::array<std::string_view, 2> own_rule_commands = {"imprimir_raw", "impresoras"};

}  // namespace zentrova
