#include "url/punycode.h"

#include <gtest/gtest.h>

namespace {

struct Sample {
  const char* name;
  std::u32string unicode;
  std::string encoded;
};

// The sample strings of RFC 3492, section 7.1, and a few one-code-point labels.
const Sample kSamples[] = {
    {"arabic",
     U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628"
     U"\u064A\u061F",
     "egbpdaj6bu4bxfgehfvwxn"},
    {"chinese", U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587",
     "ihqwcrb4cv8a8dqg056pqjye"},
    {"mixed_basic_first", U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
    {"basic_with_hyphens", U"\u5B89\u5BA4\u5948\u7F8E\u6075-with-SUPER-MONKEYS",
     "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
    {"japanese", U"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
    {"all_basic", U"-> $1.00 <-", "-> $1.00 <--"},
    {"sharp_s", U"\u00DF", "zca"},
    {"astral", U"\U0001F4A9", "ls8h"},
};

TEST(Punycode, EncodesAndDecodesTheSamples) {
  for (const auto& s : kSamples) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(url::punycode::encode(s.unicode), s.encoded);
    EXPECT_EQ(url::punycode::decode(s.encoded), s.unicode);
  }
}

TEST(Punycode, DecodesUpperCaseDigits) {
  EXPECT_EQ(url::punycode::decode("EGBPDAJ6BU4BXFGEHFVWXN"), kSamples[0].unicode);
}

TEST(Punycode, RefusesMalformedInput) {
  const char* const bad[] = {
      "99999999999",  // the delta overflows
      "a\xC3\xA9-b",  // a non-basic code point before the delimiter
      "ab!",          // not a digit
      "9",            // the number ends before a digit below the threshold
      "-9",
      "en32g",  // decodes to U+110000
      "ib9b",   // decodes to U+D800, a surrogate
  };
  for (const char* input : bad) {
    EXPECT_FALSE(url::punycode::decode(input).has_value()) << input;
  }
}

TEST(Punycode, RefusesCodePointsThatAreNotScalarValues) {
  EXPECT_FALSE(url::punycode::encode(U"a\xD800").has_value());
  EXPECT_FALSE(url::punycode::encode(std::u32string(1, char32_t{0x110000})).has_value());
}

}  // namespace
