#pragma once
// Menus as a backend shows them: a snapshot of the menu group's items, and the key combinations
// that items show (and, for the items the page makes, answer to).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace shell::detail {

struct Accelerator {
  bool ctrl = false, shift = false, alt = false, super = false;
  // "A".."Z", "0".."9", "F1".."F24", or one of Enter, Escape, Space, Tab, Backspace, Delete,
  // Insert, Home, End, PageUp, PageDown, Up, Down, Left, Right, Plus, Minus, Comma, Period.
  std::string key;

  // The form items show: "Ctrl+Shift+S".
  std::string text() const;
  bool operator==(const Accelerator&) const = default;
};

// Parts joined by '+', any case: modifiers (Ctrl, Control, CmdOrCtrl, CommandOrControl, Shift,
// Alt, Option, Super, Cmd, Command, Meta) then one key. A key that types text (a letter, a digit,
// Space, Plus, Minus, Comma, Period) needs Ctrl, Alt or Super: the window would otherwise take
// the keystroke from the page. The error's text is the detail of an argument failure.
base::Result<Accelerator> parse_accelerator(std::string_view text);

// RGBA pixels, rows top to bottom, 4 bytes a pixel.
struct MenuIcon {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// The pixels scaled by area averaging to fit `max_side`, their shape kept; never scaled up.
// `rgba` holds width * height * 4 bytes.
MenuIcon fit_icon(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                  std::uint32_t max_side);

struct MenuItemSpec {
  enum class Kind { text, check, submenu, separator };
  Kind kind = Kind::text;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator;
  // Items that carry out one of the shell's own actions show their keys but do not take them:
  // the web view answers those keys itself.
  bool accelerator_shown_only = false;
  std::shared_ptr<const MenuIcon> icon;
  std::vector<MenuItemSpec> items;  // a submenu's
  // Reported back through Manager::menu_command when the item is chosen.
  std::uint32_t command = 0;
};

// A menu bar's or a popup's items, in order.
using MenuSpec = std::vector<MenuItemSpec>;

}  // namespace shell::detail
