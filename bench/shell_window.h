// The shell as the engine benchmarks use it: one window "main" showing the embedded blank.html,
// the named commands granted to the own local origin, and the window's web view found again.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "assets_generated.h"
#include "core/manager.h"
#include "core/page_scripts.h"
#include "shell/scripts.h"

namespace bench {

struct ShellWindow {
  std::unique_ptr<shell::detail::Manager> manager;
  WebKitWebView* view = nullptr;
};

// Builds the shell and makes its window; gtk_init must have run. On failure, `why` says what
// did not work and nothing is returned.
inline std::unique_ptr<ShellWindow> make_shell_window(const char* title,
                                                      std::initializer_list<std::string> granted,
                                                      shell::CommandHandler handler,
                                                      const std::string& key, std::string& why) {
  using namespace shell;
  using namespace shell::detail;
  WindowDefinition d{};
  d.label = "main";
  d.create = true;
  d.url = WebviewUrl{WebviewUrl::Kind::app, std::nullopt, "blank.html"};
  d.width = 800;
  d.height = 600;
  d.resizable = d.maximizable = d.minimizable = d.closable = true;
  d.title = title;
  d.visible = d.decorations = d.focus = d.focusable = true;
  Configuration config{};
  config.identifier = "com.zentrova.bench";
  config.app.windows.push_back(d);
  ResolvedCommandTable table;
  CallingContext local;
  local.origin = LocalOrigin{};
  local.window_labels.push_back(glob::Pattern::compile("main").value());
  for (const std::string& name : granted) table.allowed_commands[name] = {local};
  table.has_app_manifest = true;
  ApplicationContext context{std::move(config),
                             EmbeddedAssets(zentrova_embedded_assets()),
                             std::nullopt,
                             PackageDetails{"bench", semver::parse("1.0.0").value(), "", "", ""},
                             PermissionChecker({}, std::move(table)),
                             std::vector<std::string_view>{interface_script()},
                             std::nullopt};
  auto built = build_manager(
      std::move(context),
      ManagerOptions{std::move(handler), key, channel_script(key, "linux", "builtin:channel/fetch")});
  if (!built.ok()) {
    why = "the shell could not be built";
    return nullptr;
  }
  auto window = std::make_unique<ShellWindow>();
  window->manager = std::move(built).value();
  const WindowDefinition& definition = window->manager->context().config.app.windows[0];
  if (!window->manager->backend().create_window(window->manager->make_spec(definition).value()).ok()) {
    why = "the window could not be made";
    return nullptr;
  }
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l != nullptr; l = l->next) {
    GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
    // The web view sits in a box, below the menu bar when there is one.
    if (child == nullptr || !GTK_IS_BOX(child)) continue;
    GList* parts = gtk_container_get_children(GTK_CONTAINER(child));
    for (GList* p = parts; p != nullptr; p = p->next) {
      if (WEBKIT_IS_WEB_VIEW(p->data)) window->view = WEBKIT_WEB_VIEW(p->data);
    }
    g_list_free(parts);
  }
  g_list_free(toplevels);
  if (window->view == nullptr) {
    why = "no web view";
    return nullptr;
  }
  return window;
}

// Evaluates `probe` in the page until `ready()` holds, for at most a minute: on a loaded machine
// the engine's processes may take seconds to start and load the page.
template <typename Ready>
bool wait_for_page(WebKitWebView* view, const std::string& probe, Ready ready) {
  const gint64 end = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  while (!ready() && g_get_monotonic_time() < end) {
    webkit_web_view_evaluate_javascript(view, probe.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    for (int j = 0; j < 50 && !ready(); ++j) gtk_main_iteration_do(FALSE);
    g_usleep(1000);
  }
  return ready();
}

}  // namespace bench
