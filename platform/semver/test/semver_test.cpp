/*
 * Tests semver parsing, printing and precedence against fixed tables. It checks accepted texts
 * with their parts and exact print-back, rejected texts, a chain of strictly increasing versions,
 * and how build metadata counts for equality but not for ordering.
 */
#include "semver/semver.h"

#include <gtest/gtest.h>

namespace {

TEST(Semver, ValidVersionsRoundTrip) {
  struct Case {
    const char* text;
    std::uint64_t major, minor, patch;
    std::vector<std::string> pre, build;
  };
  // These cases include the largest core number, 2^64 - 1, and a 23-digit numeric pre-release
  // identifier. The identifier is accepted because pre-release identifiers are kept as text and
  // never converted to integers.
  const Case cases[] = {
      {"0.0.0", 0, 0, 0, {}, {}},
      {"1.0.3", 1, 0, 3, {}, {}},
      {"10.20.30", 10, 20, 30, {}, {}},
      {"1.1.2-prerelease+meta", 1, 1, 2, {"prerelease"}, {"meta"}},
      {"1.0.0-alpha.beta.1", 1, 0, 0, {"alpha", "beta", "1"}, {}},
      {"1.0.0-0A.is.legal", 1, 0, 0, {"0A", "is", "legal"}, {}},
      {"1.0.0--", 1, 0, 0, {"-"}, {}},
      {"1.0.0-x-y-z.--", 1, 0, 0, {"x-y-z", "--"}, {}},
      {"1.0.0+0.build.1-rc.10000aaa-kk-0.1",
       1,
       0,
       0,
       {},
       {"0", "build", "1-rc", "10000aaa-kk-0", "1"}},
      {"1.0.0+001", 1, 0, 0, {}, {"001"}},  // leading zeros are fine in build metadata
      {"1.2.3-rc.0+build.5", 1, 2, 3, {"rc", "0"}, {"build", "5"}},
      {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, {}, {}},
      {"1.0.0-99999999999999999999999", 1, 0, 0, {"99999999999999999999999"}, {}},
  };
  for (const auto& c : cases) {
    auto v = semver::parse(c.text);
    ASSERT_TRUE(v.ok()) << c.text << ": " << v.error().message;
    EXPECT_EQ(v->major, c.major) << c.text;
    EXPECT_EQ(v->minor, c.minor) << c.text;
    EXPECT_EQ(v->patch, c.patch) << c.text;
    EXPECT_EQ(v->pre, c.pre) << c.text;
    EXPECT_EQ(v->build, c.build) << c.text;
    // Printing must give back the input byte for byte, so each case is written in its only
    // canonical form.
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(Semver, InvalidVersions) {
  // Each text breaks one rule: missing or extra core parts, leading zeros, surrounding characters,
  // empty identifiers, characters outside [0-9A-Za-z-], a second '+', or a core number one above
  // 2^64 - 1.
  for (const char* text : {"",
                           "1",
                           "1.2",
                           "1.2.3.4",
                           "01.2.3",
                           "1.02.3",
                           "1.2.03",
                           "v1.2.3",
                           " 1.2.3",
                           "1.2.3 ",
                           "1.2.3-",
                           "1.2.3+",
                           "1.2.3-+b",
                           "1.2.3-a..b",
                           "1.2.3+a..b",
                           "1.2.3-01",
                           "1.2.3-a.00",
                           "1.2.3-a_b",
                           "1.2.3+b\xc3\xa9",
                           "1.2.-3",
                           "-1.2.3",
                           "1.2.3+b+c",
                           "a.b.c",
                           "1..3",
                           "18446744073709551616.0.0",
                           "1.2.3-alpha.",
                           "+1.2.3",
                           "1.2.3-\xe2\x80\xa6"}) {
    EXPECT_FALSE(semver::parse(text).ok()) << text;
  }
}

// Among other steps, the chain checks that numeric identifiers sort below alphanumeric ones, that
// 9 < 10 compares as numbers, that "A" < "a" in ASCII order, that a longer pre-release is higher,
// and that every pre-release is below its release.
TEST(Semver, PrecedenceChain) {
  // Each strictly lower than the next.
  const char* chain[] = {"0.9.9",        "1.0.0-0",       "1.0.0-9",          "1.0.0-10",
                         "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                         "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                         "1.0.1",        "1.1.0",         "1.10.0",           "2.0.0-A",
                         "2.0.0-a",      "2.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
    auto a = semver::parse(chain[i]), b = semver::parse(chain[i + 1]);
    ASSERT_TRUE(a.ok() && b.ok()) << chain[i] << " " << chain[i + 1];
    // Both < and > are checked, so that a comparison that is wrong in only one direction is still
    // caught.
    EXPECT_TRUE(*a < *b) << chain[i] << " < " << chain[i + 1];
    EXPECT_TRUE(*b > *a) << chain[i + 1] << " > " << chain[i];
  }
}

TEST(Semver, BuildMetadataHasNoPrecedence) {
  auto a = semver::parse("1.0.0-rc.1+build.1"), b = semver::parse("1.0.0-rc.1+build.2");
  ASSERT_TRUE(a.ok() && b.ok());
  // The two versions differ only in build metadata, so they are equivalent in precedence but not
  // equal under ==.
  EXPECT_TRUE((*a <=> *b) == 0);
  EXPECT_FALSE(*a == *b);
  EXPECT_TRUE(*a == *semver::parse("1.0.0-rc.1+build.1"));
}

}  // namespace
