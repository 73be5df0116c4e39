// One very large channel message (a page posting a 50 MB string argument) and the longest time
// the GTK main loop of the shell's process does not turn while the message arrives, is checked
// and answered, against the bare engine delivering the same text to a script-message handler of
// a plain web view that drops it, measured the same way in the same run.
//
// The loop's turns are seen by a 1 ms timeout of high priority that records the largest gap
// between two of its runs; that gap is each iteration's time.
//
//   stall_bench [--message_mib=N] [benchmark flags]    N MiB of text, 50 by default

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets_generated.h"
#include "core/manager.h"
#include "core/page_scripts.h"
#include "lib/dispatcher.h"
#include "report.h"
#include "shell_window.h"
#include "shell/scripts.h"
#include "spooler/recording_spooler.h"

namespace {

using namespace shell;
using namespace shell::detail;

constexpr const char* key = "Stall-bench-key-of-20";

struct Bench {
  std::unique_ptr<Manager> manager;
  WebKitWebView* shell_view = nullptr;
  WebKitWebView* bare_view = nullptr;
  bool done = false;
  int expected = 0;  // the token of the message awaited; probes' late answers carry other ones
  gint64 last_turn = 0;
  gint64 longest = 0;
};
Bench bench;

void eval(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean on_turn(gpointer) {
  const gint64 now = g_get_monotonic_time();
  if (now - bench.last_turn > bench.longest) bench.longest = now - bench.last_turn;
  bench.last_turn = now;
  return G_SOURCE_CONTINUE;
}

void on_done(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (jsc_value_is_number(value) && jsc_value_to_int32(value) == bench.expected) bench.done = true;
}

std::string done_call() {
  return "window.webkit.messageHandlers.bench_done.postMessage(" + std::to_string(++bench.expected) +
         ")";
}

// Runs the loop until the page says it is done; the longest stall in between, in seconds.
double longest_stall() {
  bench.done = false;
  bench.last_turn = g_get_monotonic_time();
  bench.longest = 0;
  while (!bench.done) gtk_main_iteration_do(TRUE);
  on_turn(nullptr);
  return static_cast<double>(bench.longest) / 1e6;
}

bool wait_ready(WebKitWebView* view, const char* condition) {
  const std::string probe = std::string(condition) + " && " + done_call();
  bench.done = false;
  return bench::wait_for_page(view, probe, [] { return bench.done; });
}

void add_done_handler(WebKitUserContentManager* content) {
  g_signal_connect(content, "script-message-received::bench_done", G_CALLBACK(&on_done), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "bench_done");
}

// The page's large text, made once in each page; making it is the web process's work, not the
// loop's.
std::string make_text_script(std::size_t mib) {
  return "window.__stall_text = 'x'.repeat(" + std::to_string(mib) +
         " * 1024 * 1024); window.__stall_text.charCodeAt(7);";
}

bool set_up(std::size_t mib) {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  std::string why;
  auto shell = bench::make_shell_window(
      "stall bench", {"impresoras", "imprimir_raw"},
      [](CommandCall call) {
        // The program's own dispatcher, on a spooler that keeps nothing.
        spooler::RecordingSpooler spooler;
        spooler.printers = {{"Caja"}, {"Cocina"}};
        spooler.keep_bytes = false;
        return zentrova::dispatch_command(std::move(call), spooler);
      },
      key, why);
  if (!shell) return false;
  bench.manager = std::move(shell->manager);
  bench.shell_view = shell->view;
  add_done_handler(webkit_web_view_get_user_content_manager(bench.shell_view));

  // The floor: a plain web view of the engine's own, no shell, whose handler drops the text.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  add_done_handler(content);
  g_signal_connect(content, "script-message-received::bench_drop",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
                     eval(bench.bare_view, done_call());
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "bench_drop");
  bench.bare_view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  g_object_unref(content);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(bench.bare_view));
  gtk_widget_show_all(window);
  webkit_web_view_load_html(bench.bare_view, "<!doctype html><title>floor</title>", nullptr);

  if (!wait_ready(bench.shell_view, "window.__ZENTROVA__")) return false;
  if (!wait_ready(bench.bare_view, "document.readyState === 'complete'")) return false;
  eval(bench.shell_view, make_text_script(mib));
  eval(bench.bare_view, make_text_script(mib));
  if (!wait_ready(bench.shell_view, "window.__stall_text")) return false;
  if (!wait_ready(bench.bare_view, "window.__stall_text")) return false;
  g_timeout_add_full(G_PRIORITY_HIGH, 1, &on_turn, nullptr, nullptr);
  return true;
}

// A page call through the shell's page script, settled either way.
void channel_call(benchmark::State& state, const char* command, const char* args) {
  const std::string call = std::string("window.__ZENTROVA__.invoke('") + command + "', " + args +
                           ").then(done, done); function done() { ";
  for (auto _ : state) {
    eval(bench.shell_view, call + done_call() + "; }");
    state.SetIterationTime(longest_stall());
  }
}

void stall_refused(benchmark::State& state) {
  channel_call(state, "nicht_erlaubt", "{ printer: 'Caja', data: window.__stall_text }");
}
BENCHMARK(stall_refused)->UseManualTime()->Unit(benchmark::kMillisecond);

void stall_granted_bad_data(benchmark::State& state) {
  channel_call(state, "imprimir_raw", "{ printer: 'Caja', data: window.__stall_text }");
}
BENCHMARK(stall_granted_bad_data)->UseManualTime()->Unit(benchmark::kMillisecond);

void stall_granted_answered(benchmark::State& state) {
  channel_call(state, "impresoras", "{ text: window.__stall_text }");
}
BENCHMARK(stall_granted_answered)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same text as the channel's message: the envelope the page script makes.
void floor_bare_delivery(benchmark::State& state) {
  const std::string script =
      "window.webkit.messageHandlers.bench_drop.postMessage(JSON.stringify({ key: '" +
      std::string(key) +
      "', callback: 1234567890, error: 1234567891, cmd: 'imprimir_raw',"
      " payload: { printer: 'Caja', data: window.__stall_text } }))";
  for (auto _ : state) {
    eval(bench.bare_view, script);
    state.SetIterationTime(longest_stall());
  }
}
BENCHMARK(floor_bare_delivery)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::size_t mib = 50;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--message_mib=", 14) == 0) {
      mib = std::strtoul(argv[i] + 14, nullptr, 10);
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      --i;
    }
  }
  if (mib == 0) {
    std::fprintf(stderr, "stall_bench: --message_mib wants a whole number above 0\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  char folder[] = "/tmp/zentrova-stall-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  setenv("XDG_DATA_HOME", folder, 1);
  if (!set_up(mib)) {
    std::fprintf(stderr, "stall_bench: no X display or the pages did not load\n");
    return 1;
  }
  const std::string size = std::to_string(mib) + " MB";
  bench::add_row({"one " + size + " channel message: longest stall of the main loop (" + size +
                      " string as `imprimir_raw`'s `data`)",
                  "stall_granted_bad_data/manual_time", "floor_bare_delivery/manual_time", "<= 1.5 x", bench::Clock::wall});
  bench::add_row({"  the same, " + size + " string to `impresoras`, answered",
                  "stall_granted_answered/manual_time", "floor_bare_delivery/manual_time", "", bench::Clock::wall});
  bench::add_row({"  the same, a command the gate refuses", "stall_refused/manual_time",
                  "floor_bare_delivery/manual_time", "", bench::Clock::wall});
  bench::Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
