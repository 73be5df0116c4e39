// The subset of custom regular-expression groups our engine runs, seen
// through pathname patterns "/(<expression>)": what it matches and captures,
// and what it refuses.

#include <gtest/gtest.h>

#include <string>

#include "urlpattern/urlpattern.h"

namespace {

using urlpattern::UrlPattern;
using urlpattern::UrlPatternInit;

struct Row {
  const char* pathname;  // pattern
  const char* input;
  bool matches;
  const char* group = nullptr;  // value of group "0" when given; "-" for unset
  bool ignore_case = false;
};

// Each row compiles its own pattern and execs one input, so rows do not depend on each other. The
// first capture is reached as groups[0], the first group in pattern order.
TEST(CustomRegexp, MatchesAndCaptures) {
  const Row rows[] = {
      {"/(\\d+)", "/2024", true, "2024"},
      {"/(\\d+)", "/20a4", false},
      {"/(\\D\\w\\s?)", "/-x", true, "-x"},
      {"/([a-c]+)", "/cab", true, "cab"},
      {"/([a-c]+)", "/cad", false},
      {"/([^a-c]+)", "/xyz", true, "xyz"},
      {"/(ab|cd|e)", "/cd", true, "cd"},
      {"/(ab|cd|e)", "/ac", false},
      {"/((?:ab)+)", "/abab", true, "abab"},
      {"/((?:ab)+)", "/aba", false},
      {"/(a{2,3})", "/aaa", true, "aaa"},
      {"/(a{2,3})", "/aaaa", false},
      {"/(a{2,3})", "/a", false},
      {"/(a{2,})", "/aaaaa", true, "aaaaa"},
      {"/(a{2})", "/aa", true, "aa"},
      {"/(.)", "/%", true, "%"},
      {"/(\\x41\\u0042\\u{43})", "/ABC", true, "ABC"},
      {"/([\\d&&[0-4]]+)", "/0123", true, "0123"},
      {"/([\\d&&[0-4]]+)", "/05", false},
      {"/([\\w--\\d]+)", "/ab_", true, "ab_"},
      {"/([\\w--\\d]+)", "/a1", false},
      {"/([\\-.]+)", "/-.-", true, "-.-"},
      {"/(^a)", "/a", false},  // "^" is the start of the whole pathname
      {"/(a$)", "/a", true, "a"},
      {"/(a+?)", "/aaa", true, "aaa"},  // lazy, but anchored at the end
      // (.*)? on nothing leaves its group unset, as an empty optional iteration fails.
      {"/a{*}?", "/a", true, "-"},
      {"/a{*}?", "/ab", true, "b"},
      {"/([A-C]+)", "/abC", true, "abC", true},
      {"/([^a])", "/A", false, nullptr, true},
      {"/(k)", "/K", true, "K", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pathname) + " on " + row.input);
    // ignore_case is passed as compile's second argument. The true rows check folding both in
    // literals and in classes: "/([^a])" refuses "/A" because "A" folds to "a", which the negated
    // class excludes.
    auto p = UrlPattern::compile(UrlPatternInit{.pathname = row.pathname}, row.ignore_case);
    ASSERT_TRUE(p) << p.error().message;
    // The "||" ties the two halves together: a row whose pattern holds "(" must report regexp
    // groups. The "{*}?" rows have no "(" and pass whatever has_regexp_groups says.
    EXPECT_TRUE(p->has_regexp_groups() || std::string(row.pathname).find('(') == std::string::npos);
    auto r = p->exec(UrlPatternInit{.pathname = row.input});
    // This is an ASSERT rather than an EXPECT, so a row with the wrong match outcome stops before
    // its groups are read.
    ASSERT_EQ(r.has_value(), row.matches);
    // Rows that leave group as nullptr check only whether the input matches.
    if (!r || !row.group) continue;
    ASSERT_FALSE(r->pathname.groups.empty());
    const auto& value = r->pathname.groups[0].second;
    // "-" marks a group that stayed unset (nullopt), which differs from a group that captured the
    // empty string.
    if (std::string(row.group) == "-") {
      EXPECT_FALSE(value.has_value());
    } else {
      EXPECT_EQ(value, row.group);
    }
  }
}

// Between groups, priorities follow the backtracking order: lazy takes
// little, greedy takes much, the first group first.
TEST(CustomRegexp, GroupsShareTheInputInBacktrackingOrder) {
  // Groups are listed in pattern order as name and value pairs. Unnamed groups are numbered from
  // "0", even after a named one, as the ":x" case shows.
  struct Case {
    const char* pathname;
    const char* input;
    std::vector<std::pair<std::string, std::string>> groups;
  };
  const Case cases[] = {
      {"/(a+?)(a*)", "/aaa", {{"0", "a"}, {"1", "aa"}}},
      {"/(a*)(a*)", "/aaa", {{"0", "aaa"}, {"1", ""}}},
      {"/:x(a|ab)(b*)", "/abb", {{"x", "a"}, {"0", "bb"}}},
      {"/*-*", "/a-b-c", {{"0", "a-b"}, {"1", "c"}}},
      {"/:a-:b", "/a-b-c", {{"a", "a"}, {"b", "b-c"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pathname);
    auto p = UrlPattern::compile(UrlPatternInit{.pathname = c.pathname});
    ASSERT_TRUE(p) << p.error().message;
    auto r = p->exec(UrlPatternInit{.pathname = c.input});
    ASSERT_TRUE(r);
    // The size is asserted first so the index loop below stays inside both vectors.
    ASSERT_EQ(r->pathname.groups.size(), c.groups.size());
    for (std::size_t i = 0; i < c.groups.size(); ++i) {
      EXPECT_EQ(r->pathname.groups[i].first, c.groups[i].first);
      EXPECT_EQ(r->pathname.groups[i].second, c.groups[i].second);
    }
  }
}

TEST(CustomRegexp, OutsideTheSubsetIsUnsupported) {
  // Every text here is ordinary regular-expression syntax outside the subset: lookarounds, \b,
  // backreferences, property escapes, \q, inline flags and a repetition count above the engine's
  // bound. The exact message keeps these apart from the syntax errors below.
  for (const char* pathname : {"/((?=a)a)", "/((?!b)a)", "/((?<=a)b)", "/((?<!a)b)", "/(\\bfoo)",
                               "/(a\\1)", "/((?<x>a)\\k<x>)", "/(\\p{L})", "/([\\p{L}])",
                               "/([\\q{ab}])", "/((?i:a))", "/(a{1001})"}) {
    SCOPED_TRACE(pathname);
    auto p = UrlPattern::compile(UrlPatternInit{.pathname = pathname});
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().message, "unsupported regular expression");
  }
}

TEST(CustomRegexp, InvalidExpressionsAreErrors) {
  // These are syntax errors, such as a quantifier on a quantifier, reversed ranges and counts, a
  // duplicate group name and a bad \c escape. Each one must fail with the "invalid" message rather
  // than the "unsupported" one.
  for (const char* pathname :
       {"/(a**)", "/([a-])", "/(\\m)", "/((?R))", "/(a{2,1})", "/([z-a])", "/(a{)", "/(])",
        "/([a-z&&b])", "/([[a]&&[b]--[c]])", "/([/])", "/((?<x>a)(?<x>b))", "/(\\c1)"}) {
    SCOPED_TRACE(pathname);
    auto p = UrlPattern::compile(UrlPatternInit{.pathname = pathname});
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().message, "invalid regular expression");
  }
}

}  // namespace
