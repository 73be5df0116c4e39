#pragma once
// What every spawned thread runs: its name first, then the body; a panic ends only the thread.

#include <exception>
#include <functional>
#include <source_location>
#include <string>

#include "runtime/runtime.h"

namespace runtime::detail {

struct ThreadStart {
  std::string name;
  std::function<void()> body;
  bool panicked = false;
};

inline void run_thread(ThreadStart& start) {
  set_current_thread_name(start.name);
  try {
    start.body();
  } catch (const Panic&) {
    start.panicked = true;  // the report is already written
  } catch (const std::exception& e) {
    write_report(e.what(), std::source_location::current());
    start.panicked = true;
  }
}

}  // namespace runtime::detail
