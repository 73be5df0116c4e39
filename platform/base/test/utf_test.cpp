/*
 * Checks round trips, replacement of broken UTF-8 and of lone surrogates, and the edges of the
 * white-space set.
 */
#include <gtest/gtest.h>

#include "base/utf.h"

namespace {

TEST(Utf, RoundTripsAndReplacesBrokenInput) {
  EXPECT_EQ(base::utf16_to_utf8(base::utf8_to_utf16("Zentrova \xE2\x80\xA6 \xF0\x9F\x96\xA8")),
            "Zentrova \xE2\x80\xA6 \xF0\x9F\x96\xA8");
  // The literal is split because a hex escape is greedy, so the b would otherwise join the escape.
  EXPECT_EQ(base::utf8_to_utf16("a\xFF" "b"), u"a\uFFFDb");
  // A truncated sequence yields one replacement, not two.
  EXPECT_EQ(base::utf8_to_utf16("\xE2\x80"), u"\uFFFD");
  const char16_t lone[] = {u'x', 0xD800, u'y', 0xDC00, 0};
  EXPECT_EQ(base::utf16_to_utf8(lone), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

TEST(Utf, WhiteSpaceProperty) {
  for (char32_t cp : {0x20, 0x09, 0x0A, 0x0D, 0xA0, 0x3000, 0x2028, 0x200A, 0x85})
    EXPECT_TRUE(base::is_white_space(cp)) << std::hex << static_cast<unsigned>(cp);
  for (char32_t cp : {0x200B, 0x41, 0xFEFF, 0x180E})
    EXPECT_FALSE(base::is_white_space(cp)) << std::hex << static_cast<unsigned>(cp);
}

}  // namespace
