#pragma once
// The shell's public API: builder with defaults, setup hook, page-command handler, build, run.

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "shell/command.h"
#include "shell/context.h"

namespace shell {

class App;
class Shell;

using SetupHook = std::function<base::Result<void>(App&)>;

enum class RunEventKind { ready, exit_requested, exit, window_event, webview_event };
struct RunEvent {
  RunEventKind kind;
  int exit_code = 0;
  // Set by the receiver of exit_requested to keep the process alive.
  bool prevent_exit = false;
};
using RunCallback = std::function<void(App&, RunEvent&)>;

// The running application as the setup hook and the life-cycle callback see it.
class App {
 public:
  virtual ~App() = default;
  virtual const ApplicationContext& context() const = 0;
  virtual const std::string& channel_key() const = 0;
};

struct BuilderState;

class Builder {
 public:
  // The shell's defaults: a fresh channel key, the command channel's page script,
  // a setup hook that does nothing, a handler that handles no command.
  static Builder with_defaults();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;
  ~Builder();

  Builder& setup(SetupHook hook);
  Builder& invoke_handler(CommandHandler handler);

  // Must be called on the main thread.
  base::Result<Shell> build(ApplicationContext context) &&;

  const std::string& channel_key() const;

 private:
  explicit Builder(std::unique_ptr<BuilderState> state);
  std::unique_ptr<BuilderState> state_;
};

struct ShellState;

class Shell {
 public:
  explicit Shell(std::unique_ptr<ShellState> state);
  Shell(Shell&&) noexcept;
  Shell& operator=(Shell&&) noexcept;
  ~Shell();

  // Runs the event loop on the main thread until the process ends; never returns.
  [[noreturn]] void run(RunCallback callback) &&;

 private:
  std::unique_ptr<ShellState> state_;
};

}  // namespace shell
