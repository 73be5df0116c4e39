/*
 * Checks parse_accelerator and fit_icon against tables of cases. Accelerator text must either
 * reduce to one canonical form, with aliases mapped and modifiers put in Ctrl, Alt, Shift, Super
 * order, or fail with a message naming the reason. Icons are shrunk by averaging areas, keeping
 * their shape, and clear pixels add no colour.
 */
#include "core/menu_spec.h"

#include <gtest/gtest.h>

namespace shell::detail {
namespace {

TEST(Accelerator, ParsesToOneForm) {
  // Each pair is an input and its expected canonical text. Spaces around parts are dropped and
  // case is ignored, so "commandorcontrol+q" gives "Ctrl+Q" and "esc" gives "Escape".
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+Shift+S", "Ctrl+Shift+S"},
      {"commandorcontrol+q", "Ctrl+Q"},
      {" Alt + F4 ", "Alt+F4"},
      {"Shift+Alt+Control+Super+Delete", "Ctrl+Alt+Shift+Super+Delete"},
      {"F24", "F24"},
      {"Escape", "Escape"},
      {"esc", "Escape"},
      {"Ctrl+-", "Ctrl+Minus"},
      {"Ctrl+Plus", "Ctrl+Plus"},
      {"Option+Return", "Alt+Enter"},
      {"Cmd+1", "Super+1"},
      {"Shift+PageDown", "Shift+PageDown"},
  };
  for (const auto& [text, form] : cases) {
    auto parsed = parse_accelerator(text);
    // ASSERT stops this case on failure, so the dereference on the next line only runs when parsed
    // holds a value.
    ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error().message;
    EXPECT_EQ(parsed->text(), form) << text;
  }
}

TEST(Accelerator, RefusesWithTheReason) {
  // Each pair is an input and a fragment the error message must contain, matched with find so the
  // surrounding wording may change.
  const std::pair<const char*, const char*> cases[] = {
      {"", "needs a key"},
      {"   ", "needs a key"},
      {"Ctrl+", "has an empty part"},
      {"Ctrl++", "has an empty part"},
      {"Ctrl", "`Ctrl` is not a key"},
      {"Ctrl+Ctrl+S", "names a modifier twice"},
      {"Hyper+S", "`Hyper` is not a modifier"},
      {"Ctrl+F0", "`F0` is not a key"},
      {"Ctrl+F25", "`F25` is not a key"},
      {"Ctrl+F01", "`F01` is not a key"},
      {"Ctrl+ß", "is not a key"},
      // Keys that type text would be taken from the page's fields.
      {"K", "would take a typed key"},
      {"Shift+K", "would take a typed key"},
      {"Shift+Space", "would take a typed key"},
      {"Comma", "would take a typed key"},
  };
  for (const auto& [text, reason] : cases) {
    auto parsed = parse_accelerator(text);
    // The streamed message is only evaluated when the assertion fails, that is when parsing
    // succeeded, so parsed-> is reached only when it holds a value.
    ASSERT_FALSE(parsed.ok()) << text << " gave " << parsed->text();
    EXPECT_NE(parsed.error().message.find(reason), std::string::npos)
        << text << ": " << parsed.error().message;
  }
}

TEST(MenuIcon, ShrinksByAreaKeepingShapeAndIgnoringClearColour) {
  // 4 x 2: the left half opaque red, the right half clear but "green" underneath.
  std::vector<std::uint8_t> rgba;
  // Left pixels are (255,0,0,255) and right pixels are (0,255,0,0).
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      const bool left = x < 2;
      for (std::uint8_t v : {std::uint8_t(left ? 255 : 0), std::uint8_t(left ? 0 : 255),
                             std::uint8_t(0), std::uint8_t(left ? 255 : 0)})
        rgba.push_back(v);
    }
  }
  // A largest side of 2 turns 4 x 2 into 2 x 1, each output pixel covering a 2 x 2 block. The
  // right block has alpha 0, so it comes out all zero rather than green.
  const MenuIcon half = fit_icon(rgba.data(), 4, 2, 2);
  ASSERT_EQ(half.width, 2u);
  ASSERT_EQ(half.height, 1u);
  EXPECT_EQ(half.rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 0, 0}));

  // One pixel wider than tall by far: the shape is kept, no side drops to zero.
  const std::vector<std::uint8_t> strip(std::size_t{64} * 1 * 4, 200);
  // 64 x 1 capped at 32 gives 32 x 1, and the height stays 1 instead of rounding to 0.
  const MenuIcon thin = fit_icon(strip.data(), 64, 1, 32);
  EXPECT_EQ(thin.width, 32u);
  EXPECT_EQ(thin.height, 1u);
  EXPECT_EQ(thin.rgba, std::vector<std::uint8_t>(32 * 4, 200));

  // Small icons are never scaled up.
  const MenuIcon same = fit_icon(rgba.data(), 4, 2, 32);
  EXPECT_EQ(same.width, 4u);
  EXPECT_EQ(same.rgba, rgba);
}

}  // namespace
}  // namespace shell::detail
