/*
 * Builds Win32 menu bars and popups from trees of entries, and maps a chosen menu id back to its
 * entry's command. create makes the top handle, then fill walks the entries recursively. fill
 * gives each text or check item the next id from one counter, records the id's command and
 * collects an ACCEL for each enabled item that has a key. create then turns those keys into one
 * accelerator table. Icons become premultiplied DIB sections held in bitmaps_ until the destructor
 * deletes them along with the menu and the table; track_popup shows a popup modally and maps the
 * returned id through command().
 */
#include "menu.h"

#include <utility>

namespace shell::win {
namespace {

// A 32-bit top-down DIB with premultiplied alpha, which menus draw with its transparency.
HBITMAP menu_bitmap(std::uint32_t width, std::uint32_t height,
                    const std::vector<std::uint8_t>& rgba) {
  // Rejects an empty or mis-sized icon; a 16×16 icon needs exactly 1024 bytes. A null result means
  // the entry simply gets no bitmap.
  if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  // A negative height makes the DIB top-down, so source row 0 lands at the top and the bytes copy
  // straight across in order.
  info.bmiHeader.biHeight = -static_cast<LONG>(height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    // Writes in B,G,R,A order, scaling each colour by alpha/255 with integer division. For
    // example, red 200 at alpha 128 becomes 200*128/255 = 100.
    out[i + 0] = static_cast<std::uint8_t>(rgba[i + 2] * a / 255);
    out[i + 1] = static_cast<std::uint8_t>(rgba[i + 1] * a / 255);
    out[i + 2] = static_cast<std::uint8_t>(rgba[i + 0] * a / 255);
    out[i + 3] = static_cast<std::uint8_t>(a);
  }
  return bitmap;
}

}  // namespace

std::wstring item_text(const MenuEntry& entry) {
  std::wstring text;
  for (wchar_t c : entry.text) {
    if (c == L'&') text += L'&';  // "&&" shows one '&' instead of underlining the next letter
    if (c == L'\t') c = L' ';     // a tab would start the keys' column
    text += c;
  }
  if (!entry.keys.empty()) text += L'\t' + entry.keys;
  return text;
}

std::unique_ptr<NativeMenu> NativeMenu::create(const std::vector<MenuEntry>& entries, bool bar) {
  std::unique_ptr<NativeMenu> menu(new NativeMenu());
  menu->menu_ = bar ? CreateMenu() : CreatePopupMenu();
  // If the handle cannot be made, returns null without filling anything.
  if (!menu->menu_) return nullptr;
  menu->fill(menu->menu_, entries);
  // The table is built once, here, and only from a non-empty key list. With no keys, accelerators_
  // stays null.
  if (!menu->keys_.empty()) {
    menu->accelerators_ =
        CreateAcceleratorTableW(menu->keys_.data(), static_cast<int>(menu->keys_.size()));
  }
  return menu;
}

void NativeMenu::fill(HMENU menu, const std::vector<MenuEntry>& entries) {
  for (const MenuEntry& entry : entries) {
    if (entry.kind == MenuEntry::Kind::separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    std::wstring text = item_text(entry);
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
    info.fType = MFT_STRING;
    info.dwTypeData = text.data();
    info.fState = (entry.enabled ? MFS_ENABLED : MFS_DISABLED) |
                  (entry.checked ? MFS_CHECKED : MFS_UNCHECKED);
    if (entry.kind == MenuEntry::Kind::submenu) {
      HMENU submenu = CreatePopupMenu();
      fill(submenu, entry.items);
      info.fMask |= MIIM_SUBMENU;
      info.hSubMenu = submenu;
    } else {
      // One counter serves the whole tree, so items in submenus never share an id with other
      // items. Separators and submenu headers take no id.
      const UINT id = next_id_++;
      commands_[id] = entry.command;
      info.fMask |= MIIM_ID;
      info.wID = id;
      // Only enabled items that have a key join the table, and the table is fixed once create
      // builds it.
      if (entry.key != 0 && entry.enabled) {
        // The fVirt byte combines FVIRTKEY with the entry's FCONTROL/FSHIFT/FALT bits. The command
        // is the menu id, so a key press carries the same id as a click.
        keys_.push_back(ACCEL{static_cast<BYTE>(FVIRTKEY | entry.modifiers), entry.key,
                              static_cast<WORD>(id)});
      }
    }
    if (HBITMAP bitmap = menu_bitmap(entry.icon_width, entry.icon_height, entry.icon_rgba)) {
      bitmaps_.push_back(bitmap);
      info.fMask |= MIIM_BITMAP;
      info.hbmpItem = bitmap;
    }
    // Inserting by position at the current item count appends, which keeps the entries' order.
    InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &info);
  }
}

NativeMenu::~NativeMenu() {
  // Submenus go with their menu.
  if (menu_) DestroyMenu(menu_);
  if (accelerators_) DestroyAcceleratorTable(accelerators_);
  for (HBITMAP bitmap : bitmaps_) DeleteObject(bitmap);
}

std::optional<std::uint32_t> NativeMenu::command(UINT id) const {
  const auto it = commands_.find(id);
  if (it == commands_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint32_t> track_popup(HWND owner, const NativeMenu& menu, POINT screen) {
  // Without the foreground, the popup would not close when the user clicks elsewhere.
  SetForegroundWindow(owner);
  const UINT id = static_cast<UINT>(TrackPopupMenuEx(
      menu.handle(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, screen.x,
      screen.y, owner, nullptr));
  // Posts an empty message to the owner once the menu has closed, right after the modal tracking
  // returns.
  PostMessageW(owner, WM_NULL, 0, 0);
  // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND. A result of 0
  // means the menu was dismissed or failed, and ids start at 1, so 0 never names an item.
  if (id == 0) return std::nullopt;
  return menu.command(id);
}

}  // namespace shell::win
