/*
 * Builds the application context once from the embedded assets and checks what it holds. The
 * checks cover identity and package fields, the single window with its size limits and flags,
 * security and bundle settings, the default icon's pixels, the injected page scripts, the embedded
 * start page, and the counts of permission entries. Every test reads the same built context
 * through one accessor.
 */
#include <gtest/gtest.h>

#include <string>

#include "assets_generated.h"
#include "lib/context_builder.h"

namespace {

// A function-local static, so the context is built on first use and shared by every test after
// that; a throwing builder would fail the first test that calls it.
const shell::ApplicationContext& context() {
  static const shell::ApplicationContext built = zentrova::build_context(zentrova_embedded_assets());
  return built;
}

TEST(Context, IdentityAndPackage) {
  const auto& c = context();
  EXPECT_EQ(c.config.product_name, "Zentrova");
  EXPECT_EQ(c.config.version, "1.0.3");
  EXPECT_EQ(c.config.identifier, "com.zentrova.pos");
  EXPECT_FALSE(c.config.schema.has_value());
  EXPECT_FALSE(c.config.main_binary_name.has_value());
  EXPECT_TRUE(c.config.plugins.empty());
  EXPECT_TRUE(c.config.app.with_global_shell);
  EXPECT_FALSE(c.config.app.tray_icon.has_value());
  EXPECT_EQ(c.package_info.name, "Zentrova");
  EXPECT_EQ(c.package_info.version.to_string(), "1.0.3");
  EXPECT_EQ(c.package_info.authors, "you");
  EXPECT_EQ(c.package_info.description.size(), 11u);
  EXPECT_EQ(c.package_info.internal_name, "app");
}

TEST(Context, TheOneWindow) {
  const auto& windows = context().config.app.windows;
  ASSERT_EQ(windows.size(), 1u);
  const shell::WindowDefinition& w = windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  ASSERT_EQ(w.url.kind, shell::WebviewUrl::Kind::external);
  // The expected address is put together from a build-time host macro rather than written out.
  EXPECT_EQ(w.url.url->href(), std::string("https://") + ZENTROVA_VENDOR_HOST + "/");
  EXPECT_EQ(w.title, "Zentrova");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 1024);
  EXPECT_EQ(w.min_height, 640);
  EXPECT_FALSE(w.max_width || w.max_height);
  EXPECT_TRUE(w.maximized && w.visible && w.decorations && w.resizable && w.focus);
  EXPECT_TRUE(w.maximizable && w.minimizable && w.closable && w.shadow && w.allow_autofill);
  EXPECT_FALSE(w.zoom_hotkeys_enabled || w.skip_taskbar || w.incognito || w.fullscreen);
  EXPECT_FALSE(w.use_https_scheme || w.javascript_disabled || w.transparent);
  EXPECT_FALSE(w.data_directory || w.proxy_url || w.theme || w.additional_browser_args);
  const auto& security = context().config.app.security;
  EXPECT_FALSE(security.csp.has_value());
  EXPECT_FALSE(security.asset_protocol.enabled);
  EXPECT_TRUE(security.capabilities.empty());
  // The development URL must match the window's URL exactly.
  EXPECT_EQ(context().config.build.dev_url->href(), w.url.url->href());
  EXPECT_EQ(context().config.build.frontend_dist, "../desktop-dist");
  EXPECT_EQ(context().config.bundle.icons.size(), 5u);
  EXPECT_EQ(context().config.bundle.windows.webview_install_mode,
            shell::WebviewInstallMode::download_bootstrapper);
}

TEST(Context, IconScriptsAssetsAndPermissions) {
  const auto& c = context();
  ASSERT_TRUE(c.default_window_icon.has_value());
  const shell::Icon& icon = *c.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 × 32 pixels × 4 RGBA bytes = 4096.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Offsets of the four corner pixels: 0 is top-left, 124 is top-right, 3968 is bottom-left and
  // 4092 is bottom-right. All four channels being zero makes each corner fully transparent.
  for (std::size_t corner : {0u, 31u * 4, 31u * 32 * 4, 32u * 32 * 4 - 4})
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(icon.rgba[corner + k], 0) << corner;
  // The middle of the picture is opaque artwork.
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);

  ASSERT_TRUE(c.page_scripts.has_value());
  ASSERT_EQ(c.page_scripts->size(), 2u);
  EXPECT_NE((*c.page_scripts)[0].find("__ZENTROVA__"), std::string_view::npos);
  EXPECT_FALSE(c.extra_bytes.has_value());

  auto page = c.assets.get("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_NE(std::string(page->begin(), page->end()).find("Cargando el punto de venta"),
            std::string::npos);

  EXPECT_TRUE(c.permissions.has_app_manifest());
  // Exact counts, so adding or removing any permission or manifest entry breaks this test on
  // purpose.
  EXPECT_EQ(c.permissions.table().allowed_commands.size(), 94u);
  EXPECT_TRUE(c.permissions.table().denied_commands.empty());
  EXPECT_EQ(c.permissions.manifests().size(), 12u);
}

}  // namespace
