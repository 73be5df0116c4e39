#pragma once
// Drives the Win32 event loop in the Wine tests until a condition holds.

#include <windows.h>

#include <functional>

#include "event_loop.h"

namespace shell::win {

// Runs the loop until done() holds or the time is up; true when done() held.
inline bool run_until(EventLoop& loop, const std::function<bool()>& done,
                      DWORD timeout_ms = 10000) {
  static const std::function<bool()>* check = nullptr;
  static EventLoop* running = nullptr;
  static DWORD deadline = 0;
  check = &done;
  running = &loop;
  deadline = GetTickCount() + timeout_ms;
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
    if ((*check)() || GetTickCount() > deadline) running->quit();
  });
  loop.run();
  KillTimer(nullptr, timer);
  return done();
}

}  // namespace shell::win
