// A page's call of a trivial command through the shell's channel and back, reported as a ratio to
// a bare WebKitGTK message round trip in the same web view, measured in the same run. Both make
// the same four crossings: native -> page (start), page -> native, native -> page, page -> native
// (done); the channel adds the envelope, the key, the origin, the gate and the dispatch.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets_generated.h"
#include "core/manager.h"
#include "core/page_scripts.h"
#include "shell/scripts.h"
#include "floor_reporter.h"

namespace {

using namespace shell;
using namespace shell::detail;

constexpr const char* key = "Bench-key-of-twenty!";

struct Bench {
  std::unique_ptr<Manager> manager;
  WebKitWebView* view = nullptr;
  bool done = false;
  bool ready = false;
};
Bench bench;

void eval(const char* script) {
  webkit_web_view_evaluate_javascript(bench.view, script, -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void wait_done() {
  bench.done = false;
  while (!bench.done) gtk_main_iteration_do(TRUE);
}

bool set_up() {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  WindowDefinition d{};
  d.label = "main";
  d.create = true;
  d.url = WebviewUrl{WebviewUrl::Kind::app, std::nullopt, "blank.html"};
  d.width = 800;
  d.height = 600;
  d.resizable = d.maximizable = d.minimizable = d.closable = true;
  d.title = "channel bench";
  d.visible = d.decorations = d.focus = d.focusable = true;
  Configuration config{};
  config.identifier = "com.zentrova.bench";
  config.app.windows.push_back(d);
  ResolvedCommandTable table;
  CallingContext local;
  local.origin = LocalOrigin{};
  local.window_labels.push_back(glob::Pattern::compile("main").value());
  table.allowed_commands["ping"] = {local};
  table.has_app_manifest = true;
  ApplicationContext context{std::move(config),
                             EmbeddedAssets(zentrova_embedded_assets()),
                             std::nullopt,
                             PackageDetails{"bench", semver::parse("1.0.0").value(), "", "", ""},
                             PermissionChecker({}, std::move(table)),
                             std::vector<std::string_view>{interface_script()},
                             std::nullopt};
  auto built =
      build_manager(std::move(context),
                    ManagerOptions{[](CommandCall call) {
                                     call.reply.resolve("null");
                                     return true;
                                   },
                                   key, channel_script(key, "linux", "builtin:channel/fetch")});
  if (!built.ok()) return false;
  bench.manager = std::move(built).value();
  const WindowDefinition& definition = bench.manager->context().config.app.windows[0];
  if (!bench.manager->backend().create_window(bench.manager->make_spec(definition).value()).ok()) {
    return false;
  }
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l != nullptr; l = l->next) {
    GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
    // The web view sits in a box, below the menu bar when there is one.
    if (child == nullptr || !GTK_IS_BOX(child)) continue;
    GList* parts = gtk_container_get_children(GTK_CONTAINER(child));
    for (GList* p = parts; p != nullptr; p = p->next) {
      if (WEBKIT_IS_WEB_VIEW(p->data)) bench.view = WEBKIT_WEB_VIEW(p->data);
    }
    g_list_free(parts);
  }
  g_list_free(toplevels);
  if (bench.view == nullptr) return false;

  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(bench.view);
  g_signal_connect(content, "script-message-received::bench_done",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
                     bench.done = true;
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "bench_done");
  // The floor's native side answers at once, with no shell in between.
  g_signal_connect(content, "script-message-received::bench_bare",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
                     eval("window.webkit.messageHandlers.bench_done.postMessage('')");
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "bench_bare");
  // Ready once the page's interface exists.
  for (int i = 0; i < 2000 && !bench.done; ++i) {
    eval("window.__ZENTROVA__ && window.webkit.messageHandlers.bench_done.postMessage('')");
    for (int j = 0; j < 50 && !bench.done; ++j) gtk_main_iteration_do(FALSE);
    g_usleep(1000);
  }
  return bench.done;
}

void BM_floor_bare_message_round_trip(benchmark::State& state) {
  for (auto _ : state) {
    eval("window.webkit.messageHandlers.bench_bare.postMessage('')");
    wait_done();
  }
}
BENCHMARK(BM_floor_bare_message_round_trip)->Unit(benchmark::kMicrosecond);

void BM_channel_call_round_trip(benchmark::State& state) {
  for (auto _ : state) {
    eval(
        "window.__ZENTROVA__.invoke('ping', {}).then(function () {"
        " window.webkit.messageHandlers.bench_done.postMessage(''); })");
    wait_done();
  }
}
BENCHMARK(BM_channel_call_round_trip)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  char folder[] = "/tmp/zentrova-channel-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  setenv("XDG_DATA_HOME", folder, 1);
  if (!set_up()) {
    std::fprintf(stderr, "channel_bench: no X display or the page did not load\n");
    return 1;
  }
  FloorReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
