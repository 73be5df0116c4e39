// A test program: the program's own start-up (the real context, the shell with the Windows
// backend), but with a setup hook that says on standard output that it ran, and a page-command
// handler that answers `impresoras` with one made-up printer. Started by startup_test.
//
// With the stand-in loader's fake runtime (ZENTROVA_STAND_IN=fake) it also drives the command
// channel once the page is loading: web messages with a wrong key, from a foreign page and from
// the vendor's page, and a request on the own local origin; it prints what the shell answered
// ("answer <script>", "resource <status> <headers> <size>") and then closes its window as a user
// would.
//
// With ZENTROVA_PROBE_FAILS=builder it runs the program's own start-up with a window address that
// does not parse instead, so that the context builder fails.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assets_generated.h"
#include "com.h"
#include "lib/app.h"
#include "lib/context_builder.h"
#include "runtime/runtime.h"
#include "shell/builder.h"
#include "stand_in.h"

namespace {

std::string channel_key;
HWND driver = nullptr;
int step = 0;

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::wstring call(const char* command, int callback, int error, const std::string& key) {
  return shell::win::wide(
      "{\"cmd\":\"" + std::string(command) + "\",\"callback\":" + std::to_string(callback) +
      ",\"error\":" + std::to_string(error) + ",\"key\":\"" + key + "\",\"payload\":{}}");
}

BOOL CALLBACK close_main_window(HWND hwnd, LPARAM) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  if (std::wstring(name) == L"ZentrovaWindow") PostMessageW(hwnd, WM_CLOSE, 0, 0);
  return TRUE;
}

// One step per tick, so that each answer has been carried out before the next call.
void drive() {
  const std::wstring vendor =
      shell::win::wide(std::string("https://") + ZENTROVA_VENDOR_HOST + "/");
  switch (step) {
    case 0:
      if (stand_in::journal().find(L"navigate ") == std::wstring::npos) return;
      stand_in::clear_journal();
      // A wrong key: dropped without an answer.
      stand_in::post_message(vendor, call("impresoras", 1, 2, "0000000000000000000x"));
      break;
    case 1:
      // A page on another host: not granted.
      stand_in::post_message(L"https://elsewhere.example/", call("impresoras", 3, 4, channel_key));
      break;
    case 2:
      // The vendor's page: granted, and answered by our handler.
      stand_in::post_message(vendor, call("impresoras", 5, 6, channel_key));
      break;
    case 3: {
      const stand_in::Response r = stand_in::request(L"http://zentrova.localhost/");
      say("resource " + std::to_string(r.status) + " " + shell::win::narrow(r.headers) + " " +
          std::to_string(r.body.size()));
      break;
    }
    default:
      for (const std::wstring& line : stand_in::journal_lines()) {
        if (line.rfind(L"execute ", 0) == 0) say("answer " + shell::win::narrow(line.substr(8)));
      }
      KillTimer(driver, 1);
      EnumThreadWindows(GetCurrentThreadId(), &close_main_window, 0);
      return;
  }
  ++step;
}

void start_driver() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) -> LRESULT {
    if (msg == WM_TIMER) {
      drive();
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
  };
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ShellProbeDriver";
  RegisterClassW(&wc);
  driver = CreateWindowW(L"ShellProbeDriver", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         wc.hInstance, nullptr);
  SetTimer(driver, 1, 30, nullptr);
}

[[noreturn]] void probe() {
  shell::Builder builder = shell::Builder::with_defaults();
  channel_key = builder.channel_key();
  builder.setup([](shell::App&) -> base::Result<void> {
    say("setup hook called");
    wchar_t mode[64] = {};
    GetEnvironmentVariableW(L"ZENTROVA_STAND_IN", mode, 64);
    if (std::wstring(mode) == L"fake") start_driver();
    return {};
  });
  builder.invoke_handler([](shell::CommandCall call) {
    if (call.command != "impresoras") return false;
    call.reply.resolve("[\"stand-in printer\"]");
    return true;
  });
  auto thread = runtime::unwrap(runtime::spawn<shell::ApplicationContext>(
      {"builds the probe's context", 8 * 1024 * 1024},
      [] { return zentrova::build_context(zentrova_embedded_assets()); }));
  auto joined = runtime::unwrap(thread.join());
  if (!joined) runtime::exit_now(101);
  auto shell = std::move(builder).build(std::move(*joined));
  if (!shell.ok()) runtime::panic("the probe's shell cannot be built: " + shell.error().message);
  std::move(shell).value().run([](shell::App&, shell::RunEvent&) {});
}

}  // namespace

int main() {
  // The program's own start-up with a context value that does not parse.
  wchar_t fails[16] = {};
  GetEnvironmentVariableW(L"ZENTROVA_PROBE_FAILS", fails, 16);
  if (std::wstring(fails) == L"builder") {
    zentrova::RunOptions options;
    options.literals.window_url = "https://exa mple.com/";
    zentrova::run_with(options);
  }
  try {
    probe();
  } catch (const runtime::Panic&) {
  }
  runtime::exit_now(101);
}
