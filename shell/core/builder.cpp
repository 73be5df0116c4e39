/*
 * Assembles the shell from a per-process channel key, the page script built around it, a setup
 * hook and a command handler, then runs it. Builder gathers these in BuilderState, and build,
 * which consumes the builder, hands them to build_manager, which creates the backend, registers
 * the groups in a fixed order and initialises them. Shell keeps the resulting Manager together
 * with a ManagerApp that refers to it, and its run, also consuming, hands control to the manager's
 * loop before runtime::exit_now ends the process with the loop's code.
 */
#include "shell/builder.h"

#include <array>
#include <utility>

#include "core/groups.h"
#include "core/manager.h"
#include "core/os.h"
#include "core/page_scripts.h"
#include "runtime/runtime.h"
#include "shell/builtin_commands.h"
#include "shell/scripts.h"
#include "z85/z85.h"

namespace shell {

// Everything a Builder holds until build moves it out; the key and the script are made together so
// the script always carries this key.
struct BuilderState {
  std::string channel_key;
  std::string channel_script;
  SetupHook setup;
  CommandHandler handler;
};

// app is declared after manager, so it is destroyed first and never outlives the Manager it refers
// to.
struct ShellState {
  std::unique_ptr<detail::Manager> manager;
  std::unique_ptr<detail::ManagerApp> app;
  SetupHook setup;
};

Builder::Builder(std::unique_ptr<BuilderState> state) : state_(std::move(state)) {}
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;
Builder::~Builder() = default;

Builder Builder::with_defaults() {
  auto state = std::make_unique<BuilderState>();
  // A fresh key for every process: 16 bytes of the system's random source as Z85.
  std::array<std::uint8_t, 16> key{};
  // The key is drawn fresh in every process, so it cannot be known before the process runs.
  runtime::unwrap(detail::os::random_bytes(key));
  state->channel_key = runtime::unwrap(z85::encode(key));
  state->channel_script =
      detail::channel_script(state->channel_key, detail::os::name(), builtin::fetch_command);
  // The default hook does nothing and the default handler returns false for every call until setup
  // or invoke_handler replaces them.
  state->setup = [](App&) -> base::Result<void> { return {}; };
  state->handler = [](CommandCall) { return false; };
  return Builder(std::move(state));
}

Builder& Builder::setup(SetupHook hook) {
  state_->setup = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  state_->handler = std::move(handler);
  return *this;
}

const std::string& Builder::channel_key() const { return state_->channel_key; }

base::Result<Shell> Builder::build(ApplicationContext context) && {
  // Moving state_ out leaves this builder empty; it may not be used again after build.
  std::unique_ptr<BuilderState> state = std::move(state_);
  auto manager = detail::build_manager(
      std::move(context), detail::ManagerOptions{std::move(state->handler), state->channel_key,
                                                 std::move(state->channel_script)});
  if (!manager.ok()) return manager.error();
  auto shell_state = std::make_unique<ShellState>();
  shell_state->manager = std::move(manager).value();
  shell_state->app = std::make_unique<detail::ManagerApp>(*shell_state->manager);
  shell_state->setup = std::move(state->setup);
  return Shell(std::move(shell_state));
}

namespace detail {

base::Result<std::unique_ptr<Manager>> build_manager(ApplicationContext context,
                                                     ManagerOptions options) {
  auto manager = std::make_unique<Manager>(std::move(context), std::move(options));

  // A fixed web-view runtime is found next to the executable, through the environment.
  const auto& windows_packaging = manager->context().config.bundle.windows;
  // Only the fixed-runtime install mode with a configured path sets the variable; it must be set
  // before the backend is created below.
  if (windows_packaging.webview_install_mode == WebviewInstallMode::fixed_runtime &&
      windows_packaging.fixed_runtime_path) {
    if (auto exe = os::executable_path()) {
      // Example: for an executable at "dir/shell.exe" the folder becomes "dir/" followed by the
      // configured relative path; a path without a separator, or one whose only separator is its
      // first character, sets nothing.
      const std::size_t cut = exe->find_last_of("/\\");
      if (cut != std::string::npos && cut > 0) {
        os::set_env("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                    exe->substr(0, cut + 1) + *windows_packaging.fixed_runtime_path);
      }
    }
  }

  // The event loop belongs to the main thread.
  if (!runtime::is_main_thread())
    runtime::panic("the event loop must be created on the main thread");
  // The manager is the BackendHost the backend reports to, and init must run on the main thread
  // checked just above.
  manager->set_backend(Backend::create(*manager));
  auto loop = manager->backend().init();
  if (!loop.ok()) return loop.error();

  // Without the web-view runtime the shell still builds: the backend says so when a window is
  // asked for.
  manager->set_runtime_available(manager->backend().runtime_available());

  // The built-in groups; no tray group.
  manager->register_group(make_path_group(*manager));
  manager->register_group(make_event_group(*manager));
  manager->register_group(make_window_group(*manager));
  manager->register_group(make_webview_group(*manager));
  manager->register_group(make_app_group(*manager));
  manager->register_group(make_resources_group(*manager));
  manager->register_group(make_image_group(*manager));
  manager->register_group(make_menu_group(*manager));

  // Stored after the other groups are registered and before the data channel and init_groups.
  manager->store_shared_state({os::command_line(), os::executable_path()});

  // The data channel comes last among the groups.
  manager->register_group(make_data_channel(*manager));

  // Groups are initialised only after all are registered; a failure there fails the whole build.
  auto initialised = manager->init_groups();
  if (!initialised.ok()) return initialised.error();
  return manager;
}

}  // namespace detail

Shell::Shell(std::unique_ptr<ShellState> state) : state_(std::move(state)) {}
Shell::Shell(Shell&&) noexcept = default;
Shell& Shell::operator=(Shell&&) noexcept = default;
Shell::~Shell() = default;

void Shell::run(RunCallback callback) && {
  // Moving the state out ends this Shell; run does not return normally, since exit_now follows the
  // loop.
  std::unique_ptr<ShellState> state = std::move(state_);
  const int code = state->manager->run(*state->app, std::move(state->setup), std::move(callback));
  runtime::exit_now(code);
}

namespace detail {

std::string channel_script(std::string_view key, std::string_view os_name,
                           std::string_view fetch_command) {
  std::string script(js::channel_template);
  // Replaces only the first occurrence of a placeholder with the value passed through json_string;
  // a placeholder absent from the template is silently skipped.
  const auto fill = [&](std::string_view placeholder, std::string_view value) {
    const std::size_t at = script.find(placeholder);
    if (at != std::string::npos) script.replace(at, placeholder.size(), json_string(value));
  };
  fill("__ZENTROVA_CHANNEL_KEY__", key);
  fill("__ZENTROVA_OS_NAME__", os_name);
  fill("__ZENTROVA_FETCH_COMMAND__", fetch_command);
  return script;
}

}  // namespace detail

// Both return the embedded script bundles unchanged, for callers that add them to pages
// themselves.
std::string_view interface_script() { return js::interface_bundle; }
std::string_view logging_extension_script() { return js::logging_extension; }

}  // namespace shell
