/*
 * Plain aggregates that hold the application's build-time setup, nested from ApplicationContext
 * down. The context holds the Configuration (app settings with each window definition and the
 * security settings, build settings, packaging settings, plugin texts), the embedded assets, an
 * optional default icon, the package details, the permission checker and optional page scripts.
 * The types have no behaviour of their own: a backend reads them, as window_options copies a
 * WindowDefinition field by field into Win32 window options. Several fields are views
 * (string_view, span), so the texts and bytes they point at must outlive the context.
 */
#pragma once
// The application context: everything fixed at build time that the shell is given at start.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "semver/semver.h"
#include "shell/assets.h"
#include "shell/permissions.h"
#include "url/url.h"

namespace shell {

enum class Theme { light, dark };
enum class TitleBarStyle { visible, transparent, overlay };
enum class ScrollBarStyle { shell_default, fluent_overlay };
enum class BackgroundThrottling { disabled, suspend, throttle };

// One byte per channel, 0 to 255, with alpha as the fourth channel.
struct Color {
  std::uint8_t red, green, blue, alpha;
};

struct Position {
  double x, y;
};

// Where the window's web view goes first.
struct WebviewUrl {
  // The kind decides which of the two fields below is read; the other one stays empty.
  enum class Kind { external, app, custom_protocol };
  Kind kind;
  std::optional<url::Url> url;  // external and custom_protocol
  std::string path;             // app: a path among the embedded assets
};

// Keeping a window inside the monitor's work area: a switch, or margins in whole pixels.
struct OverflowPrevention {
  bool enabled;
  // Either margin may be given without the other; both are whole pixels, unlike the double sizes
  // of WindowDefinition.
  std::optional<std::uint32_t> margin_width, margin_height;
};

struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Color> color;
};

struct WindowDefinition {
  std::string label;
  bool create;
  WebviewUrl url;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled;
  bool center;
  // Absent coordinates leave the position unset; the Win32 backend passes x, y and center on
  // unchanged.
  std::optional<double> x, y;
  double width, height;
  std::optional<double> min_width, min_height;
  std::optional<double> max_width, max_height;
  std::optional<OverflowPrevention> prevent_overflow;
  bool resizable;
  bool maximizable, minimizable, closable;
  std::string title;
  bool fullscreen;
  bool focus;
  bool focusable;
  bool transparent;
  bool maximized;
  bool visible;
  bool decorations;
  bool always_on_bottom;
  bool always_on_top;
  bool visible_on_all_workspaces;
  bool content_protected;
  bool skip_taskbar;
  std::optional<std::string> window_classname;
  std::optional<Theme> theme;
  std::optional<std::string> additional_browser_args;
  bool shadow;
  std::optional<WindowEffects> window_effects;
  bool incognito;
  std::optional<std::string> parent;
  std::optional<url::Url> proxy_url;
  bool zoom_hotkeys_enabled;
  bool browser_extensions_enabled;
  bool use_https_scheme;
  // Three states: on, off, or not stated.
  std::optional<bool> devtools;
  std::optional<Color> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled;
  std::optional<std::string> data_directory;
  ScrollBarStyle scroll_bar_style;
  bool allow_autofill;
  // Settings that act on other operating systems only.
  TitleBarStyle title_bar_style;
  std::optional<Position> traffic_light_position;
  bool hidden_title;
  bool accept_first_mouse;
  std::optional<std::string> tabbing_identifier;
  bool allow_link_preview;
  bool disable_input_accessory_view;
  std::optional<std::string> data_store_identifier;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;
};

struct AssetProtocol {
  bool enabled;
  std::vector<std::string> scope;
};

enum class IsolationPattern { brownfield };

struct SecuritySettings {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool freeze_prototype;
  bool dangerous_disable_asset_csp_modification;
  AssetProtocol asset_protocol;
  IsolationPattern pattern;
  std::vector<std::string> capabilities;
  // Absent means no header map was set, which is not the same as an empty map.
  std::optional<std::map<std::string, std::string>> headers;
};

struct TrayIconConfig {
  std::string icon_path;
};

struct AppSettings {
  std::vector<WindowDefinition> windows;
  SecuritySettings security;
  std::optional<TrayIconConfig> tray_icon;
  bool macos_private_api;
  bool with_global_shell;  // the page-script interface as a global object
  bool enable_gtk_app_id;
};

struct BuildSettings {
  std::optional<std::string> runner;
  std::optional<url::Url> dev_url;
  std::string frontend_dist;
  std::optional<std::string> before_dev_command, before_build_command, before_bundle_command;
  std::vector<std::string> features;
  bool remove_unused_commands;
  std::vector<std::string> additional_watch_folders;
};

enum class WebviewInstallMode { download_bootstrapper, embed_bootstrapper, offline_installer,
                                fixed_runtime, skip };

struct WindowsPackaging {
  WebviewInstallMode webview_install_mode;
  bool webview_install_silent;
  std::optional<std::string> fixed_runtime_path;  // fixed_runtime only
  bool allow_downgrades;
  std::optional<std::string> digest_algorithm, certificate_thumbprint, timestamp_url;
  bool tsp;
  std::optional<std::string> sign_command;
};

struct PackagingSettings {
  bool active;
  std::string targets;  // "all"
  std::vector<std::string> icons;
  WindowsPackaging windows;
};

struct Configuration {
  std::optional<std::string> schema;
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  std::string identifier;
  AppSettings app;
  BuildSettings build;
  PackagingSettings bundle;
  std::map<std::string, std::string> plugins;  // extension name -> JSON text
};

struct PackageDetails {
  std::string name;
  semver::Version version;
  // These three views own nothing: the characters they show must live at least as long as the
  // PackageDetails.
  std::string_view authors;
  std::string_view description;
  std::string_view internal_name;
};

// 32-bit RGBA pixels, not premultiplied, rows top to bottom; constant data, referred to.
struct Icon {
  std::uint32_t width, height;
  // Holds width * height * 4 bytes when well formed, so a 32 by 32 icon is 4096 bytes; the span
  // only points at them.
  std::span<const std::uint8_t> rgba;
};

struct ApplicationContext {
  Configuration config;
  EmbeddedAssets assets;
  std::optional<Icon> default_window_icon;
  PackageDetails package_info;
  // PermissionChecker declares only move operations, so its copy constructor is deleted and the
  // whole context can be moved but not copied.
  PermissionChecker permissions;
  std::optional<std::vector<std::string_view>> page_scripts;
  std::optional<std::span<const std::uint8_t>> extra_bytes;  // kept, never used
};

}  // namespace shell
