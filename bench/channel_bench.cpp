// A page's trivial built-in call (app.getVersion through window.__ZENTROVA__), 1,000 awaited in a
// row and timed by the page itself, against the same page loop on a bare WebKitGTK web view of
// its own in the same process: 1,000 awaited script messages that a reply handler answers at
// once with what it was given. The shell adds the envelope, the key, the origin, the gate, the
// dispatch and the answer's way back.
//
// Takes Google Benchmark's options as bench/run passes them: --benchmark_repetitions=N makes 3 N
// rounds of one loop on each page; --benchmark_min_time=0, as the smoke test gives it, makes one.
// Other options are ignored.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "assets_generated.h"
#include "core/manager.h"
#include "core/page_scripts.h"
#include "report.h"
#include "shell_window.h"
#include "shell/builtin_commands.h"
#include "shell/scripts.h"

namespace {

using namespace shell;
using namespace shell::detail;

constexpr const char* key = "Bench-key-of-twenty!";
constexpr int calls = 1000;
// What each page awaits, `calls` times in a row.
constexpr const char* shell_call = "window.__ZENTROVA__.app.getVersion()";
constexpr const char* bare_call = "window.webkit.messageHandlers.bench_echo.postMessage(i)";

struct Bench {
  std::unique_ptr<Manager> manager;
  WebKitWebView* shell_view = nullptr;  // the shell's window
  WebKitWebView* bare_view = nullptr;   // a web view of the engine's own, no shell
  bool shell_ready = false;
  bool bare_ready = false;
  bool done = false;
  double page_ms = 0;  // what the page measured
};
Bench views;

void eval(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void wait_done() {
  while (!views.done) gtk_main_iteration_do(TRUE);
  views.done = false;
}

// The page's reports on "bench_done": the loop's time in milliseconds, or "ready" once it is
// loaded (the probes for that may answer more than once, even after the wait for them ended).
void on_done(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer ready) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_number(value)) {
    *static_cast<bool*>(ready) = true;
    return;
  }
  views.page_ms = jsc_value_to_double(value);
  views.done = true;
}

void listen_done(WebKitUserContentManager* content, bool& ready) {
  g_signal_connect(content, "script-message-received::bench_done", G_CALLBACK(&on_done), &ready);
  webkit_user_content_manager_register_script_message_handler(content, "bench_done");
}

// Evaluates `probe` until the page posts bench_done (it is loaded and ready).
bool wait_ready(WebKitWebView* view, const bool& ready, const char* probe) {
  return bench::wait_for_page(view, probe, [&ready] { return ready; });
}

bool set_up_shell() {
  std::string why;
  auto window = bench::make_shell_window(
      "channel bench", {builtin::full_name(builtin::app::group, "version")}, nullptr, key, why);
  if (!window) {
    std::fprintf(stderr, "channel_bench: %s\n", why.c_str());
    return false;
  }
  views.manager = std::move(window->manager);
  views.shell_view = window->view;
  listen_done(webkit_web_view_get_user_content_manager(views.shell_view), views.shell_ready);
  return wait_ready(views.shell_view, views.shell_ready,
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
  listen_done(content, views.bare_ready);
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
  views.bare_view = WEBKIT_WEB_VIEW(view);
  webkit_web_view_load_html(views.bare_view,
                            "<!doctype html><html><head><meta charset=\"utf-8\"></head>"
                            "<body></body></html>",
                            "http://127.0.0.1/");
  // Ready once the document loaded is the one asked for, not the empty one before it.
  return wait_ready(views.bare_view, views.bare_ready,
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

// One loop on `view`: the page's own time for it, in seconds, or nothing when a call failed.
std::optional<double> one_loop(WebKitWebView* view, const char* call) {
  eval(view, page_loop(call));
  wait_done();
  if (views.page_ms <= 0) return std::nullopt;
  return views.page_ms / 1000;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--benchmark_repetitions=", 0) == 0) {
      rounds = 3 * std::max(1, std::atoi(arg.c_str() + std::strlen("--benchmark_repetitions=")));
    } else if (arg == "--benchmark_min_time=0") {
      rounds = 1;
    } else if (arg.rfind("--benchmark_filter=", 0) == 0 &&
               arg.find("channel") == std::string::npos) {
      return 0;  // filtered out of this run
    }
  }
  char folder[] = "/tmp/zentrova-channel-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  setenv("XDG_DATA_HOME", folder, 1);
  if (!gtk_init_check(nullptr, nullptr) || !set_up_shell() || !set_up_bare()) {
    std::fprintf(stderr, "channel_bench: no X display or a page did not load\n");
    return 1;
  }
  // One unmeasured loop on each page first: both pages' scripts are compiled and warm.
  if (!one_loop(views.shell_view, shell_call) || !one_loop(views.bare_view, bare_call)) {
    std::fprintf(stderr, "channel_bench: a page's call failed\n");
    return 1;
  }
  // The loops alternate, each going first every other round, so that a change in the machine's
  // load meets both alike.
  std::vector<double> ours, floor;
  for (int i = 0; i < rounds; ++i) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool shell = (turn == 0) == (i % 2 == 0);
      const auto seconds =
          shell ? one_loop(views.shell_view, shell_call) : one_loop(views.bare_view, bare_call);
      if (!seconds) {
        std::fprintf(stderr, "channel_bench: a page's call failed\n");
        return 1;
      }
      std::printf("round %d, %s: %s\n", i + 1, shell ? "app.getVersion" : "bare echo",
                  ::bench::format_time(*seconds).c_str());
      (shell ? ours : floor).push_back(*seconds);
    }
  }
  const double a = bench::median(ours), b = bench::median(floor);
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%.2f x", a / b);
  // The engine works in processes of its own: wall time, as the page measures it.
  std::printf("row\ttrivial built-in call, page -> native -> page (`app.getVersion`, 1,000 awaited "
              "in a row)\t%s\t%s\t%s\t<= 1.2 x\n",
              ::bench::format_time(a).c_str(), ::bench::format_time(b).c_str(), ratio);
  return 0;
}
