#pragma once
// Win32 menus: a window's menu bar or a popup, built from a list of entries, with the keys of
// its items as an accelerator table. Menu ids are the menu's own (1 up); each maps back to the
// entry's command. The object owns the menu: a window that shows it must let go of it (SetMenu
// with none) before either goes.

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shell::win {

struct MenuEntry {
  enum class Kind { text, check, submenu, separator };
  Kind kind = Kind::text;
  std::wstring text;
  bool enabled = true;
  bool checked = false;
  std::wstring keys;      // shown after the text, e.g. "Ctrl+S"; empty for none
  WORD key = 0;           // virtual key the item answers to; 0: the keys are only shown
  BYTE modifiers = 0;     // FCONTROL, FSHIFT, FALT
  // 32-bit RGBA, straight alpha, rows top to bottom; none when empty.
  std::uint32_t icon_width = 0, icon_height = 0;
  std::vector<std::uint8_t> icon_rgba;
  std::vector<MenuEntry> items;  // a submenu's
  std::uint32_t command = 0;
};

class NativeMenu {
 public:
  // A menu bar, or a popup menu.
  static std::unique_ptr<NativeMenu> create(const std::vector<MenuEntry>& entries, bool bar);
  NativeMenu(const NativeMenu&) = delete;
  NativeMenu& operator=(const NativeMenu&) = delete;
  ~NativeMenu();

  HMENU handle() const { return menu_; }
  HACCEL accelerators() const { return accelerators_; }
  // The command of the entry behind a menu id.
  std::optional<std::uint32_t> command(UINT id) const;

 private:
  NativeMenu() = default;
  void fill(HMENU menu, const std::vector<MenuEntry>& entries);

  HMENU menu_ = nullptr;
  HACCEL accelerators_ = nullptr;
  std::vector<ACCEL> keys_;
  std::vector<HBITMAP> bitmaps_;
  std::map<UINT, std::uint32_t> commands_;
  UINT next_id_ = 1;
};

// The item text as a menu shows it: '&' kept as itself, the keys after a tab.
std::wstring item_text(const MenuEntry& entry);

// Shows the popup at a point on the screen and waits until it closes; the chosen entry's
// command, or none.
std::optional<std::uint32_t> track_popup(HWND owner, const NativeMenu& menu, POINT screen);

}  // namespace shell::win
