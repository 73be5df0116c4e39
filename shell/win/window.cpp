/*
 * Creates a top-level Win32 window and turns logical sizes and positions into physical pixels
 * using the window's DPI. Window::create registers the class and builds the styles from the
 * options. It creates the window hidden at the system DPI, then resizes it and optionally centres
 * it at its own monitor's DPI, and applies the dark frame, the disabled Close item and the icon.
 * window_proc binds the Window object to the HWND on WM_NCCREATE and passes later messages to
 * handle, which enforces size limits, follows DPI and theme changes, and turns messages into
 * WindowEvents callbacks.
 */
#include "window.h"

#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "event_loop.h"

namespace shell::win {
namespace {

constexpr wchar_t default_class[] = L"ZentrovaWindow";

// Looks up an export of the already loaded user32 by name and casts it to F; the result is null
// when the module or the export is missing, so every caller checks it and has a fallback.
template <class F>
F user32_function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                : nullptr;
}

// Present from Windows 10 1607; looked up so that older systems still start.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// Reads the primary screen's horizontal DPI; it falls back to 96, the unscaled value, when no
// screen DC is available or the reading is not positive.
unsigned system_dpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

// Logical to physical pixels, rounded to nearest: 800 at 144 DPI gives 800 * 144 / 96 = 1200, and
// 100.5 at 96 DPI gives 101.
LONG scale(double logical, unsigned dpi) {
  return static_cast<LONG>(std::lround(logical * dpi / 96.0));
}

}  // namespace

unsigned window_dpi(HWND hwnd) {
  // The static means the lookup runs once per process; a zero answer from the per-window query
  // also falls back to the system DPI.
  static const auto get_dpi = user32_function<GetDpiForWindowFn>("GetDpiForWindow");
  if (get_dpi && hwnd) {
    if (const UINT dpi = get_dpi(hwnd)) return dpi;
  }
  return system_dpi();
}

HICON make_icon(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  // Rejects empty sizes, sizes over 4096 and buffers that are not exactly 4 bytes per pixel (16x16
  // needs 1024 bytes); the limit keeps width * height * 4 and the casts to LONG and int below in
  // range.
  if (width == 0 || height == 0 || width > 4096 || height > 4096 ||
      rgba.size() != std::size_t{width} * height * 4)
    return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(width);
  header.bV5Height = -static_cast<LONG>(height);  // top-down rows, as the pixels come
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00ff0000;
  header.bV5GreenMask = 0x0000ff00;
  header.bV5BlueMask = 0x000000ff;
  header.bV5AlphaMask = 0xff000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  // A 32-bit DIB section with explicit channel masks, so the pixels can be written straight
  // through bits; the screen DC only supplies the format and is released at once.
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                   &bits, nullptr, 0);
  if (screen) ReleaseDC(nullptr, screen);
  if (!color) return nullptr;
  // Icons take straight alpha; only the byte order changes (RGBA -> BGRA).
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    out[i + 0] = rgba[i + 2];
    out[i + 1] = rgba[i + 1];
    out[i + 2] = rgba[i + 0];
    out[i + 3] = rgba[i + 3];
  }
  // The mask is unused for 32-bit colour but must be there.
  const std::vector<std::uint8_t> zeros(((width + 15) / 16) * 2 * height, 0);
  HBITMAP mask =
      CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, zeros.data());
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  // CreateIconIndirect copies both bitmaps, so they are deleted here whatever the outcome; without
  // a mask no icon is made and null is returned.
  HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
  DeleteObject(color);
  if (mask) DeleteObject(mask);
  return icon;
}

base::Result<std::unique_ptr<Window>> Window::create(const WindowOptions& options,
                                                     WindowEvents events) {
  // The unique_ptr owns the object on every early return, and its pointer goes to CreateWindowExW
  // so window_proc can bind it during creation.
  std::unique_ptr<Window> window(new Window());
  window->options_ = options;
  window->events_ = std::move(events);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const wchar_t* class_name =
      options.class_name.empty() ? default_class : options.class_name.c_str();

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &Window::window_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = class_name;
  // A second window reuses the class registered by the first; only other registration failures
  // stop creation.
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return base::Error{"cannot register the window class"};

  // WS_CLIPCHILDREN keeps the window's own painting off its child windows.
  DWORD style = WS_CLIPCHILDREN;
  if (options.decorations) {
    style |= WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  } else {
    style |= WS_POPUP;
  }
  if (options.resizable) style |= WS_THICKFRAME;
  if (options.maximizable) style |= WS_MAXIMIZEBOX;
  if (options.minimizable) style |= WS_MINIMIZEBOX;
  // Tool windows stay off the taskbar; every other window is placed on it.
  DWORD ex_style = options.skip_taskbar ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
  if (options.always_on_top) ex_style |= WS_EX_TOPMOST;
  // Stored before any sizing, because outer_for_inner reads both styles to add the frame.
  window->style_ = style;
  window->ex_style_ = ex_style;
  window->closable_ = options.closable;

  // Sized for the system DPI first; corrected below once the window's monitor is known.
  const unsigned first_dpi = system_dpi();
  const SIZE first = window->outer_for_inner(options.width, options.height, first_dpi);
  // Positions are scaled like sizes; when none is given the system chooses the place.
  const int x = options.x ? scale(*options.x, first_dpi) : CW_USEDEFAULT;
  const int y = options.y ? scale(*options.y, first_dpi) : CW_USEDEFAULT;
  HWND hwnd = CreateWindowExW(ex_style, class_name, options.title.c_str(), style, x, y, first.cx,
                              first.cy, nullptr, nullptr, instance, window.get());
  if (!hwnd)
    return base::Error{"cannot create the window (error " + std::to_string(GetLastError()) + ")"};
  window->hwnd_ = hwnd;

  // Once the window exists, its monitor decides the DPI, and the outer size is recomputed with
  // that DPI: an 800x600 inner size at 120 DPI becomes 1000x750 plus the frame.
  const unsigned dpi = window_dpi(hwnd);
  const SIZE outer = window->outer_for_inner(options.width, options.height, dpi);
  RECT placed{};
  GetWindowRect(hwnd, &placed);
  int left = placed.left, top = placed.top;
  if (options.center) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
      const RECT& work = monitor.rcWork;
      // Centring uses the work area, which leaves out the taskbar; a 1016-wide window on a
      // 1920-wide area starting at 0 gets left = 452, and a window larger than the area gets a
      // negative offset.
      left = work.left + (work.right - work.left - outer.cx) / 2;
      top = work.top + (work.bottom - work.top - outer.cy) / 2;
    }
  }
  // Moves and resizes without changing z-order or activating; the window stays hidden until
  // show().
  SetWindowPos(hwnd, nullptr, left, top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);

  window->follow_system_theme();
  if (!options.closable) {
    // Only the system menu's Close item is greyed here; handle also refuses WM_CLOSE through
    // closable_.
    if (HMENU menu = GetSystemMenu(hwnd, FALSE))
      EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
  }
  if (!options.icon_rgba.empty()) {
    window->icon_ = make_icon(options.icon_width, options.icon_height, options.icon_rgba);
    if (window->icon_) {
      // One handle serves both icon sizes and stays in use by the window, so icon_ is only
      // destroyed in the destructor.
      SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window->icon_));
      SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window->icon_));
    }
  }
  return window;
}

bool system_prefers_dark() {
  // A missing or unreadable value leaves light at 1 and counts as light; only a stored 0 means
  // dark.
  DWORD light = 1, size = sizeof light;
  const LSTATUS read = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return read == ERROR_SUCCESS && light == 0;
}

// The documented attribute (DWMWA_USE_IMMERSIVE_DARK_MODE, Windows 10 20H1 and later); dwmapi is
// looked up rather than imported, as systems without it draw the frame light anyway.
void Window::follow_system_theme() {
  using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  // Loaded once per process and never freed; null when the library or the export is missing.
  static const auto set_attribute = [] {
    HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    return dwm ? reinterpret_cast<SetAttribute>(
                     reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")))
               : nullptr;
  }();
  constexpr DWORD use_immersive_dark_mode = 20;
  const BOOL dark = system_prefers_dark() ? TRUE : FALSE;
  const bool set = set_attribute &&
                   SUCCEEDED(set_attribute(hwnd_, use_immersive_dark_mode, &dark, sizeof dark));
  // dark_frame_ is true only when dark was wanted and the attribute call succeeded.
  dark_frame_ = dark && set;
}

Window::~Window() {
  if (hwnd_) {
    // With quiet_ set, WM_DESTROY skips the destroyed event, because the owner is already tearing
    // the object down.
    quiet_ = true;
    DestroyWindow(hwnd_);
  }
  if (icon_) DestroyIcon(icon_);
}

void Window::show() {
  // A window made with visible set to false stays hidden through show().
  if (!hwnd_ || !options_.visible) return;
  int command = options_.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  // Without focus, a normal window is shown without activation, and no foreground or focus call
  // follows.
  if (!options_.focus) command = options_.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNOACTIVATE;
  ShowWindow(hwnd_, command);
  UpdateWindow(hwnd_);
  if (options_.focus) {
    SetForegroundWindow(hwnd_);
    SetFocus(hwnd_);
  }
}

void Window::set_menu(std::unique_ptr<NativeMenu> menu) {
  if (hwnd_) {
    // The window only takes the handle; menu_ keeps the ownership. DrawMenuBar repaints the bar
    // after the change.
    SetMenu(hwnd_, menu ? menu->handle() : nullptr);
    DrawMenuBar(hwnd_);
  }
  // The previous menu, detached now, goes here.
  menu_ = std::move(menu);
}

void Window::destroy() {
  // Unlike the destructor, this leaves quiet_ false, so the destroyed event fires; hwnd_ is
  // cleared in WM_DESTROY, so a second call does nothing.
  if (hwnd_) DestroyWindow(hwnd_);
}

std::wstring Window::title() const {
  // Before creation or after destruction, the configured title stands in for the caption.
  if (!hwnd_) return options_.title;
  const int length = GetWindowTextLengthW(hwnd_);
  // One extra slot for the NUL that GetWindowTextW writes; the text is then trimmed to the
  // characters actually copied, and is empty on failure.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd_, text.data(), length + 1);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

unsigned Window::dpi() const { return window_dpi(hwnd_); }

RECT Window::client_rect() const {
  RECT rect{};
  if (hwnd_) GetClientRect(hwnd_, &rect);
  return rect;
}

SIZE Window::outer_for_inner(double width, double height, unsigned dpi) const {
  static const auto adjust = user32_function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  // Adds the frame for the stored styles (never a menu) to the scaled inner size, using the
  // DPI-aware adjustment where it exists and the system-DPI adjustment otherwise.
  RECT rect{0, 0, scale(width, dpi), scale(height, dpi)};
  if (!(adjust && adjust(&rect, style_, FALSE, ex_style_, dpi)))
    AdjustWindowRectEx(&rect, style_, FALSE, ex_style_);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

LRESULT CALLBACK Window::window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE carries the pointer given to CreateWindowExW; storing it in GWLP_USERDATA lets
  // later messages find the object, while earlier ones such as the first WM_GETMINMAXINFO get
  // default handling.
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Window*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wparam, lparam);
  return guarded(LRESULT{0}, [&] { return self->handle(msg, wparam, lparam); });
}

LRESULT Window::handle(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      const unsigned dpi = window_dpi(hwnd_);
      // Only limits that are set are written; the other axis keeps the system's value. A 400
      // minimum width at 144 DPI becomes 600 plus the frame.
      if (options_.min_width || options_.min_height) {
        const SIZE min =
            outer_for_inner(options_.min_width.value_or(0), options_.min_height.value_or(0), dpi);
        if (options_.min_width) info->ptMinTrackSize.x = min.cx;
        if (options_.min_height) info->ptMinTrackSize.y = min.cy;
      }
      if (options_.max_width || options_.max_height) {
        const SIZE max =
            outer_for_inner(options_.max_width.value_or(0), options_.max_height.value_or(0), dpi);
        if (options_.max_width) info->ptMaxTrackSize.x = max.cx;
        if (options_.max_height) info->ptMaxTrackSize.y = max.cy;
      }
      return 0;
    }
    case WM_DPICHANGED: {
      // The system suggests a rectangle that keeps the logical size on the new monitor.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      // shown(false) fires only on entering the minimised state and shown(true) only on leaving
      // it; resized is not sent for the minimised size.
      if (wparam == SIZE_MINIMIZED) {
        if (!minimized_ && events_.shown) events_.shown(false);
        minimized_ = true;
        return 0;
      }
      if (minimized_ && events_.shown) events_.shown(true);
      minimized_ = false;
      if (events_.resized) events_.resized(client_rect());
      return 0;
    case WM_SETTINGCHANGE:
      // The system's light or dark setting for applications changed.
      if (lparam && std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) ==
                        L"ImmersiveColorSet")
        follow_system_theme();
      break;
    case WM_MOVE:
    // Both a finished move and each step of a drag report moved, and default handling still runs.
    case WM_MOVING:
      if (events_.moved) events_.moved();
      break;
    case WM_SETFOCUS:
      if (events_.focused) events_.focused();
      return 0;
    case WM_CLOSE:
      // Refusing here blocks Alt+F4 and the caption's close button alike; a closable window falls
      // through to DefWindowProcW, which destroys it.
      if (!closable_) return 0;
      break;
    case WM_COMMAND:
      // Menu items (0) and accelerators (1) carry no control window.
      if (lparam == 0 && HIWORD(wparam) <= 1 && events_.menu_command) {
        events_.menu_command(LOWORD(wparam));
        return 0;
      }
      break;
    case WM_DESTROY: {
      // The menu is ours to destroy, not the window's.
      if (menu_) SetMenu(hwnd_, nullptr);
      // The handler may delete this object: nothing of it is touched afterwards.
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      // From here alive() is false, and destroy() and the destructor no longer touch the window.
      hwnd_ = nullptr;
      if (!quiet_) {
        // Moved into a local first, so the handler runs at most once and can delete this Window
        // safely.
        auto destroyed = std::move(events_.destroyed);
        if (destroyed) destroyed();
      }
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wparam, lparam);
}

}  // namespace shell::win
