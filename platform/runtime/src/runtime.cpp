/*
 * Keeps a name for each thread for use in fatal-error reports, forms those reports and writes them
 * through the system layer, and ends the process with or without unwinding. The initializer of
 * main_thread runs during start-up: it names that thread "main" and records its identity. Any
 * other thread is named "<unnamed>" the first time its name is asked for, unless
 * set_current_thread_name ran before that. panic writes the report before it throws, so the report
 * is out even if Panic is later caught.
 */
#include "runtime/runtime.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime_sys.h"

namespace runtime {
namespace {

thread_local std::string thread_name;
thread_local bool thread_named = false;
// exchange() lets just one report per process carry the debugger hint, even when several threads
// panic at the same time.
std::atomic<bool> hint_written{false};

// Recorded by the process's start-up code, before main runs.
const sys::ThreadIdentity main_thread = [] {
  thread_name = "main";
  thread_named = true;
  sys::describe_main_thread();
  return sys::current_identity();
}();

}  // namespace

bool is_main_thread() { return sys::same_thread(sys::current_identity(), main_thread); }

// Both variables are thread_local, so a thread that was never named gets its default once, on its
// own first call.
const std::string& current_thread_name() {
  if (!thread_named) {
    thread_name = is_main_thread() ? "main" : "<unnamed>";
    thread_named = true;
  }
  return thread_name;
}

void set_current_thread_name(const std::string& name) {
  thread_name = name;
  thread_named = true;
  sys::set_os_thread_name(name);
}

unsigned long long current_thread_id() { return sys::thread_id(); }

void write_report(const std::string& message, const std::source_location& where) {
  std::string report = "\nthread '" + current_thread_name() + "' (" +
                       std::to_string(current_thread_id()) + ") panicked at " + where.file_name() +
                       ":" + std::to_string(where.line()) + ":" + std::to_string(where.column()) +
                       ":\n" + message + "\n";
  if (!hint_written.exchange(true))
    report += "note: run the program under a debugger (gdb, or WinDbg on Windows) for a backtrace\n";
  sys::write_stderr(report.data(), report.size());
}

void write_error_text(std::string_view text) { sys::write_stderr(text.data(), text.size()); }

void panic(std::string message, std::source_location where) {
  write_report(message, where);
  throw Panic(std::move(message));
}

void exit_now(int status) noexcept {
  // _Exit skips the flushing that exit would do, so both streams are flushed by hand first.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

void allocation_failed(std::size_t size) noexcept {
  // No allocation from here on: the text is formed in a fixed buffer.
  char text[128];
  const int n = std::snprintf(text, sizeof text,
                              "memory allocation of %zu bytes failed\n"
                              "note: run the program under a debugger for a backtrace\n",
                              size);
  // n is the length snprintf needed. When n is 128 or more the text was cut short, so only the 127
  // bytes stored before the terminator are written.
  if (n > 0) sys::write_stderr(text, static_cast<std::size_t>(n) < sizeof text ? n : sizeof text - 1);
  sys::fail_fast();
}

}  // namespace runtime
