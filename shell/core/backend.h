#pragma once
// The seam between the platform-neutral shell (manager, channel, gate, groups) and one backend
// (WebKitGTK or Win32 + WebView2). One backend is chosen by the build; shared code has no #ifdef.
// The backend reports to the shell through BackendHost; the shell drives the backend through
// Backend and each window through NativeWindow.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/image.h"
#include "core/menu_spec.h"
#include "core/origin.h"
#include "shell/assets.h"
#include "shell/context.h"

namespace shell::detail {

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

// A way back to the page that is the channel message itself: the call's outcome goes to the
// posting document as the message's answer, with no script to build and run. Main thread only.
class CallAnswer {
 public:
  virtual ~CallAnswer() = default;
  // Runs the page's callback `id` with the JSON value, once; later calls do nothing.
  virtual void settle(std::uint32_t id, std::string_view json_value) = 0;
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
  // While BackendHost::channel_message runs: the message's own way back, if the web view has one;
  // null when answers go as scripts through eval.
  virtual std::shared_ptr<CallAnswer> take_call_answer() { return nullptr; }

  // "light" or "dark".
  virtual std::string theme() const { return "light"; }
  virtual std::optional<MonitorInfo> current_monitor() const { return std::nullopt; }

  // The window's menu bar; null removes it. The backend builds its own native menu from the
  // snapshot and reports a chosen item through BackendHost::menu_command.
  virtual void set_menu(const MenuSpec* menu) { (void)menu; }
  // Shows `menu` as a popup at `position` (logical pixels from the web view's top-left corner),
  // else at the cursor.
  virtual void popup_menu(const MenuSpec& menu, std::optional<Point> position) {
    (void)menu;
    (void)position;
  }
  // One of the page's editing commands: "undo", "redo", "cut", "copy", "paste", "selectAll".
  virtual void editing_command(std::string_view command) {
    eval("document.execCommand(\"" + std::string(command) + "\")");
  }
};

// What a backend reports to the shell. Main thread only. No call throws: a fatal error raised
// inside one is kept by the shell, which asks the backend to quit() and carries the error out of
// its run once the loop has returned.
class BackendHost {
 public:
  // Why a window asked for will never join. Only a failure makes a process left without any
  // window end as failed; the user's own close does not.
  enum class NeverJoined { failed, closed_by_user };

  // Whether the web-view runtime was found while the shell was built.
  virtual bool runtime_available() const = 0;
  // The joined windows, and the one labelled `label` if it is still there (how a task posted for
  // a window finds it again).
  virtual std::vector<NativeWindow*> windows() const = 0;
  virtual NativeWindow* find_window(std::string_view label) const = 0;
  // The backend made the window asked for; the shell owns it from here. Until it joins, its
  // pages are not answered and the groups do not see it.
  virtual void window_created(std::unique_ptr<NativeWindow> window) = 0;
  // The window's web view is ready: from here its pages are answered and it counts as a window of
  // the process.
  virtual void window_joined(NativeWindow& window) = 0;
  // A window created will never join: its web view could not be made, or the user closed it before
  // the web view came. The shell lets go of it (and so deletes it) before returning.
  virtual void window_abandoned(NativeWindow& window, NeverJoined why = NeverJoined::failed) = 0;
  // A window is going away; the shell lets go of it (and so deletes it) before returning. One that
  // had not joined yet counts as closed by the user.
  virtual void window_destroyed(NativeWindow& window) = 0;
  // A message a page posted on the command channel; `page_address` is the address of the document
  // that posted it. The answers go back through NativeWindow::eval.
  virtual void channel_message(NativeWindow& window, std::string_view page_address,
                               std::string_view message) = 0;
  // An item of the window's menu bar or of a popup shown in it was chosen.
  virtual void menu_command(NativeWindow& window, std::uint32_t command) = 0;
  // `path` is the request's path on the own local origin (shell/assets.h).
  virtual AssetResponse asset_request(std::string_view path) = 0;
  // Delivers an event the window raised itself (a file dragged over it, ...) to the pages'
  // listeners: all of them, or those of web views labelled `target`. `payload_json` is JSON text.
  virtual void emit(std::string_view event, std::string_view payload_json,
                    std::optional<std::string_view> target = std::nullopt) = 0;

 protected:
  ~BackendHost() = default;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Made by the one backend the build links in.
  static std::unique_ptr<Backend> create(BackendHost& host);

  // Creates the event loop's own resources on the calling (main) thread.
  virtual base::Result<void> init() { return {}; }
  virtual bool on_main_thread() const = 0;
  // Whether the web-view runtime is installed; asked once while the shell is built.
  virtual bool runtime_available() = 0;
  // Exactly the origins whose requests the backend answers from the embedded assets; the first
  // is where the shell's own pages are loaded. Only pages there count as the own local origin.
  virtual std::vector<AssetOrigin> asset_origins() const = 0;
  // Prepares and makes the window and hands it over with BackendHost::window_created; an error
  // here is an error of preparation, and then nothing was handed over. A window whose web view
  // cannot be made later (missing runtime included) is reported with window_abandoned instead of
  // window_joined.
  virtual base::Result<void> create_window(const WebviewSpec& spec) = 0;
  // Runs the message loop until quit(); the BackendHost calls come from inside it.
  virtual void run() = 0;
  virtual void quit() = 0;
  virtual void post(std::function<void()> task) = 0;

  // The platform's image decoder (core/image.h); a backend without one decodes nothing.
  virtual base::Result<DecodedImage> decode_image(ImageFormat,
                                                  std::span<const std::uint8_t>) const {
    return base::Error{"this shell decodes no images"};
  }

  virtual std::vector<MonitorInfo> monitors() const { return {}; }
  virtual std::optional<MonitorInfo> primary_monitor() const { return std::nullopt; }
  virtual Point cursor_position() const { return {0, 0}; }
};

}  // namespace shell::detail
