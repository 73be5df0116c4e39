#pragma once
// The seam between the platform-neutral shell (manager, channel, gate, groups) and one backend
// (WebKitGTK or Win32 + WebView2). One backend is chosen by the build; shared code has no #ifdef.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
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

// What a backend needs to make one window with its web view.
struct WebviewSpec {
  const WindowDefinition* definition = nullptr;
  std::string start_url;                  // the address the web view loads first
  std::vector<std::string> page_scripts;  // added to every page, in this order
  std::string data_directory;             // absolute; browsing data persists here
  std::optional<Icon> icon;               // the window icon (copied by the backend)
};

// A native window with its one web view, as the shell's groups see it. Main thread only.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual const std::string& label() const = 0;          // the window's and its web view's label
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
  virtual Size inner_size() const = 0;   // physical pixels
  virtual Size outer_size() const = 0;
  virtual Point inner_position() const = 0;
  virtual Point outer_position() const = 0;
  virtual void toggle_maximize() = 0;
  virtual void toggle_devtools() = 0;
  virtual void close() = 0;                          // as the user's close request
  virtual void eval(std::string_view script) = 0;    // run script in the web view's page
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Made by the one backend the build links in.
  static std::unique_ptr<Backend> create(Manager& manager);

  virtual bool on_main_thread() const = 0;
  // Whether the web-view runtime is installed; asked once while the shell is built.
  virtual bool runtime_available() = 0;
  // Prepares and makes the window; an error here is an error of preparation. A web view that
  // cannot be made later (missing runtime included) destroys the half-made window and never calls
  // Manager::window_joined.
  virtual base::Result<void> create_window(const WebviewSpec& spec) = 0;
  // Runs the message loop until quit(); the manager calls Manager hooks from inside it.
  virtual void run() = 0;
  virtual void quit() = 0;
  virtual void post(std::function<void()> task) = 0;
};

}  // namespace shell::detail

// Manager entry points a backend calls (declared in shell/core/manager.h):
//   void Manager::window_joined(std::unique_ptr<NativeWindow>)
//   void Manager::window_destroyed(NativeWindow&)
//   void Manager::channel_message(NativeWindow&, std::string_view page_address, std::string_view message)
//   AssetResponse Manager::asset_request(std::string_view page_address_or_path)
// The channel's answers go back with NativeWindow::eval.
