/*
 * Checks the codec against the eight-byte vector that encodes to "HelloWorld", the all-zero and
 * all-ones groups, and a 256-byte round trip. It also checks the inputs that must be refused:
 * lengths that are not whole groups, characters outside the alphabet (space, quote, tilde, NUL)
 * and groups above 0xffffffff.
 */
#include "z85/z85.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Z85, RfcVector) {
  const Bytes hello = {0x86, 0x4f, 0xd2, 0x6f, 0xb5, 0x59, 0xf7, 0x5b};
  auto text = z85::encode(hello);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "HelloWorld");
  auto back = z85::decode("HelloWorld");
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, hello);
}

TEST(Z85, GroupBoundsAndRoundTrip) {
  EXPECT_EQ(*z85::encode(Bytes{}), "");
  EXPECT_EQ(*z85::encode(Bytes{0, 0, 0, 0}), "00000");
  EXPECT_EQ(*z85::encode(Bytes{0xff, 0xff, 0xff, 0xff}), "%nSc0");
  // Every byte value in every position, as a channel key would carry them.
  Bytes all(256);
  // i * 7 + 3 taken mod 256 visits each byte value once because 7 is odd; 256 bytes are 64 groups,
  // hence 320 characters.
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i * 7 + 3);
  auto text = z85::encode(all);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text->size(), 320u);
  EXPECT_EQ(*z85::decode(*text), all);
}

TEST(Z85, Rejects) {
  EXPECT_FALSE(z85::encode(Bytes{1, 2, 3}).ok());
  EXPECT_FALSE(z85::encode(Bytes{1, 2, 3, 4, 5}).ok());
  using namespace std::literals;
  for (std::string_view bad : {"HelloWorl"sv, "Hello World"sv, "Hell\"World"sv, "Hello~orld"sv,
                               "Hell\0World"sv, "%nSc1"sv, "#####"sv}) {
    EXPECT_FALSE(z85::decode(bad).ok()) << bad;
  }
  EXPECT_TRUE(z85::decode("%nSc0").ok());
  EXPECT_TRUE(z85::decode("").ok());
}

}  // namespace
