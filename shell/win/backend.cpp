// The Win32 + WebView2 backend: the shell's windows as Win32 windows, each with one WebView2 web
// view, and the main thread's message loop.

#include "core/backend.h"

#include <windows.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "com.h"
#include "core/origin.h"
#include "event_loop.h"
#include "menu.h"
#include "runtime/runtime.h"
#include "system.h"
#include "webview_host.h"
#include "window.h"

namespace shell::detail {
namespace {

using win::EventLoop;
using win::WebviewHost;
using win::Window;

// What the resource filter intercepts, and so the only addresses answered from the assets.
std::vector<AssetOrigin> intercepted_origins() {
  // Both schemes on the same local host, http first; each call builds a fresh vector, and
  // local_path, asset_origins and the web view's intercept list all read it.
  return {{"http", std::string(local_host)}, {"https", std::string(local_host)}};
}

// The request's path (query and fragment cut off) when the address is on the own local origin.
std::optional<std::string> local_path(std::string_view uri) {
  for (const AssetOrigin& origin : intercepted_origins()) {
    const std::string prefix = origin.scheme + "://" + origin.host + "/";
    // substr clamps its count, so an address shorter than the prefix simply fails the comparison.
    if (uri.substr(0, prefix.size()) != prefix) continue;
    std::string_view path = uri.substr(prefix.size() - 1);
    // With no '?' or '#' find_first_of gives npos and the whole rest of the path is kept.
    path = path.substr(0, path.find_first_of("?#"));
    return std::string(path);
  }
  // Any other host or scheme gives nothing, and the resource handler then sends its default answer
  // without reading the assets.
  return std::nullopt;
}

WORD virtual_key(const std::string& key) {
  if (key.size() == 1) return static_cast<WORD>(key[0]);  // 'A'..'Z', '0'..'9' are their own codes
  // The number after 'F' is read by stoi, so "F12" gives VK_F1 + 12 - 1, which is VK_F12.
  if (key.size() >= 2 && key[0] == 'F' && key[1] >= '1' && key[1] <= '9')
    return static_cast<WORD>(VK_F1 + std::stoi(key.substr(1)) - 1);
  static const std::pair<const char*, WORD> keys[] = {
      {"Enter", VK_RETURN},     {"Escape", VK_ESCAPE},      {"Space", VK_SPACE},
      {"Tab", VK_TAB},          {"Backspace", VK_BACK},     {"Delete", VK_DELETE},
      {"Insert", VK_INSERT},    {"Home", VK_HOME},          {"End", VK_END},
      {"PageUp", VK_PRIOR},     {"PageDown", VK_NEXT},      {"Up", VK_UP},
      {"Down", VK_DOWN},        {"Left", VK_LEFT},          {"Right", VK_RIGHT},
      {"Plus", VK_OEM_PLUS},    {"Minus", VK_OEM_MINUS},    {"Comma", VK_OEM_COMMA},
      {"Period", VK_OEM_PERIOD},
  };
  for (const auto& [name, code] : keys) {
    if (key == name) return code;
  }
  // Names that are not in the table give 0.
  return 0;
}

// Fills monitor and work-area rectangles in screen pixels, plus a scale factor taken from the
// monitor's DPI.
MonitorInfo monitor_info(HMONITOR monitor) {
  MonitorInfo info;
  MONITORINFOEXW details{};
  details.cbSize = sizeof details;
  // If the query fails, the default MonitorInfo is returned as it stands.
  if (!GetMonitorInfoW(monitor, &details)) return info;
  info.name = win::narrow(details.szDevice);
  const RECT& r = details.rcMonitor;
  const RECT& w = details.rcWork;
  info.position = {static_cast<double>(r.left), static_cast<double>(r.top)};
  // Sizes come from the rectangle edges: left 0 and right 1920 give a width of 1920.
  info.size = {static_cast<double>(r.right - r.left), static_cast<double>(r.bottom - r.top)};
  info.work_position = {static_cast<double>(w.left), static_cast<double>(w.top)};
  info.work_size = {static_cast<double>(w.right - w.left), static_cast<double>(w.bottom - w.top)};
  // The per-monitor query is in shcore.dll from Windows 8.1 on.
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  // Runs once, on the first call; the library stays loaded, and the pointer is null when the DLL
  // or the function is missing.
  static const auto get_dpi = [] {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  UINT dpi_x = 96, dpi_y = 96;
  // Type 0 asks for the effective DPI; when the function is missing or fails, the x DPI comes from
  // win::window_dpi(nullptr) instead.
  if (!(get_dpi && SUCCEEDED(get_dpi(monitor, 0, &dpi_x, &dpi_y))))
    dpi_x = win::window_dpi(nullptr);
  // Only the x DPI counts: 144 gives a factor of 1.5.
  info.scale_factor = dpi_x / 96.0;
  return info;
}

// Menu items as the Win32 layer takes them.
win::MenuEntry menu_entry(const MenuItemSpec& spec) {
  win::MenuEntry entry;
  using Kind = MenuItemSpec::Kind;
  using EntryKind = win::MenuEntry::Kind;
  // Any kind other than check, submenu or separator becomes a plain text entry.
  entry.kind = spec.kind == Kind::check       ? EntryKind::check
               : spec.kind == Kind::submenu   ? EntryKind::submenu
               : spec.kind == Kind::separator ? EntryKind::separator
                                              : EntryKind::text;
  entry.text = win::wide(spec.text);
  entry.enabled = spec.enabled;
  entry.checked = spec.checked;
  entry.command = spec.command;
  if (const auto& a = spec.accelerator) {
    std::string keys = a->text();
    // Only the shown text changes here: the first "Super" in it becomes "Win".
    if (a->super) keys.replace(keys.find("Super"), 5, "Win");
    entry.keys = win::wide(keys);
    // The Windows key has no place in an accelerator table: such keys are only shown.
    if (!spec.accelerator_shown_only && !a->super) {
      entry.key = virtual_key(a->key);
      // Modifiers go in the accelerator-table flag form, so Ctrl+Shift gives FCONTROL | FSHIFT.
      entry.modifiers = static_cast<BYTE>((a->ctrl ? FCONTROL : 0) | (a->shift ? FSHIFT : 0) |
                                          (a->alt ? FALT : 0));
    }
  }
  if (spec.icon) {
    // The icon is fitted to the system's small-icon side, or to 16 pixels when that metric is not
    // positive.
    const int side = GetSystemMetrics(SM_CXSMICON);
    MenuIcon small = fit_icon(spec.icon->rgba.data(), spec.icon->width, spec.icon->height,
                              side > 0 ? static_cast<std::uint32_t>(side) : 16);
    entry.icon_width = small.width;
    entry.icon_height = small.height;
    entry.icon_rgba = std::move(small.rgba);
  }
  // Submenus are converted by recursion, so nested menus keep their depth.
  for (const MenuItemSpec& item : spec.items) entry.items.push_back(menu_entry(item));
  return entry;
}

std::vector<win::MenuEntry> menu_entries(const MenuSpec& menu) {
  std::vector<win::MenuEntry> entries;
  for (const MenuItemSpec& item : menu) entries.push_back(menu_entry(item));
  return entries;
}

// A shell window: window_ is the Win32 window and host_ its web view, and both stay null until
// create_window sets them. Most queries check hwnd() and answer false or zero when there is no
// window.
class WinWindow final : public NativeWindow {
 public:
  WinWindow(BackendHost& shell, EventLoop& loop, std::string label, bool devtools)
      : label_(std::move(label)), devtools_(devtools), shell_(shell), loop_(loop) {}

  const std::string& label() const override { return label_; }
  std::string title() const override { return win::narrow(window_->title()); }
  bool is_maximized() const override { return hwnd() && IsZoomed(hwnd()); }
  bool is_minimized() const override { return hwnd() && IsIconic(hwnd()); }
  bool is_fullscreen() const override { return false; }  // never made full screen
  bool is_focused() const override { return hwnd() && GetForegroundWindow() == hwnd(); }
  // WS_CAPTION is two style bits, so both must be set for the window to count as decorated.
  bool is_decorated() const override { return (style() & WS_CAPTION) == WS_CAPTION; }
  bool is_resizable() const override { return (style() & WS_THICKFRAME) != 0; }
  bool is_maximizable() const override { return (style() & WS_MAXIMIZEBOX) != 0; }
  bool is_minimizable() const override { return (style() & WS_MINIMIZEBOX) != 0; }
  bool is_closable() const override { return window_->closable(); }
  bool is_visible() const override { return hwnd() && IsWindowVisible(hwnd()); }
  bool is_enabled() const override { return hwnd() && IsWindowEnabled(hwnd()); }
  bool is_always_on_top() const override {
    return hwnd() && (GetWindowLongPtrW(hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  }
  // A DPI of 120 gives 1.25.
  double scale_factor() const override { return window_->dpi() / 96.0; }
  Size inner_size() const override {
    const RECT r = window_->client_rect();
    return {static_cast<double>(r.right - r.left), static_cast<double>(r.bottom - r.top)};
  }
  Size outer_size() const override {
    RECT r{};
    // When there is no window, the rectangle stays zero, so the size is 0 by 0 (and the outer
    // position is 0, 0).
    if (hwnd()) GetWindowRect(hwnd(), &r);
    return {static_cast<double>(r.right - r.left), static_cast<double>(r.bottom - r.top)};
  }
  Point inner_position() const override {
    POINT p{0, 0};
    // Mapping the client origin to the screen gives the inner position.
    if (hwnd()) ClientToScreen(hwnd(), &p);
    return {static_cast<double>(p.x), static_cast<double>(p.y)};
  }
  Point outer_position() const override {
    RECT r{};
    if (hwnd()) GetWindowRect(hwnd(), &r);
    return {static_cast<double>(r.left), static_cast<double>(r.top)};
  }
  void toggle_maximize() override {
    if (hwnd()) ShowWindow(hwnd(), IsZoomed(hwnd()) ? SW_RESTORE : SW_MAXIMIZE);
  }
  // The runtime's interface opens the developer tools but has no call to close them.
  void toggle_devtools() override {
    // Does nothing unless the spec enabled developer tools and the web view host exists.
    if (host_ && devtools_) host_->open_devtools();
  }
  void close() override {
    // Posted, not sent: the window goes through its usual close handling later, and close returns
    // before anything is destroyed.
    if (hwnd()) PostMessageW(hwnd(), WM_CLOSE, 0, 0);
  }
  void eval(std::string_view script) override {
    if (host_) host_->eval(script);
  }
  std::string theme() const override;
  void set_menu(const MenuSpec* menu) override {
    if (!window_) return;
    // A null menu takes the menu bar away.
    window_->set_menu(menu ? win::NativeMenu::create(menu_entries(*menu), true) : nullptr);
  }
  void popup_menu(const MenuSpec& menu, std::optional<Point> position) override;
  std::optional<MonitorInfo> current_monitor() const override {
    if (!hwnd()) return std::nullopt;
    return monitor_info(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTONEAREST));
  }

  HWND hwnd() const { return window_ ? window_->hwnd() : nullptr; }
  LONG_PTR style() const { return hwnd() ? GetWindowLongPtrW(hwnd(), GWL_STYLE) : 0; }

  const std::string label_;
  const bool devtools_;
  BackendHost& shell_;
  EventLoop& loop_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<WebviewHost> host_;
  // Only one of joined_ and abandoned_ can ever become true, because web_view_ready and abandon
  // both return early once either is set.
  bool joined_ = false;
  bool abandoned_ = false;  // reported once, from a task; never joins
};

void WinWindow::popup_menu(const MenuSpec& menu, std::optional<Point> position) {
  if (!hwnd()) return;
  std::shared_ptr<win::NativeMenu> native = win::NativeMenu::create(menu_entries(menu), false);
  if (!native) return;
  POINT at{0, 0};
  if (position) {
    // The web view fills the client area, below the menu bar.
    const double scale = scale_factor();
    // Page coordinates are scaled to physical pixels and then mapped from client to screen: (10,
    // 20) at a factor of 1.5 becomes client (15, 30).
    at = {static_cast<LONG>(std::lround(position->x * scale)),
          static_cast<LONG>(std::lround(position->y * scale))};
    ClientToScreen(hwnd(), &at);
  } else {
    GetCursorPos(&at);
  }
  // The popup waits in a loop of its own: from a task, so that the page's call has its answer
  // and no handler of the web view is left waiting.
  loop_.post([&shell = shell_, label = label_, native, at] {
    auto* window = dynamic_cast<WinWindow*>(shell.find_window(label));
    if (window == nullptr || !window->hwnd()) return;
    const auto command = win::track_popup(window->hwnd(), *native, at);
    // The window may have gone while the popup was open.
    window = dynamic_cast<WinWindow*>(shell.find_window(label));
    if (command && window != nullptr) shell.menu_command(*window, *command);
  });
}

// Follows the system's preference, not the window's own theme setting.
std::string WinWindow::theme() const { return win::system_prefers_dark() ? "dark" : "light"; }

// The Backend on Win32. init must succeed before run, quit, post or create_window, since these use
// loop_ without a check.
class WinBackend final : public Backend {
 public:
  explicit WinBackend(BackendHost& host) : host_(host) {}

  base::Result<void> init() override {
    auto loop = EventLoop::create();
    if (!loop.ok()) return loop.error();
    loop_ = std::move(loop).value();
    // Every message passes through translate_accelerator first, so menu-bar shortcuts work while
    // the web view has focus.
    loop_->set_message_hook([this](MSG& msg) { return translate_accelerator(msg); });
    return {};
  }
  bool on_main_thread() const override { return runtime::is_main_thread(); }
  bool runtime_available() override { return win::webview_runtime_found(); }
  std::vector<AssetOrigin> asset_origins() const override { return intercepted_origins(); }
  base::Result<void> create_window(const WebviewSpec& spec) override;
  void run() override { loop_->run(); }
  void quit() override { loop_->quit(); }
  void post(std::function<void()> task) override { loop_->post(std::move(task)); }

  base::Result<DecodedImage> decode_image(ImageFormat format,
                                          std::span<const std::uint8_t> encoded) const override {
    return decode_platform_image(format, encoded);
  }

  std::vector<MonitorInfo> monitors() const override {
    std::vector<MonitorInfo> all;
    // The lambda has no captures, so it turns into the plain callback; the vector's address comes
    // back in through LPARAM, and returning TRUE keeps the enumeration going.
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM out) -> BOOL {
          reinterpret_cast<std::vector<MonitorInfo>*>(out)->push_back(monitor_info(monitor));
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
  }
  std::optional<MonitorInfo> primary_monitor() const override {
    // The point (0, 0) lies on the primary monitor, and MONITOR_DEFAULTTOPRIMARY falls back to it
    // in any case.
    return monitor_info(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
  }
  Point cursor_position() const override {
    POINT p{0, 0};
    GetCursorPos(&p);
    return {static_cast<double>(p.x), static_cast<double>(p.y)};
  }

 private:
  // Keys of a window's menu bar, offered before the window sees them.
  bool translate_accelerator(MSG& msg) {
    for (NativeWindow* joined : host_.windows()) {
      auto* window = static_cast<WinWindow*>(joined);
      const win::NativeMenu* menu = window->window_ ? window->window_->menu() : nullptr;
      if (menu == nullptr || menu->accelerators() == nullptr) continue;
      const HWND hwnd = window->hwnd();
      // A message for the window itself or any of its children (such as the web view's) is tried
      // against that window's accelerator table; the result is true only when it was translated.
      if (msg.hwnd == hwnd || IsChild(hwnd, msg.hwnd))
        return TranslateAcceleratorW(hwnd, menu->accelerators(), &msg) != 0;
    }
    return false;
  }

  // A window that will never join is reported from a task of its own, so that the set-up that
  // asked for it has finished first and nothing is destroyed inside the callback that told of
  // the failure. Until that task runs the shell keeps the window.
  void abandon(WinWindow& window,
               BackendHost::NeverJoined why = BackendHost::NeverJoined::failed);
  void web_view_ready(WinWindow& window);
  void window_gone(WinWindow& window);

  BackendHost& host_;
  std::unique_ptr<EventLoop> loop_;
};

win::WindowOptions window_options(const WindowDefinition& d, const std::optional<Icon>& icon) {
  // Copies the definition field by field; x and y are passed on even when center is set.
  win::WindowOptions o;
  o.title = win::wide(d.title);
  if (d.window_classname) o.class_name = win::wide(*d.window_classname);
  o.width = d.width;
  o.height = d.height;
  o.min_width = d.min_width;
  o.min_height = d.min_height;
  o.max_width = d.max_width;
  o.max_height = d.max_height;
  o.x = d.x;
  o.y = d.y;
  o.center = d.center;
  o.resizable = d.resizable;
  o.maximizable = d.maximizable;
  o.minimizable = d.minimizable;
  o.closable = d.closable;
  o.decorations = d.decorations;
  o.maximized = d.maximized;
  o.visible = d.visible;
  o.focus = d.focus;
  o.skip_taskbar = d.skip_taskbar;
  o.always_on_top = d.always_on_top;
  if (icon) {
    o.icon_width = icon->width;
    o.icon_height = icon->height;
    o.icon_rgba = icon->rgba;
  }
  return o;
}

base::Result<void> WinBackend::create_window(const WebviewSpec& spec) {
  // Fails before anything is registered; every later failure is reported through abandon and still
  // returns success.
  if (spec.definition == nullptr) return base::Error{"window " + spec.label + " has no definition"};
  const WindowDefinition& d = *spec.definition;
  auto owned = std::make_unique<WinWindow>(host_, *loop_, spec.label, spec.devtools);
  WinWindow& window = *owned;
  // The window is handed to the shell before the native window exists, so a failure further on has
  // a registered window to report.
  host_.window_created(std::move(owned));

  win::WindowEvents events;
  // The handlers keep the window by reference; they rely on the shell keeping it until
  // window_destroyed or window_abandoned.
  events.resized = [&window](RECT client) {
    if (window.host_) window.host_->resize(client);
  };
  events.shown = [&window](bool visible) {
    if (window.host_) window.host_->set_visible(visible);
  };
  events.moved = [&window] {
    if (window.host_) window.host_->parent_moved();
  };
  events.focused = [&window] {
    if (window.host_) window.host_->focus();
  };
  events.destroyed = [this, &window] { window_gone(window); };
  events.menu_command = [this, &window](UINT menu_id) {
    const win::NativeMenu* menu = window.window_ ? window.window_->menu() : nullptr;
    const auto command = menu ? menu->command(menu_id) : std::nullopt;
    // Menu commands that come before the window has joined are dropped.
    if (command && window.joined_) host_.menu_command(window, *command);
  };
  auto native = Window::create(window_options(d, spec.icon), std::move(events));
  if (!native.ok()) {
    abandon(window);
    return {};
  }
  window.window_ = std::move(native).value();

  if (!host_.runtime_available()) {
    // The dialog instead of the web view; the half-made window never shows.
    win::show_missing_runtime_dialog();
    window.window_.reset();
    abandon(window);
    return {};
  }

  // Shown before the web view is made; the web view is then created on this window's handle.
  window.window_->show();
  win::WebviewOptions options;
  options.data_folder = win::wide(spec.data_directory);
  options.start_url = win::wide(spec.start_url);
  for (const std::string& script : spec.page_scripts)
    options.page_scripts.push_back(win::wide(script));
  for (const AssetOrigin& origin : intercepted_origins())
    options.intercepted.push_back(win::wide(asset_url(origin, "*")));
  options.scripts_enabled = !d.javascript_disabled;
  options.zoom_control = d.zoom_hotkeys_enabled;
  options.devtools = spec.devtools;
  options.focus = d.focus;

  win::WebviewEvents web;
  web.ready = [this, &window] { web_view_ready(window); };
  web.failed = [this, &window](std::string) { abandon(window); };
  web.message = [this, &window](std::string source, std::string text) {
    // Page messages that come before the window has joined are dropped.
    if (window.joined_) host_.channel_message(window, source, text);
  };
  web.resource = [this](std::string uri) {
    win::ResourceAnswer answer;
    // Only the own local origin is answered from the assets.
    if (const auto path = local_path(uri)) {
      // The path has had its query and fragment cut off, so "/index.html?x=1" is looked up as
      // "/index.html".
      AssetResponse asset = host_.asset_request(*path);
      answer.status = asset.status;
      answer.mime_type = std::move(asset.mime_type);
      answer.body = std::move(asset.body);
    }
    return answer;
  };
  window.host_ =
      std::make_unique<WebviewHost>(window.window_->hwnd(), std::move(options), std::move(web));
  // Creation is asynchronous: later on, either ready leads to web_view_ready or failed leads to
  // abandon.
  window.host_->start();
  return {};
}

void WinBackend::web_view_ready(WinWindow& window) {
  // Only the first report counts; a ready that comes after abandonment is ignored.
  if (window.joined_ || window.abandoned_) return;
  window.joined_ = true;
  host_.window_joined(window);
}

void WinBackend::abandon(WinWindow& window, BackendHost::NeverJoined why) {
  // A window that has joined is never abandoned, and a second abandonment is ignored.
  if (window.joined_ || window.abandoned_) return;
  window.abandoned_ = true;
  // The shell lets go of the window (web view first, then the window) inside the report.
  loop_->post([this, &window, why] { host_.window_abandoned(window, why); });
}

void WinBackend::window_gone(WinWindow& window) {
  if (!window.joined_) {
    // Closed by the user before its web view came: it never joins.
    abandon(window, BackendHost::NeverJoined::closed_by_user);
    return;
  }
  // The web view host goes first, while its parent window still exists, before the shell is told.
  window.host_.reset();
  // Last: the shell lets go of the window, which deletes it.
  host_.window_destroyed(window);
}

}  // namespace

// The only Backend on this platform; it does nothing until init is called.
std::unique_ptr<Backend> Backend::create(BackendHost& host) {
  return std::make_unique<WinBackend>(host);
}

}  // namespace shell::detail
