#pragma once
// A top-level Win32 window for one web view: styles from the window's definition, inner sizes in
// logical pixels scaled by the monitor's DPI, the minimum and maximum inner size, the icon.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"
#include "menu.h"

namespace shell::win {

struct WindowOptions {
  std::wstring title;
  std::wstring class_name;           // empty: the shell's own class
  double width = 800, height = 600;  // inner, logical pixels
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;  // outer position, logical pixels
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool skip_taskbar = false;
  bool always_on_top = false;
  // 32-bit RGBA, straight alpha, rows top to bottom.
  std::uint32_t icon_width = 0, icon_height = 0;
  std::span<const std::uint8_t> icon_rgba;
};

struct WindowEvents {
  std::function<void(RECT client)> resized;  // client area, physical pixels
  std::function<void(bool visible)> shown;   // false when minimised, true when restored
  std::function<void()> moved;
  std::function<void()> focused;
  std::function<void()> destroyed;  // the window is going away (user's close, or destroy())
  std::function<void(UINT id)> menu_command;  // an item of the menu bar, by mouse or key
};

class Window {
 public:
  // Made hidden; show() presents it as the options say.
  static base::Result<std::unique_ptr<Window>> create(const WindowOptions& options,
                                                      WindowEvents events);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  // Destroys the window if it is still there, without the destroyed event.
  ~Window();

  void show();
  void destroy();  // with the destroyed event
  HWND hwnd() const { return hwnd_; }
  bool alive() const { return hwnd_ != nullptr; }

  std::wstring title() const;
  unsigned dpi() const;
  RECT client_rect() const;
  bool closable() const { return closable_; }
  // Whether the frame is drawn dark, following the system's setting for applications.
  bool dark_frame() const { return dark_frame_; }

  // The menu bar; none removes it. The client area shrinks or grows to match.
  void set_menu(std::unique_ptr<NativeMenu> menu);
  const NativeMenu* menu() const { return menu_.get(); }

 private:
  Window() = default;
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT msg, WPARAM wparam, LPARAM lparam);
  SIZE outer_for_inner(double width, double height, unsigned dpi) const;

  HWND hwnd_ = nullptr;
  HICON icon_ = nullptr;
  std::unique_ptr<NativeMenu> menu_;
  WindowOptions options_;
  WindowEvents events_;
  DWORD style_ = 0, ex_style_ = 0;
  bool closable_ = true;
  bool quiet_ = false;  // set while the destructor destroys the window
  bool minimized_ = false;
  bool dark_frame_ = false;
  void follow_system_theme();
};

// Creates an icon from 32-bit RGBA pixels (straight alpha, rows top to bottom); null on failure.
HICON make_icon(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

// Whether the system asks applications for their dark appearance.
bool system_prefers_dark();

// The window's DPI, or the system's when the per-window query is missing.
unsigned window_dpi(HWND hwnd);

}  // namespace shell::win
