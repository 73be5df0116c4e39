// The print command with 1 MiB of data: a page in the real engine calls `imprimir_raw` with an
// Array of numbers through the shell's channel, gate and the program's dispatcher, which hands
// the job to a private cupsd's raw queue; timed by the page from its call to the settling of the
// promise. The floor, in the same run: `lp -o raw` of the same bytes into the same queue, the
// whole process as a user runs it. Both by wall time: the work crosses processes.
//
// Needs an X display and cupsd (the print tests' private server, tests/e2e/cups_fixture.sh);
// without either it says so on stderr and reports nothing.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "assets_generated.h"
#include "core/manager.h"
#include "core/page_scripts.h"
#include "lib/dispatcher.h"
#include "report.h"
#include "shell_window.h"
#include "shell/scripts.h"

extern char** environ;

namespace {

using namespace shell;
using namespace shell::detail;
namespace fs = std::filesystem;

constexpr const char* key = "Bench-key-of-twenty!";
constexpr const char* queue = "bench";
constexpr std::size_t data_size = 1 << 20;

// The bytes both sides print; the page builds the same ones.
std::uint8_t byte_at(std::size_t i) { return static_cast<std::uint8_t>((i * 31 + 7) & 255); }

struct Bench {
  std::unique_ptr<Manager> manager;
  WebKitWebView* view = nullptr;
  bool done = false;
  std::string answer;  // what the page posted last
  fs::path cups;       // the private server's folder
  fs::path data_file;  // the bytes, for lp
};
Bench the;

void eval(const char* script) {
  webkit_web_view_evaluate_javascript(the.view, script, -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

// Waits for the page's next message that begins with `tag`; the rest of it is the answer.
void wait_for(std::string_view tag) {
  for (;;) {
    the.done = false;
    while (!the.done) gtk_main_iteration_do(TRUE);
    if (the.answer.rfind(tag, 0) == 0) {
      the.answer.erase(0, tag.size());
      return;
    }
  }
}

int fixture(const std::string& args) {
  const std::string command = std::string("bash '") + ZENTROVA_CUPS_FIXTURE + "' " + args;
  return std::system(command.c_str());
}

bool start_cups() {
  char folder[] = "/tmp/zentrova-print-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return false;
  the.cups = folder;
  const std::string command =
      std::string("bash '") + ZENTROVA_CUPS_FIXTURE + "' start '" + the.cups.string() + "' 2>&1";
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return false;
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, out) != nullptr;
  if (pclose(out) != 0 || !read) return false;
  std::string server(line);
  while (!server.empty() && (server.back() == '\n' || server.back() == '\r')) server.pop_back();
  // Only our server, with none of the caller's printer preferences; set before CUPS is first used.
  setenv("CUPS_SERVER", server.c_str(), 1);
  setenv("HOME", (the.cups / "home").c_str(), 1);
  unsetenv("LPDEST");
  unsetenv("PRINTER");
  return fixture("queues '" + the.cups.string() + "' -d " + queue + " " + queue) == 0;
}

void stop_cups() {
  if (the.cups.empty()) return;
  fixture("stop '" + the.cups.string() + "'");
  std::error_code ignored;
  fs::remove_all(the.cups, ignored);
}

// The jobs the capture backend has kept so far go; the server keeps no history of them.
void clear_captured() {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(the.cups / "capture", ignored)) {
    fs::remove(entry.path(), ignored);
  }
}

std::vector<std::uint8_t> wait_for_first_job() {
  const fs::path data = the.cups / "capture";
  for (int i = 0; i < 600; ++i) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(data, ignored)) {
      if (entry.path().extension() != ".title") continue;
      fs::path bytes = entry.path();
      bytes.replace_extension(".data");
      std::ifstream in(bytes, std::ios::binary);
      return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    g_usleep(50 * 1000);
  }
  return {};
}

bool set_up(std::string& why) {
  if (!gtk_init_check(nullptr, nullptr)) {
    why = "no X display";
    return false;
  }
  auto window = bench::make_shell_window("print bench", {"imprimir_raw"},
                                         zentrova::make_command_dispatcher(), key, why);
  if (!window) return false;
  the.manager = std::move(window->manager);
  the.view = window->view;

  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(the.view);
  g_signal_connect(
      content, "script-message-received::bench_done",
      G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        char* text = jsc_value_to_string(value);
        the.answer = text != nullptr ? text : "";
        g_free(text);
        the.done = true;
      }),
      nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "bench_done");
  if (!bench::wait_for_page(
          the.view, "window.__ZENTROVA__ && window.webkit.messageHandlers.bench_done.postMessage('')",
          [] { return the.done; })) {
    why = "the page did not load";
    return false;
  }
  // The page's bytes: an Array of numbers, as the vendor's pages pass them.
  eval(
      "window.__bench_data = Array.from({length: 1048576}, function (_, i) {"
      " return (i * 31 + 7) & 255; });"
      "window.webkit.messageHandlers.bench_done.postMessage('data:')");
  wait_for("data:");

  the.data_file = the.cups / "data.bin";
  std::ofstream file(the.data_file, std::ios::binary);
  for (std::size_t i = 0; i < data_size; ++i) file.put(static_cast<char>(byte_at(i)));
  return file.good();
}

// One call from the page; the page's own clock, from the call to the settling. Fails with the
// page's rejection. `as_text`: the array given through a getter, which the page interface
// carries as JSON number text, as it does any value that is not plainly an Array of bytes.
bool page_call(double& seconds, bool as_text = false) {
  eval(
      as_text
          ? "(function () {"
            " var start = performance.now();"
            " window.__ZENTROVA__.invoke('imprimir_raw',"
            "   {printer: 'bench', get data() { return window.__bench_data; }})"
            "  .then(function () {"
            "   window.webkit.messageHandlers.bench_done.postMessage('settled:' + "
            "(performance.now() - start));"
            "  }, function (e) {"
            "   window.webkit.messageHandlers.bench_done.postMessage('settled:rejected: ' + e); });"
            "})()"
          : "(function () {"
            " var start = performance.now();"
            " window.__ZENTROVA__.invoke('imprimir_raw', {printer: 'bench', data: "
            "window.__bench_data})"
            "  .then(function () {"
            "   window.webkit.messageHandlers.bench_done.postMessage('settled:' + "
            "(performance.now() - start));"
            "  }, function (e) {"
            "   window.webkit.messageHandlers.bench_done.postMessage('settled:rejected: ' + e); });"
            "})()");
  wait_for("settled:");
  if (the.answer.rfind("rejected", 0) == 0) return false;
  // Not a number: a failure that names what came, never an exception that leaves cupsd running.
  char* end = nullptr;
  seconds = std::strtod(the.answer.c_str(), &end) / 1000;
  if (end == the.answer.c_str() || *end != '\0') {
    the.answer = "the page's time is not a number: " + the.answer;
    return false;
  }
  return true;
}

bool lp_raw() {
  const std::string file = the.data_file.string();
  const char* argv[] = {"lp", "-d", queue, "-o", "raw", file.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned =
      posix_spawnp(&pid, "lp", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void floor_lp_raw(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = lp_raw();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!ok) {
      state.SkipWithError("lp failed");
      break;
    }
    state.SetIterationTime(took.count());
    clear_captured();
  }
}
BENCHMARK(floor_lp_raw)->UseManualTime()->Unit(benchmark::kMillisecond);

void imprimir_raw_1mib(benchmark::State& state) {
  for (auto _ : state) {
    double seconds = 0;
    if (!page_call(seconds)) {
      state.SkipWithError(the.answer.c_str());
      break;
    }
    state.SetIterationTime(seconds);
    clear_captured();
  }
}
BENCHMARK(imprimir_raw_1mib)->UseManualTime()->Unit(benchmark::kMillisecond);

void imprimir_raw_1mib_as_text(benchmark::State& state) {
  for (auto _ : state) {
    double seconds = 0;
    if (!page_call(seconds, true)) {
      state.SkipWithError(the.answer.c_str());
      break;
    }
    state.SetIterationTime(seconds);
    clear_captured();
  }
}
BENCHMARK(imprimir_raw_1mib_as_text)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The repetitions of the two alternate in a random order, so that a change in the machine's
  // load during the run falls on both.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (getenv("DISPLAY") == nullptr || *getenv("DISPLAY") == '\0') {
    std::fprintf(stderr, "print_bench: skipped: no X display (DISPLAY)\n");
    return 0;
  }
  if (std::system("command -v cupsd >/dev/null && command -v lp >/dev/null") != 0) {
    std::fprintf(stderr, "print_bench: skipped: no cupsd or lp on this machine\n");
    return 0;
  }
  if (!start_cups()) {
    std::fprintf(stderr, "print_bench: the private cupsd did not start\n");
    stop_cups();
    return 1;
  }
  char home[] = "/tmp/zentrova-print-bench-home-XXXXXX";
  if (mkdtemp(home) == nullptr) return 1;
  setenv("XDG_DATA_HOME", home, 1);
  std::string why;
  if (!set_up(why)) {
    std::fprintf(stderr, "print_bench: %s\n", why.c_str());
    stop_cups();
    return 1;
  }
  // The bytes reach the queue unchanged, before anything is timed.
  double seconds = 0;
  bool same = page_call(seconds);
  if (!same) {
    std::fprintf(stderr, "print_bench: the page's call failed: %s\n", the.answer.c_str());
  } else {
    const std::vector<std::uint8_t> printed = wait_for_first_job();
    same = printed.size() == data_size;
    for (std::size_t i = 0; same && i < data_size; ++i) same = printed[i] == byte_at(i);
    if (!same) std::fprintf(stderr, "print_bench: the queue did not get the page's bytes\n");
  }
  clear_captured();
  if (!same) {
    stop_cups();
    return 1;
  }
  bench::add_row({"`imprimir_raw` with 1 MiB of data, page call to job handed to CUPS",
                  "imprimir_raw_1mib/manual_time", "floor_lp_raw/manual_time", "<= 1.5 x",
                  bench::Clock::wall});
  bench::add_row({"  the same, `data` carried as JSON number text",
                  "imprimir_raw_1mib_as_text/manual_time", "floor_lp_raw/manual_time", "",
                  bench::Clock::wall});
  bench::Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  the.manager.reset();
  stop_cups();
  std::error_code ignored;
  fs::remove_all(home, ignored);
  return 0;
}
