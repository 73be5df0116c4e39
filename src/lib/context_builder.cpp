/*
 * Assembles the shell's application context from compile-time constants and the passed
 * `ContextLiterals`. `configuration` builds the window, app, build and bundle settings, and
 * `build_context` joins them with the embedded assets, package details, window icon, page scripts
 * and a permission checker. The checker owns the manifest map and the resolved command table from
 * the capability builders. The window URL, dev URL and package version are parsed through
 * `runtime::unwrap`, so a bad literal stops construction partway.
 */
#include "context_builder.h"

#include <cstdint>
#include <utility>

#include "lib/capability.h"
#include "runtime/runtime.h"
#include "semver/semver.h"
#include "shell/scripts.h"
#include "url/url.h"

// Defined in another translation unit; `build_context` wraps the whole 4096-byte array in its
// span, whatever the width and height values are.
extern const std::uint32_t zentrova_window_icon_width;
extern const std::uint32_t zentrova_window_icon_height;
extern const std::uint8_t zentrova_window_icon[4096];

namespace zentrova {
namespace {

// The label "main" is the only window the resolved capability table grants, so renaming it would
// leave every command from this window refused by the gate.
shell::WindowDefinition main_window(const ContextLiterals& literals) {
  // The page loads an external URL taken from the literals, opens maximized, and keeps 1280x800 as
  // its size with a floor of 1024x640.
  return shell::WindowDefinition{
      .label = "main",
      .create = true,
      .url = {.kind = shell::WebviewUrl::Kind::external,
              .url = runtime::unwrap(url::parse(literals.window_url)),
              .path = {}},
      .user_agent = std::nullopt,
      .drag_drop_enabled = true,
      .center = false,
      .x = std::nullopt,
      .y = std::nullopt,
      .width = 1280,
      .height = 800,
      .min_width = 1024,
      .min_height = 640,
      .max_width = std::nullopt,
      .max_height = std::nullopt,
      .prevent_overflow = std::nullopt,
      .resizable = true,
      .maximizable = true,
      .minimizable = true,
      .closable = true,
      .title = std::string(product_name),
      .fullscreen = false,
      .focus = true,
      .focusable = true,
      .transparent = false,
      .maximized = true,
      .visible = true,
      .decorations = true,
      .always_on_bottom = false,
      .always_on_top = false,
      .visible_on_all_workspaces = false,
      .content_protected = false,
      .skip_taskbar = false,
      .window_classname = std::nullopt,
      .theme = std::nullopt,
      .additional_browser_args = std::nullopt,
      .shadow = true,
      .window_effects = std::nullopt,
      .incognito = false,
      .parent = std::nullopt,
      .proxy_url = std::nullopt,
      .zoom_hotkeys_enabled = false,
      .browser_extensions_enabled = false,
      .use_https_scheme = false,
      .devtools = std::nullopt,
      .background_color = std::nullopt,
      .background_throttling = std::nullopt,
      .javascript_disabled = false,
      .data_directory = std::nullopt,
      .scroll_bar_style = shell::ScrollBarStyle::shell_default,
      .allow_autofill = true,
      .title_bar_style = shell::TitleBarStyle::visible,
      .traffic_light_position = std::nullopt,
      .hidden_title = false,
      .accept_first_mouse = false,
      .tabbing_identifier = std::nullopt,
      .allow_link_preview = true,
      .disable_input_accessory_view = false,
      .data_store_identifier = std::nullopt,
      .activity_name = std::nullopt,
      .created_by_activity_name = std::nullopt,
      .requested_by_scene_identifier = std::nullopt,
  };
}

// Product name and version go in as optionals while the identifier is a plain string, matching the
// fields they fill in `shell::Configuration`.
shell::Configuration configuration(const ContextLiterals& literals) {
  std::optional<std::string> name(product_name);
  std::optional<std::string> version(app_version);
  std::string identifier(app_identifier);

  std::vector<shell::WindowDefinition> windows;
  // Exactly one window is declared, created at startup through `create = true`.
  windows.push_back(main_window(literals));

  // The security `capabilities` list stays empty, because permissions reach the shell through the
  // checker built from the resolved table in `build_context`.
  shell::AppSettings app{
      .windows = std::move(windows),
      .security = {.csp = std::nullopt,
                   .dev_csp = std::nullopt,
                   .freeze_prototype = false,
                   .dangerous_disable_asset_csp_modification = false,
                   .asset_protocol = {.enabled = false, .scope = {}},
                   .pattern = shell::IsolationPattern::brownfield,
                   .capabilities = {},
                   .headers = std::nullopt},
      .tray_icon = std::nullopt,
      .macos_private_api = false,
      .with_global_shell = true,
      .enable_gtk_app_id = false,
  };

  // The dev URL is parsed even in builds that serve `frontend_dist`, so a malformed
  // `literals.dev_url` stops construction there too.
  shell::BuildSettings build{
      .runner = std::nullopt,
      .dev_url = runtime::unwrap(url::parse(literals.dev_url)),
      .frontend_dist = std::string(frontend_dist),
      .before_dev_command = std::nullopt,
      .before_build_command = std::nullopt,
      .before_bundle_command = std::nullopt,
      .features = {},
      .remove_unused_commands = false,
      .additional_watch_folders = {},
  };

  // The icon paths are relative strings that are not checked here.
  shell::PackagingSettings bundle{
      .active = true,
      .targets = "all",
      .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                "icons/icon.ico"},
      .windows = {.webview_install_mode = shell::WebviewInstallMode::download_bootstrapper,
                  .webview_install_silent = true,
                  .fixed_runtime_path = std::nullopt,
                  .allow_downgrades = true,
                  .digest_algorithm = std::nullopt,
                  .certificate_thumbprint = std::nullopt,
                  .timestamp_url = std::nullopt,
                  .tsp = false,
                  .sign_command = std::nullopt},
  };

  return shell::Configuration{
      .schema = std::nullopt,
      .product_name = std::move(name),
      .main_binary_name = std::nullopt,
      .version = std::move(version),
      .identifier = std::move(identifier),
      .app = std::move(app),
      .build = std::move(build),
      .bundle = std::move(bundle),
      .plugins = {},
  };
}

}  // namespace

shell::ApplicationContext build_context(shell::EmbeddedAssetMap asset_map,
                                        const ContextLiterals& literals) {
  // Built first, so a bad window or dev URL fails before the assets, manifests or table are built.
  shell::Configuration config = configuration(literals);
  shell::EmbeddedAssets assets(std::move(asset_map));
  shell::PackageDetails package{
      .name = std::string(product_name),
      .version = runtime::unwrap(semver::parse(literals.version)),
      .authors = package_authors,
      .description = package_description,
      .internal_name = package_internal_name,
  };
  shell::ManifestMap manifests = build_manifests();
  // The `where` argument defaults to this call site, so a pattern that fails to compile is
  // reported here.
  shell::ResolvedCommandTable table = build_resolved_table(literals.capability);
  // Both tables are moved in and the checker owns them from here on; `manifests` and `table` are
  // not used again after this.
  shell::PermissionChecker checker(std::move(manifests), std::move(table));

  // The interface script is listed before the logging extension's script, whose manifest is among
  // those from `build_manifests`.
  return shell::ApplicationContext{
      .config = std::move(config),
      .assets = std::move(assets),
      .default_window_icon =
          shell::Icon{zentrova_window_icon_width, zentrova_window_icon_height,
                      std::span<const std::uint8_t>(zentrova_window_icon)},
      .package_info = std::move(package),
      .permissions = std::move(checker),
      .page_scripts = std::vector<std::string_view>{shell::interface_script(),
                                                    shell::logging_extension_script()},
      .extra_bytes = std::nullopt,
  };
}

}  // namespace zentrova
