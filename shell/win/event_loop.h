#pragma once
// The main thread's message loop: tasks posted from any thread, and errors raised inside callbacks
// that the system makes (window procedures, COM handlers) carried out of the loop.

#include <windows.h>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "base/result.h"

namespace shell::win {

class EventLoop {
 public:
  // On the main thread: declares the process DPI-aware, enters the single-threaded COM apartment
  // the web view needs and makes the hidden window that receives posted tasks.
  static base::Result<std::unique_ptr<EventLoop>> create();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;
  ~EventLoop();

  // Any thread. Tasks run on the main thread in the order posted.
  void post(std::function<void()> task);
  // Runs until quit(); rethrows, after the message being handled, an error that a callback kept.
  void run();
  // Any thread.
  void quit();
  // Offered every message before it is translated and dispatched; true consumes it (the menus'
  // accelerator tables). Main thread.
  void set_message_hook(std::function<bool(MSG&)> hook) { hook_ = std::move(hook); }

 private:
  EventLoop() = default;
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  void run_tasks();

  HWND window_ = nullptr;
  DWORD thread_id_ = 0;
  bool ole_ = false;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool wake_pending_ = false;
  std::function<bool(MSG&)> hook_;
};

// Keeps the exception in flight (call from a catch block) for the loop to rethrow.
void keep_current_exception();
// Whether an error is waiting to be carried out of the loop.
bool exception_kept();

// Runs fn at a boundary the system calls into; an exception is kept, and `fallback` returned.
template <class R, class F>
R guarded(R fallback, F&& fn) {
  try {
    return fn();
  } catch (...) {
    keep_current_exception();
    return fallback;
  }
}

template <class F>
void guarded(F&& fn) {
  try {
    fn();
  } catch (...) {
    keep_current_exception();
  }
}

}  // namespace shell::win
