#pragma once
// The program's start-up: configure the shell, build the context on its own thread, run.

#include <cstddef>
#include <functional>

#include "config/app_config.h"

namespace zentrova {

struct RunOptions {
  ContextLiterals literals;
  // Reserved for the context creation thread.
  std::size_t context_stack_size = 8 * 1024 * 1024;
};

// Never returns: the shell's event loop ends the process.
[[noreturn]] void run();
// The same with other literals or stack size, for tests of the start-up's failures.
[[noreturn]] void run_with(RunOptions options);
// Runs the start-up's steps; any error that travels out of them ends the process with 101 once
// it is reported (a panic has reported itself).
[[noreturn]] void run_steps(const std::function<void()>& steps);

}  // namespace zentrova
