#pragma once
// The seam between the platform-neutral shell (manager, channel, gate, groups) and one backend
// (WebKitGTK or Win32 + WebView2). One backend is chosen by the build; shared code has no #ifdef.
//
// CHANGES (to the first version of this seam; all additions, nothing renamed):
// - Backend::init(): called once right after Backend::create, on the main thread, in the build
//   step that creates the event loop; an error fails the build. Default: nothing to do.
// - WebviewSpec::devtools: whether the web view's developer tools may be opened (the shell's
//   rule: the definition's setting, else on in debug builds only). WebviewSpec::label (the
//   definition's label, for convenience). WebviewSpec::start_url is loaded as it is; the shell's
//   own pages are on the first of Backend::asset_origins().
// - NativeWindow::theme(), NativeWindow::current_monitor(), Backend::monitors(),
//   Backend::primary_monitor(), Backend::cursor_position(): queries of the window group, with
//   defaults (light theme, no monitor, cursor at 0,0) that a backend overrides where it can.
// - Manager::window_abandoned(label, why): a backend calls it when a window it was asked to
//   create will never join (its web view could not be made, or the user closed it first); it
//   lets the shell end a process that is left without any window.
// - Manager hooks never throw: a fatal error raised inside them is kept by the manager, which
//   asks the backend to quit(); Shell::run carries the error out after the loop returns.
// - Include paths: "core/backend.h", "core/manager.h" (shell_core exports the shell/ folder).
// - REQUEST from the Windows backend (shell/win), for the exit rule in Manager::check_exit: when
//   the loop is left because every window asked for was abandoned and none ever joined (missing
//   runtime: dialog closed, set-up and setup hook done), the decided exit code must be 1, not 0;
//   a process whose only window never came must not report success. The Windows backend calls
//   window_abandoned(label) once per such window, after destroying it, always from a task it
//   posts (so after the ready-time set-up that asked for the window has finished).
//   DONE: exit_requested and the exit then carry code 1 when no window ever joined and the user
//   closed none of them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/origin.h"
#include "shell/assets.h"
#include "shell/context.h"

namespace shell::detail {

class Manager;

struct Size {
  double width, height;
};
struct Point {
  double x, y;
};

// One monitor; positions and sizes in physical pixels.
struct MonitorInfo {
  std::string name;
  Point position{0, 0};
  Size size{0, 0};
  Point work_position{0, 0};
  Size work_size{0, 0};
  double scale_factor = 1.0;
};

// What a backend needs to make one window with its web view.
struct WebviewSpec {
  const WindowDefinition* definition = nullptr;
  std::string start_url;                  // the address the web view loads first, as is
  std::vector<std::string> page_scripts;  // added to every page, in this order
  std::string data_directory;             // absolute; browsing data persists here
  std::optional<Icon> icon;               // the window icon (copied by the backend)
  bool devtools = false;                  // whether developer tools may be opened
  std::string label;                      // the window's and its web view's label
};

// A native window with its one web view, as the shell's groups see it. Main thread only.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual const std::string& label() const = 0;  // the window's and its web view's label
  virtual std::string title() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_decorated() const = 0;
  virtual bool is_resizable() const = 0;
  virtual bool is_maximizable() const = 0;
  virtual bool is_minimizable() const = 0;
  virtual bool is_closable() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_enabled() const = 0;
  virtual bool is_always_on_top() const = 0;
  virtual double scale_factor() const = 0;
  virtual Size inner_size() const = 0;  // physical pixels
  virtual Size outer_size() const = 0;
  virtual Point inner_position() const = 0;
  virtual Point outer_position() const = 0;
  virtual void toggle_maximize() = 0;
  virtual void toggle_devtools() = 0;
  virtual void close() = 0;                        // as the user's close request
  virtual void eval(std::string_view script) = 0;  // run script in the web view's page

  // "light" or "dark".
  virtual std::string theme() const { return "light"; }
  virtual std::optional<MonitorInfo> current_monitor() const { return std::nullopt; }
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Made by the one backend the build links in.
  static std::unique_ptr<Backend> create(Manager& manager);

  // Creates the event loop's own resources on the calling (main) thread.
  virtual base::Result<void> init() { return {}; }
  virtual bool on_main_thread() const = 0;
  // Whether the web-view runtime is installed; asked once while the shell is built.
  virtual bool runtime_available() = 0;
  // Exactly the origins whose requests the backend answers from the embedded assets; the first
  // is where the shell's own pages are loaded. Only pages there count as the own local origin.
  virtual std::vector<AssetOrigin> asset_origins() const = 0;
  // Prepares and makes the window; an error here is an error of preparation. A web view that
  // cannot be made later (missing runtime included) destroys the half-made window and never calls
  // Manager::window_joined (it calls Manager::window_abandoned instead).
  virtual base::Result<void> create_window(const WebviewSpec& spec) = 0;
  // Runs the message loop until quit(); the manager calls Manager hooks from inside it.
  virtual void run() = 0;
  virtual void quit() = 0;
  virtual void post(std::function<void()> task) = 0;

  virtual std::vector<MonitorInfo> monitors() const { return {}; }
  virtual std::optional<MonitorInfo> primary_monitor() const { return std::nullopt; }
  virtual Point cursor_position() const { return {0, 0}; }
};

}  // namespace shell::detail

// Manager entry points a backend calls (declared in shell/core/manager.h):
//   void Manager::window_joined(std::unique_ptr<NativeWindow>)
//   void Manager::window_abandoned(std::string_view label, Manager::NeverJoined why)
//   void Manager::window_destroyed(NativeWindow&)
//   void Manager::channel_message(NativeWindow&, std::string_view page_address, std::string_view
//   message) AssetResponse Manager::asset_request(std::string_view page_address_or_path)
// The channel's answers go back with NativeWindow::eval.
