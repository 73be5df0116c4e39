/*
 * Helpers that assemble permission entries, a permission checker, window definitions and a whole
 * application context from a few arguments, reporting bad patterns or addresses through gtest
 * expectations. The checker helper gives each command the same list: one local entry, then one
 * remote entry per pattern, all for window label "main". The context helper wraps that checker and
 * the window definitions in a fixed configuration with an empty embedded asset map.
 */
#pragma once
// A small application context for the shell's tests: one window, a permission table of the
// test's own, no assets.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "glob/glob.h"
#include "semver/semver.h"
#include "shell/context.h"
#include "url/url.h"
#include "urlpattern/urlpattern.h"

namespace shell::testing {

// The label is compiled as a glob, so "*" or "ma*" work as they do in the permission table.
inline CallingContext local_entry(const char* window = "main") {
  CallingContext entry;
  entry.origin = LocalOrigin{};
  auto pattern = glob::Pattern::compile(window);
  EXPECT_TRUE(pattern.ok());
  entry.window_labels.push_back(std::move(pattern).value());
  return entry;
}

// Reuses local_entry for the label and then replaces only the origin, keeping the pattern's source
// text beside the compiled form.
inline CallingContext remote_entry(const char* pattern_text, const char* window = "main") {
  CallingContext entry = local_entry(window);
  auto compiled = urlpattern::compile_remote_pattern(pattern_text);
  EXPECT_TRUE(compiled.ok()) << pattern_text;
  entry.origin = RemoteUrlPattern{
      std::make_shared<const urlpattern::UrlPattern>(std::move(compiled).value()), pattern_text};
  return entry;
}

// Every command granted to window `main` on the own origin and on each remote pattern.
inline PermissionChecker checker(const std::vector<std::string>& commands,
                                 const std::vector<const char*>& remote_patterns,
                                 bool own_manifest = true) {
  // remote_entry runs once per command, so each command gets its own freshly compiled entries
  // rather than shared ones.
  ResolvedCommandTable table;
  for (const std::string& command : commands) {
    std::vector<CallingContext> entries{local_entry()};
    for (const char* p : remote_patterns) entries.push_back(remote_entry(p));
    table.allowed_commands[command] = std::move(entries);
  }
  // Defaults to true, so a test only passes false to check behaviour without an app manifest.
  table.has_app_manifest = own_manifest;
  return PermissionChecker({}, std::move(table));
}

// The product's main window, at `url`.
inline WindowDefinition window_definition(std::string label, WebviewUrl url) {
  // Value-initialised, so every field not set below stays zero, false or empty. The minimum size
  // is smaller than the default size, which leaves room to resize.
  WindowDefinition d{};
  d.label = std::move(label);
  d.create = true;
  d.url = std::move(url);
  d.drag_drop_enabled = true;
  d.width = 1280;
  d.height = 800;
  d.min_width = 1024;
  d.min_height = 640;
  d.resizable = d.maximizable = d.minimizable = d.closable = true;
  d.title = "Zentrova";
  d.focus = d.focusable = d.visible = d.decorations = d.shadow = true;
  d.maximized = true;
  d.allow_autofill = true;
  d.allow_link_preview = true;
  return d;
}

// The same, at an external address.
inline WindowDefinition window_definition(std::string label, std::string address) {
  // The parsed address becomes an external web-view URL whose third member is left empty.
  auto parsed = url::parse(address);
  EXPECT_TRUE(parsed.ok()) << address;
  return window_definition(std::move(label),
                           WebviewUrl{WebviewUrl::Kind::external, std::move(parsed).value(), {}});
}

inline ApplicationContext context(PermissionChecker permissions,
                                  std::vector<WindowDefinition> windows,
                                  std::optional<std::vector<std::string_view>> page_scripts = {}) {
  // The version appears twice, as configuration text and as parsed semver for the package details.
  // Both must stay equal.
  Configuration config{};
  config.product_name = "Zentrova";
  config.version = "1.0.3";
  config.identifier = "com.zentrova.test";
  config.app.windows = std::move(windows);
  config.app.with_global_shell = true;
  auto version = semver::parse("1.0.3");
  EXPECT_TRUE(version.ok());
  return ApplicationContext{std::move(config),
                            EmbeddedAssets(EmbeddedAssetMap{}),
                            std::nullopt,
                            PackageDetails{"Zentrova", std::move(version).value(), "", "", ""},
                            std::move(permissions),
                            std::move(page_scripts),
                            std::nullopt};
}

}  // namespace shell::testing
