// Win32 menus under Wine: a window's menu bar and a popup built from entries, shown, and chosen
// with the mouse and the keyboard as a user would; the keys of their items.

#include "menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "event_loop.h"
#include "run_until.h"
#include "window.h"

namespace shell::win {
namespace {

void press(WORD key) {
  INPUT input[2]{};
  input[0].type = input[1].type = INPUT_KEYBOARD;
  input[0].ki.wVk = input[1].ki.wVk = key;
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, input, sizeof(INPUT));
}

void click_at(POINT p) {
  SetCursorPos(p.x, p.y);
  INPUT input[2]{};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof(INPUT));
}

std::wstring menu_text(HMENU menu, UINT position) {
  wchar_t text[128] = {};
  GetMenuStringW(menu, position, text, 128, MF_BYPOSITION);
  return text;
}

MenuEntry item(std::wstring text, std::uint32_t command) {
  MenuEntry e;
  e.text = std::move(text);
  e.command = command;
  return e;
}

std::vector<MenuEntry> caja_menu() {
  MenuEntry cobrar = item(L"Cobrar", 7);
  cobrar.keys = L"Ctrl+K";
  cobrar.key = 'K';
  cobrar.modifiers = FCONTROL;
  MenuEntry ticket = item(L"Ticket & factura", 8);
  ticket.kind = MenuEntry::Kind::check;
  ticket.checked = true;
  MenuEntry shown = item(L"Copiar", 9);
  shown.keys = L"Ctrl+C";  // shown only: no key of its own
  MenuEntry off = item(L"Anular", 10);
  off.enabled = false;
  off.icon_width = off.icon_height = 2;
  off.icon_rgba.assign(2 * 2 * 4, 0x80);
  MenuEntry line;
  line.kind = MenuEntry::Kind::separator;
  MenuEntry caja = item(L"Caja", 0);
  caja.kind = MenuEntry::Kind::submenu;
  caja.items = {cobrar, line, ticket, shown, off};
  return {caja};
}

class MenuTest : public testing::Test {
 protected:
  void SetUp() override {
    auto made = EventLoop::create();
    ASSERT_TRUE(made.ok()) << made.error().message;
    loop_ = std::move(made).value();
    WindowOptions options;
    options.title = L"menu test";
    options.width = 600;
    options.height = 400;
    options.x = options.y = 40;
    WindowEvents events;
    events.menu_command = [this](UINT id) {
      if (auto command = window_->menu()->command(id)) chosen_.push_back(*command);
    };
    auto window = Window::create(options, std::move(events));
    ASSERT_TRUE(window.ok()) << window.error().message;
    window_ = std::move(window).value();
    window_->show();
  }

  std::unique_ptr<EventLoop> loop_;
  std::unique_ptr<Window> window_;
  std::vector<std::uint32_t> chosen_;
};

TEST_F(MenuTest, MenuBarShowsItsItemsAndTheirKeys) {
  const RECT before = window_->client_rect();
  window_->set_menu(NativeMenu::create(caja_menu(), true));
  HMENU bar = GetMenu(window_->hwnd());
  ASSERT_EQ(bar, window_->menu()->handle());
  // The menu bar takes its height from the client area.
  EXPECT_LT(window_->client_rect().bottom, before.bottom);

  ASSERT_EQ(GetMenuItemCount(bar), 1);
  EXPECT_EQ(menu_text(bar, 0), L"Caja");
  HMENU caja = GetSubMenu(bar, 0);
  ASSERT_NE(caja, nullptr);
  ASSERT_EQ(GetMenuItemCount(caja), 5);
  EXPECT_EQ(menu_text(caja, 0), L"Cobrar\tCtrl+K");
  EXPECT_EQ(GetMenuState(caja, 1, MF_BYPOSITION) & MF_SEPARATOR, UINT(MF_SEPARATOR));
  // '&' doubled shows itself instead of underlining the next letter.
  EXPECT_EQ(menu_text(caja, 2), L"Ticket && factura");
  EXPECT_EQ(GetMenuState(caja, 2, MF_BYPOSITION) & MF_CHECKED, UINT(MF_CHECKED));
  EXPECT_EQ(menu_text(caja, 3), L"Copiar\tCtrl+C");
  EXPECT_EQ(GetMenuState(caja, 4, MF_BYPOSITION) & MF_GRAYED, UINT(MF_GRAYED));
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_BITMAP;
  ASSERT_TRUE(GetMenuItemInfoW(caja, 4, TRUE, &info));
  EXPECT_NE(info.hbmpItem, nullptr);

  // Only keys of items that take them, and of enabled ones, are in the table.
  HACCEL table = window_->menu()->accelerators();
  ASSERT_NE(table, nullptr);
  ACCEL keys[4]{};
  ASSERT_EQ(CopyAcceleratorTableW(table, keys, 4), 1);
  EXPECT_EQ(keys[0].key, 'K');
  EXPECT_EQ(keys[0].fVirt, FVIRTKEY | FCONTROL);
  EXPECT_EQ(window_->menu()->command(keys[0].cmd), 7u);

  window_->set_menu(nullptr);
  EXPECT_EQ(GetMenu(window_->hwnd()), nullptr);
  EXPECT_EQ(window_->client_rect().bottom, before.bottom);
}

TEST_F(MenuTest, MenuBarItemChosenWithTheMouse) {
  window_->set_menu(NativeMenu::create(caja_menu(), true));
  HMENU bar = GetMenu(window_->hwnd());
  RECT caja{};
  ASSERT_TRUE(GetMenuItemRect(window_->hwnd(), bar, 0, &caja));
  SetForegroundWindow(window_->hwnd());
  click_at({(caja.left + caja.right) / 2, (caja.top + caja.bottom) / 2});
  // The submenu opens under the pointer; the first item is chosen from the keyboard.
  const UINT_PTR keys = SetTimer(nullptr, 0, 700, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    press(VK_DOWN);
    press(VK_RETURN);
  });
  EXPECT_TRUE(run_until(*loop_, [&] { return !chosen_.empty(); }));
  KillTimer(nullptr, keys);
  EXPECT_EQ(chosen_, std::vector<std::uint32_t>{7});
}

TEST_F(MenuTest, PopupReturnsTheChosenItem) {
  std::vector<MenuEntry> entries = {item(L"Reimprimir", 3), item(L"Abrir cajón", 4)};
  auto popup = NativeMenu::create(entries, false);
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(GetMenuItemCount(popup->handle()), 2);
  // The popup waits in a loop of its own: keys go in from a timer that runs inside it.
  const UINT_PTR keys = SetTimer(nullptr, 0, 700, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    press(VK_DOWN);
    press(VK_DOWN);
    press(VK_RETURN);
  });
  RECT r{};
  GetWindowRect(window_->hwnd(), &r);
  const auto command = track_popup(window_->hwnd(), *popup, POINT{r.left + 100, r.top + 100});
  KillTimer(nullptr, keys);
  EXPECT_EQ(command, std::optional<std::uint32_t>{4});

  // Closed without a choice.
  const UINT_PTR escape = SetTimer(nullptr, 0, 700, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    press(VK_ESCAPE);
  });
  EXPECT_EQ(track_popup(window_->hwnd(), *popup, POINT{r.left + 100, r.top + 100}), std::nullopt);
  KillTimer(nullptr, escape);
}

}  // namespace
}  // namespace shell::win
