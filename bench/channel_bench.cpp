// A page's trivial built-in call (app.getVersion through window.__ZENTROVA__), 1,000 awaited in a
// row and timed by the page itself, against the same page loop on a bare WebKitGTK web view of
// its own in the same process: 1,000 awaited script messages that a reply handler answers at
// once with what it was given. The shell adds the envelope, the key, the origin, the gate, the
// dispatch and the answer's way back.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets_generated.h"
#include "core/manager.h"
#include "core/page_scripts.h"
#include "report.h"
#include "shell/builtin_commands.h"
#include "shell/scripts.h"

namespace {

using namespace shell;
using namespace shell::detail;

constexpr const char* key = "Bench-key-of-twenty!";
constexpr int calls = 1000;

struct Bench {
  std::unique_ptr<Manager> manager;
  WebKitWebView* shell_view = nullptr;  // the shell's window
  WebKitWebView* bare_view = nullptr;   // a web view of the engine's own, no shell
  bool shell_ready = false;
  bool bare_ready = false;
  bool done = false;
  double page_ms = 0;  // what the page measured
};
Bench bench;

void eval(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void wait_done() {
  while (!bench.done) gtk_main_iteration_do(TRUE);
  bench.done = false;
}

// The page's reports on "bench_done": the loop's time in milliseconds, or "ready" once it is
// loaded (the probes for that may answer more than once, even after the wait for them ended).
void on_done(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer ready) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_number(value)) {
    *static_cast<bool*>(ready) = true;
    return;
  }
  bench.page_ms = jsc_value_to_double(value);
  bench.done = true;
}

void listen_done(WebKitUserContentManager* content, bool& ready) {
  g_signal_connect(content, "script-message-received::bench_done", G_CALLBACK(&on_done), &ready);
  webkit_user_content_manager_register_script_message_handler(content, "bench_done");
}

// Evaluates `probe` until the page posts bench_done (it is loaded and ready).
bool wait_ready(WebKitWebView* view, const bool& ready, const char* probe) {
  for (int i = 0; i < 2000 && !ready; ++i) {
    eval(view, probe);
    for (int j = 0; j < 50 && !ready; ++j) gtk_main_iteration_do(FALSE);
    g_usleep(1000);
  }
  return ready;
}

bool set_up_shell() {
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
  table.allowed_commands[builtin::full_name(builtin::app::group, "version")] = {local};
  table.has_app_manifest = true;
  ApplicationContext context{std::move(config),
                             EmbeddedAssets(zentrova_embedded_assets()),
                             std::nullopt,
                             PackageDetails{"bench", semver::parse("1.0.0").value(), "", "", ""},
                             PermissionChecker({}, std::move(table)),
                             std::vector<std::string_view>{interface_script()},
                             std::nullopt};
  auto built = build_manager(std::move(context),
                             ManagerOptions{nullptr, key,
                                            channel_script(key, "linux", "builtin:channel/fetch")});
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
      if (WEBKIT_IS_WEB_VIEW(p->data)) bench.shell_view = WEBKIT_WEB_VIEW(p->data);
    }
    g_list_free(parts);
  }
  g_list_free(toplevels);
  if (bench.shell_view == nullptr) return false;
  listen_done(webkit_web_view_get_user_content_manager(bench.shell_view), bench.shell_ready);
  return wait_ready(bench.shell_view, bench.shell_ready,
                    "window.__ZENTROVA__ && window.webkit.messageHandlers.bench_done.postMessage('ready')");
}

// The floor's native side: the answer is the message itself, given back at once.
gboolean on_echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                 gpointer) {
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

bool set_up_bare() {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  listen_done(content, bench.bare_ready);
  g_signal_connect(content, "script-message-with-reply-received::bench_echo",
                   G_CALLBACK(&on_echo), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench_echo",
                                                                        nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  bench.bare_view = WEBKIT_WEB_VIEW(view);
  webkit_web_view_load_html(bench.bare_view,
                            "<!doctype html><html><head><meta charset=\"utf-8\"></head>"
                            "<body></body></html>",
                            "http://127.0.0.1/");
  // Ready once the document loaded is the one asked for, not the empty one before it.
  return wait_ready(bench.bare_view, bench.bare_ready,
                    "location.protocol === 'http:' && document.readyState === 'complete' &&"
                    " window.webkit.messageHandlers.bench_done.postMessage('ready')");
}

// The page awaits `call` `calls` times in a row and reports the time it took.
std::string page_loop(const char* call) {
  return std::string("(async function () { const start = performance.now();"
                     " for (let i = 0; i < ") +
         std::to_string(calls) + "; ++i) await " + call +
         "; window.webkit.messageHandlers.bench_done.postMessage(performance.now() - start);"
         " })().catch(function () { window.webkit.messageHandlers.bench_done.postMessage(-1); })";
}

void run_loop(benchmark::State& state, WebKitWebView* view, const std::string& script) {
  for (auto _ : state) {
    eval(view, script);
    wait_done();
    if (bench.page_ms <= 0) {
      state.SkipWithError("the page's call was rejected");
      return;
    }
    state.SetIterationTime(bench.page_ms / 1000);
  }
}

void floor_bare_reply_echo(benchmark::State& state) {
  run_loop(state, bench.bare_view, page_loop("window.webkit.messageHandlers.bench_echo.postMessage(i)"));
}
BENCHMARK(floor_bare_reply_echo)->Unit(benchmark::kMillisecond)->UseManualTime();

void app_get_version(benchmark::State& state) {
  run_loop(state, bench.shell_view, page_loop("window.__ZENTROVA__.app.getVersion()"));
}
BENCHMARK(app_get_version)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  char folder[] = "/tmp/zentrova-channel-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  setenv("XDG_DATA_HOME", folder, 1);
  if (!gtk_init_check(nullptr, nullptr) || !set_up_shell() || !set_up_bare()) {
    std::fprintf(stderr, "channel_bench: no X display or a page did not load\n");
    return 1;
  }
  // The engine works in processes of its own: wall time, as the page measures it.
  bench::add_row({"trivial built-in call, page -> native -> page (`app.getVersion`, 1,000 awaited "
                  "in a row)",
                  "app_get_version/manual_time", "floor_bare_reply_echo/manual_time", "<= 1.2 x",
                  bench::Clock::wall});
  bench::Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
