// Start-up of the shell on Windows, under Wine, with the stand-in loader in each of its parts:
// the missing-runtime dialog, what follows when it is closed, a web view that cannot be made,
// and a window whose web view is made (the fake runtime), with the command channel driven by the
// probe. The programs are started as separate processes: the shell's run call ends its process.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::wstring windows_path(const char* unix_path) {
  std::wstring path = L"Z:";
  for (const char* p = unix_path; *p; ++p) path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
  return path;
}

std::wstring window_text(HWND hwnd) {
  wchar_t text[4096] = {};
  GetWindowTextW(hwnd, text, 4096);
  return text;
}

std::wstring class_name(HWND hwnd) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return name;
}

// What the test saw of the process's top-level windows while it ran.
struct Seen {
  int dialogs = 0;            // distinct "Error" dialogs
  std::wstring dialog_texts;  // texts of the first dialog's controls
  bool output_before_dialog = false;
  bool main_window = false;  // a visible window of the shell's class
  bool main_maximized = false;
  std::wstring main_title;
};

class Child {
 public:
  // `probe_fails`: the probe's start-up failure to play (ZENTROVA_PROBE_FAILS), none by default.
  Child(const std::wstring& exe, const wchar_t* stand_in_mode, const wchar_t* probe_fails = nullptr) {
    SetEnvironmentVariableW(L"ZENTROVA_STAND_IN", stand_in_mode);
    SetEnvironmentVariableW(L"ZENTROVA_PROBE_FAILS", probe_fails);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write = nullptr, error_write = nullptr;
    CreatePipe(&read_, &write, &inherit, 0);
    SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
    // The standard error stream as a parent process reads it: through a pipe.
    CreatePipe(&error_read_, &error_write, &inherit, 0);
    SetHandleInformation(error_read_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write;
    si.hStdError = error_write;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring command = L"\"" + exe + L"\"";
    started_ = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              nullptr, &si, &pi_) != 0;
    CloseHandle(write);
    CloseHandle(error_write);
    SetEnvironmentVariableW(L"ZENTROVA_STAND_IN", L"missing");
    SetEnvironmentVariableW(L"ZENTROVA_PROBE_FAILS", nullptr);
    const auto read_all = [this](HANDLE pipe, std::string& into) {
      char buffer[4096];
      DWORD got = 0;
      while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        std::lock_guard lock(mutex_);
        into.append(buffer, got);
      }
    };
    reader_ = std::thread([this, read_all] { read_all(read_, output_); });
    error_reader_ = std::thread([this, read_all] { read_all(error_read_, error_output_); });
  }
  ~Child() {
    if (started_ && WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT)
      TerminateProcess(pi_.hProcess, 99);
    if (reader_.joinable()) reader_.join();
    if (error_reader_.joinable()) error_reader_.join();
    CloseHandle(read_);
    CloseHandle(error_read_);
    if (started_) {
      CloseHandle(pi_.hProcess);
      CloseHandle(pi_.hThread);
    }
  }

  bool started() const { return started_; }
  DWORD pid() const { return pi_.dwProcessId; }
  std::string output() {
    std::lock_guard lock(mutex_);
    return output_;
  }
  std::string error_output() {
    std::lock_guard lock(mutex_);
    return error_output_;
  }

  // Watches the windows until the process ends (or the time is up), acting on each dialog.
  // Returns the exit status, or nothing when it did not end in time.
  std::optional<DWORD> watch(Seen& seen, const std::function<void(HWND dialog)>& on_dialog,
                             DWORD timeout_ms = 60000) {
    const DWORD deadline = GetTickCount() + timeout_ms;
    std::vector<HWND> handled;
    while (WaitForSingleObject(pi_.hProcess, 20) == WAIT_TIMEOUT) {
      if (GetTickCount() > deadline) return std::nullopt;
      for (HWND hwnd : top_level_windows()) {
        if (!IsWindowVisible(hwnd)) continue;
        if (window_text(hwnd) == L"Error") {
          if (std::find(handled.begin(), handled.end(), hwnd) != handled.end()) continue;
          handled.push_back(hwnd);
          if (seen.dialogs++ == 0) {
            seen.dialog_texts = control_texts(hwnd);
            seen.output_before_dialog = !output().empty();
          }
          on_dialog(hwnd);
        } else if (class_name(hwnd) == L"ZentrovaWindow") {
          seen.main_window = true;
          seen.main_maximized = seen.main_maximized || IsZoomed(hwnd);
          seen.main_title = window_text(hwnd);
        }
      }
    }
    DWORD status = 0;
    GetExitCodeProcess(pi_.hProcess, &status);
    if (reader_.joinable()) reader_.join();
    if (error_reader_.joinable()) error_reader_.join();
    return status;
  }

 private:
  std::vector<HWND> top_level_windows() const {
    struct Search {
      DWORD pid;
      std::vector<HWND> found;
    } search{pi_.dwProcessId, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM p) -> BOOL {
          auto* s = reinterpret_cast<Search*>(p);
          DWORD owner = 0;
          GetWindowThreadProcessId(hwnd, &owner);
          if (owner == s->pid) s->found.push_back(hwnd);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  static std::wstring control_texts(HWND dialog) {
    std::wstring texts;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM p) -> BOOL {
          *reinterpret_cast<std::wstring*>(p) += window_text(child) + L"\n";
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
  }

  PROCESS_INFORMATION pi_{};
  HANDLE read_ = nullptr, error_read_ = nullptr;
  bool started_ = false;
  std::thread reader_, error_reader_;
  std::mutex mutex_;
  std::string output_, error_output_;
};

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const std::wstring probe = windows_path(SHELL_PROBE_EXE);

// A click on the dialog's OK button, once the dialog has been up for a moment as it would be for
// a user. (Wine's task dialog ignores WM_CLOSE and Escape once it runs, so only the button and
// Return close it here; Return is pressed by win_dialog_keyboard_test.)
void click_ok(HWND dialog) {
  Sleep(300);
  HWND button = nullptr;
  while ((button = FindWindowExW(dialog, button, L"Button", nullptr)) != nullptr) {
    wchar_t text[16] = {};
    GetWindowTextW(button, text, 16);
    if (wcscmp(text, L"OK") == 0) break;
  }
  ASSERT_NE(button, nullptr) << "no OK button";
  SendMessageW(button, BM_CLICK, 0, 0);
}

void expect_missing_runtime_dialog(const Seen& seen) {
  EXPECT_EQ(seen.dialogs, 1);
  for (const wchar_t* part :
       {L"Could not find the WebView2 Runtime.", L"Make sure it is installed or download it from",
        L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/",
        L"You may have it installed on another user account, but it is not available for this "
        L"one.",
        L"OK"})
    EXPECT_NE(seen.dialog_texts.find(part), std::wstring::npos)
        << std::string(part, part + wcslen(part)) << " not in the dialog's texts";
  // The window that was being made never shows.
  EXPECT_FALSE(seen.main_window);
}

TEST(Startup, MissingRuntimeShowsTheDialogAndEndsWithStatusOneOnceItIsClosed) {
  Child child(probe, L"missing");
  ASSERT_TRUE(child.started());
  Seen seen;
  const auto status = child.watch(seen, &click_ok);
  ASSERT_TRUE(status.has_value()) << "the process did not end";
  expect_missing_runtime_dialog(seen);
  // The window is made (and fails) before the setup hook runs; the hook still runs, once.
  EXPECT_FALSE(seen.output_before_dialog);
  EXPECT_EQ(count(child.output(), "setup hook called"), 1) << child.output();
  EXPECT_EQ(*status, 1u);
}

TEST(Startup, AWebViewThatCannotBeMadeEndsWithStatusOneWithoutADialog) {
  for (const wchar_t* mode : {L"broken", L"fails-later"}) {
    SCOPED_TRACE(testing::Message() << std::string(mode, mode + wcslen(mode)));
    Child child(probe, mode);
    ASSERT_TRUE(child.started());
    Seen seen;
    const auto status = child.watch(seen, &click_ok);
    ASSERT_TRUE(status.has_value()) << "the process did not end";
    EXPECT_EQ(seen.dialogs, 0);
    EXPECT_EQ(count(child.output(), "setup hook called"), 1) << child.output();
    EXPECT_EQ(*status, 1u);
  }
}

TEST(Startup, AWindowWithItsWebViewCarriesPageCallsAndClosingItEndsWithStatusZero) {
  Child child(probe, L"fake");
  ASSERT_TRUE(child.started());
  Seen seen;
  const auto status = child.watch(seen, &click_ok);
  ASSERT_TRUE(status.has_value()) << "the process did not end";
  const std::string out = child.output();
  EXPECT_EQ(seen.dialogs, 0);
  EXPECT_TRUE(seen.main_window);
  EXPECT_TRUE(seen.main_maximized);
  EXPECT_EQ(seen.main_title, L"Zentrova");
  EXPECT_EQ(count(out, "setup hook called"), 1) << out;
  // Wrong key: no answer at all.
  EXPECT_EQ(out.find("runCallback(1,"), std::string::npos) << out;
  EXPECT_EQ(out.find("runCallback(2,"), std::string::npos) << out;
  // Another host: refused by the gate; the vendor's page: answered by the program's handler.
  EXPECT_NE(out.find("runCallback(4,\"Command impresoras not allowed by ACL\")"), std::string::npos)
      << out;
  EXPECT_NE(out.find("runCallback(5,[\"stand-in printer\"])"), std::string::npos) << out;
  EXPECT_EQ(out.find("runCallback(3,"), std::string::npos) << out;
  EXPECT_EQ(out.find("runCallback(6,"), std::string::npos) << out;
  // The own local origin serves the fallback page.
  EXPECT_NE(out.find("resource 200 Content-Type: text/html "), std::string::npos) << out;
  EXPECT_EQ(*status, 0u);
}

TEST(Startup, AWindowClosedBeforeItsWebViewCameEndsWithStatusZero) {
  // The fake runtime closes the window after the controller came, before the page scripts
  // are acknowledged (the web view is not made yet).
  Child child(probe, L"fake-close-while-loading");
  ASSERT_TRUE(child.started());
  Seen seen;
  const auto status = child.watch(seen, &click_ok);
  ASSERT_TRUE(status.has_value()) << "the process did not end";
  EXPECT_EQ(seen.dialogs, 0);
  EXPECT_EQ(count(child.output(), "setup hook called"), 1) << child.output();
  // The user's close, not a failure.
  EXPECT_EQ(*status, 0u);
}

// A failed context builder: its thread's report, then run's fixed line, every line ended alike.
TEST(Startup, ReportLinesAndTheFixedLineEndAlikeThroughAPipe) {
  Child child(probe, L"missing", L"builder");
  ASSERT_TRUE(child.started());
  Seen seen;
  const auto status = child.watch(seen, &click_ok);
  ASSERT_TRUE(status.has_value()) << "the process did not end";
  EXPECT_EQ(*status, 101u);
  const std::string err = child.error_output();
  const std::string fixed = "the generated application context failed during creation\n";
  ASSERT_GE(err.size(), fixed.size()) << err;
  EXPECT_EQ(err.substr(err.size() - fixed.size()), fixed) << err;
  EXPECT_EQ(err.rfind("\nthread 'builds the generated app context' (", 0), 0u) << err;
  EXPECT_EQ(err.find('\r'), std::string::npos) << err;
}

#ifdef ZENTROVA_EXE
TEST(Startup, TheProgramItselfShowsTheDialogAndEndsWithStatusOne) {
  Child child(windows_path(ZENTROVA_EXE), L"missing");
  ASSERT_TRUE(child.started());
  Seen seen;
  const auto status = child.watch(seen, &click_ok);
  ASSERT_TRUE(status.has_value()) << "the process did not end";
  expect_missing_runtime_dialog(seen);
  EXPECT_EQ(*status, 1u);
}
#endif

}  // namespace
