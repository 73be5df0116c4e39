#include "app.h"

#include <exception>
#include <memory>
#include <source_location>
#include <utility>

#include "assets_generated.h"
#include "context_builder.h"
#include "lib/dispatcher.h"
#include "runtime/runtime.h"
#include "shell/builder.h"

namespace zentrova {
namespace {

// Says what the thread does; also its description for the operating system.
constexpr const char* context_thread_name = "builds the generated app context";

base::Result<void> setup_hook(shell::App&) { return {}; }

[[noreturn]] void start(RunOptions options) {
  // The shell's defaults (a fresh channel key), our setup hook and our only page-command handler.
  shell::Builder builder = shell::Builder::with_defaults();
  builder.setup(setup_hook);
  builder.invoke_handler(make_command_dispatcher());

  runtime::ThreadOptions thread_options{context_thread_name, options.context_stack_size};
  shell::EmbeddedAssetMap assets = zentrova_embedded_assets();

  // The context is built on a thread of its own with a large stack; nothing else runs meanwhile.
  auto thread = runtime::spawn<shell::ApplicationContext>(
      std::move(thread_options),
      [assets, literals = std::move(options.literals)]() mutable {
        return build_context(std::move(assets), literals);
      });
  if (!thread.ok()) runtime::panic("unable to create thread with 8MiB stack: " + thread.error().message);
  auto joined = thread->join();
  if (!joined.ok()) runtime::panic("failed to join on thread: " + joined.error().message);
  if (!joined->has_value()) {
    // Through the reports' own writer, so that its line end is the same as theirs.
    runtime::write_error_text("the generated application context failed during creation\n");
    runtime::exit_now(101);
  }
  shell::ApplicationContext context = std::move(**joined);

  auto shell = std::move(builder).build(std::move(context));
  if (!shell.ok()) runtime::panic("error while running the application: " + shell.error().message);

  // The loop ends the process; no event is acted on and no exit is prevented.
  std::move(shell).value().run([](shell::App&, shell::RunEvent&) {});
}

}  // namespace

void run() { run_with({}); }

void run_with(RunOptions options) {
  run_steps([&options] { start(std::move(options)); });
}

void run_steps(const std::function<void()>& steps) {
  try {
    steps();
  } catch (const runtime::Panic&) {
    // The report is written; the error has travelled out of every step.
  } catch (const std::exception& e) {
    runtime::write_report(e.what(), std::source_location::current());
  } catch (...) {
    runtime::write_report("an error of unknown type ended the start-up",
                          std::source_location::current());
  }
  runtime::exit_now(101);
}

}  // namespace zentrova
