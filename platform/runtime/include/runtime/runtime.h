#pragma once
// Process runtime: fatal-error reports, named threads with a chosen stack, the main thread.

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace runtime {

// Thrown by panic() after the report is written; unwinds the failing thread.
class Panic : public std::exception {
 public:
  explicit Panic(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Writes the fatal-error report of the calling thread (blank line; thread name and id with the source
// location; the message; once per process the backtrace hint) and throws Panic.
[[noreturn]] void panic(std::string message,
                        std::source_location where = std::source_location::current());

// The report alone, without throwing (used where unwinding is not possible).
void write_report(const std::string& message, const std::source_location& where);

// Text on the standard error stream as it is, the same way the reports go (no line-end
// translation).
void write_error_text(std::string_view text);

// The fixed sentence of a failed result check.
inline constexpr const char* failed_check = "a checked value was an error";

template <class T>
T unwrap(base::Result<T> result, std::source_location where = std::source_location::current()) {
  if (!result.ok()) panic(std::string(failed_check) + ": " + result.error().message, where);
  return std::move(result).value();
}

inline void unwrap(base::Result<void> result,
                   std::source_location where = std::source_location::current()) {
  if (!result.ok()) panic(std::string(failed_check) + ": " + result.error().message, where);
}

// The thread that ran the process's start-up code, named "main" (also for the operating system
// where it keeps a thread description apart from the process's name).
bool is_main_thread();
const std::string& current_thread_name();
// Names the calling thread for reports, and for the operating system where it allows it.
void set_current_thread_name(const std::string& name);
// The operating system's id of the calling thread.
unsigned long long current_thread_id();

struct ThreadOptions {
  std::string name;
  std::size_t stack_size;  // reserved, not committed
};

// A started thread; join() waits for it and tells whether its body ended normally.
class Thread {
 public:
  Thread(Thread&&) noexcept;
  Thread& operator=(Thread&&) noexcept;
  ~Thread();
  // Error: the wait failed. Value false: the body panicked (its report is already written).
  base::Result<bool> join();

  struct Native;

 private:
  friend base::Result<Thread> spawn_raw(ThreadOptions, std::function<void()>);
  explicit Thread(std::unique_ptr<Native> native);
  std::unique_ptr<Native> native_;
};

// Error text: the system error in its diagnostic form, with its code, kind and system text, e.g.
// `Os { code: 11, kind: WouldBlock, message: "Resource temporarily unavailable" }`.
base::Result<Thread> spawn_raw(ThreadOptions options, std::function<void()> body);

// Runs body on a new thread and hands its result back through join().
template <class T>
class JoinHandle {
 public:
  JoinHandle(Thread thread, std::shared_ptr<std::optional<T>> slot)
      : thread_(std::move(thread)), slot_(std::move(slot)) {}
  // Error: the wait failed. Value nullopt: the body panicked.
  base::Result<std::optional<T>> join() {
    auto ended = thread_.join();
    if (!ended.ok()) return ended.error();
    if (!ended.value()) return std::optional<T>{};
    return std::move(*slot_);
  }

 private:
  Thread thread_;
  std::shared_ptr<std::optional<T>> slot_;
};

template <class T, class F>
base::Result<JoinHandle<T>> spawn(ThreadOptions options, F body) {
  auto slot = std::make_shared<std::optional<T>>();
  auto thread = spawn_raw(std::move(options),
                          [slot, body = std::move(body)]() mutable { slot->emplace(body()); });
  if (!thread.ok()) return thread.error();
  return JoinHandle<T>(std::move(thread).value(), std::move(slot));
}

// Writes the allocation-failure message and ends the process at once (fail-fast on Windows,
// abort elsewhere). Used by the replaced operator new.
[[noreturn]] void allocation_failed(std::size_t size) noexcept;

// Ends the process now with the given status, without unwinding; standard output is flushed.
[[noreturn]] void exit_now(int status) noexcept;

}  // namespace runtime
