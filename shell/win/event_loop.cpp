#include "event_loop.h"

#include <ole2.h>

#include <utility>

namespace shell::win {
namespace {

constexpr UINT run_tasks_message = WM_APP + 1;
constexpr wchar_t message_class[] = L"ZentrovaMessageWindow";

// Main thread only: every callback that keeps an error runs there.
std::exception_ptr kept_error;

// Per-monitor v2 where the system has it (Windows 10 1703 and later), else the system-wide form.
void declare_dpi_aware() {
  using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
    auto set_context = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    if (set_context && set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
  }
  SetProcessDPIAware();
}

}  // namespace

void keep_current_exception() {
  if (!kept_error) kept_error = std::current_exception();
  // Wakes GetMessageW if the callback ran inside it (sent messages, COM calls).
  PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}

bool exception_kept() { return kept_error != nullptr; }

base::Result<std::unique_ptr<EventLoop>> EventLoop::create() {
  std::unique_ptr<EventLoop> loop(new EventLoop());
  loop->thread_id_ = GetCurrentThreadId();
  declare_dpi_aware();
  // The web view and drag-and-drop need a single-threaded apartment on this thread.
  const HRESULT ole = OleInitialize(nullptr);
  if (FAILED(ole)) return base::Error{"cannot initialise COM on the main thread"};
  loop->ole_ = true;

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &EventLoop::window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = message_class;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return base::Error{"cannot register the event loop's window class"};
  loop->window_ = CreateWindowExW(0, message_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, loop.get());
  if (!loop->window_) return base::Error{"cannot create the event loop's window"};
  return loop;
}

EventLoop::~EventLoop() {
  if (window_) DestroyWindow(window_);
  if (ole_) OleUninitialize();
}

LRESULT CALLBACK EventLoop::window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (msg == run_tasks_message) {
    auto* loop = reinterpret_cast<EventLoop*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (loop) loop->run_tasks();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

void EventLoop::post(std::function<void()> task) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    wake = !std::exchange(wake_pending_, true);
  }
  // One wake-up message per batch keeps the thread's queue from filling up.
  if (wake) PostMessageW(window_, run_tasks_message, 0, 0);
}

void EventLoop::run_tasks() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
    wake_pending_ = false;
  }
  while (!batch.empty()) {
    auto task = std::move(batch.front());
    batch.pop_front();
    guarded(task);
    if (exception_kept()) {
      // Tasks not run yet go back to the front, in order, for whoever runs the loop next.
      std::lock_guard lock(mutex_);
      for (auto it = batch.rbegin(); it != batch.rend(); ++it) tasks_.push_front(std::move(*it));
      if (!tasks_.empty() && !std::exchange(wake_pending_, true))
        PostMessageW(window_, run_tasks_message, 0, 0);
      return;
    }
  }
}

void EventLoop::run() {
  MSG msg;
  for (;;) {
    if (kept_error) std::rethrow_exception(std::exchange(kept_error, nullptr));
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;  // WM_QUIT, or a failure that would repeat forever
    if (hook_ && guarded(false, [&] { return hook_(msg); })) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (kept_error) std::rethrow_exception(std::exchange(kept_error, nullptr));
}

void EventLoop::quit() {
  if (GetCurrentThreadId() == thread_id_) {
    PostQuitMessage(0);
  } else {
    post([] { PostQuitMessage(0); });
  }
}

}  // namespace shell::win
