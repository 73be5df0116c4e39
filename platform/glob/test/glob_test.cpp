/*
 * Checks the glob matcher three ways. A table of rows covers each piece of syntax, "/" handling
 * and non-UTF-8 bytes; a list of patterns must fail to compile; and 20000 random patterns over a,
 * b, /, ? and * are compared with a dynamic-programming matcher. Each table row also confirms that
 * a compiled pattern returns its text unchanged.
 */
#include "glob/glob.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(Glob, Matches) {
  struct Row {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Row rows[] = {
      {"main", "main", true},
      {"main", "Main", false},   // case-sensitive
      {"main", "main2", false},  // whole label
      {"main", "xmain", false},
      {"main", "", false},
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"*", "anything-at-all", true},
      {"main*", "main", true},
      {"main*", "main-2", true},
      {"*-view", "settings-view", true},
      {"*-view", "settings-view2", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"??", "\xC3\xA9x", true},  // "?" is one code point
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[a-c]x", "cx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]", "d", true},
      {"[!a-c]", "a", false},
      {"[]]", "]", true},
      {"[!]]", "a", true},
      {"[a-]", "-", true},
      {"[\\]a]", "]", true},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"\\?\\[", "?[", true},
      {"a*", "a/b", false},  // "*" stops at "/"
      {"a**", "a/b", true},
      {"a/*", "a/b", true},
      {"a/*", "a/b/c", false},
      {"**/c", "a/b/c", true},
      {"**/x*y", "a/x/x_y", true},  // "**" takes more when "*" meets a "/"
      {"a?b", "a/b", false},
      {"a[/]b", "a/b", false},
      {"a[!x]b", "a/b", false},
      {"\\m\\a\\i\\n", "main", true},  // escaped letters are plain literals
      {"ma", "ma\xFF", false},
      {"\xEF\xBF\xBD", "\xFF", true},  // a byte that is not UTF-8 reads as U+FFFD
      {"m\xC3\xA9", "m\xC3\xA9", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " ~ " + row.text);
    auto p = glob::Pattern::compile(row.pattern);
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_EQ(p->matches(row.text), row.matches);
    EXPECT_EQ(p->text(), row.pattern);
  }
}

TEST(Glob, InvalidPatterns) {
  // "[]" and "a[b-" fail as unclosed, because a leading "]" and a final "-" are read as members.
  // "[a\" ends inside the set.
  for (const char* pattern : {"[", "[abc", "[!", "[]", "a[b-", "[z-a]", "abc\\", "[a\\"}) {
    SCOPED_TRACE(pattern);
    EXPECT_FALSE(glob::Pattern::compile(pattern));
  }
}

// Reference matcher: dynamic programming over (pattern token, text position),
// written from the syntax without the two-pointer shortcut.
bool reference_match(const std::string& pattern, const std::string& text) {
  // Tokens of the random patterns below: a literal char, '?', 'S' for "*", 'D' for "**".
  std::vector<char> tokens;
  // Random patterns hold no escapes or sets, so only star runs need grouping, collapsed the way
  // compile does.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*') {
      const bool twice = i + 1 < pattern.size() && pattern[i + 1] == '*';
      while (i + 1 < pattern.size() && pattern[i + 1] == '*') ++i;
      tokens.push_back(twice ? 'D' : 'S');
    } else {
      tokens.push_back(pattern[i]);
    }
  }
  const std::size_t m = tokens.size(), n = text.size();
  // ok[i][j]: tokens[i..] match text[j..].
  std::vector<std::vector<char>> ok(m + 1, std::vector<char>(n + 1, 0));
  ok[m][n] = 1;
  for (std::size_t i = m; i-- > 0;) {
    for (std::size_t j = n + 1; j-- > 0;) {
      const char t = tokens[i];
      if (t == 'S' || t == 'D') {
        // A star either matches nothing, moving to the next token, or takes text[j] and stays on
        // the same token; only "**" may take "/".
        ok[i][j] = ok[i + 1][j] || (j < n && (t == 'D' || text[j] != '/') && ok[i][j + 1]);
      } else if (j < n) {
        // When the text is used up and a non-star token remains, the entry stays 0.
        ok[i][j] = ((t == '?' && text[j] != '/') || t == text[j]) && ok[i + 1][j + 1];
      }
    }
  }
  return ok[0][0];
}

TEST(Glob, AgreesWithReferenceOnRandomPatterns) {
  // A fixed seed makes the run repeatable. Patterns are 0 to 9 characters and texts 0 to 11.
  std::mt19937 rng(20240601);
  const char pattern_chars[] = {'a', 'b', '/', '?', '*'};
  const char text_chars[] = {'a', 'b', '/'};
  for (int round = 0; round < 20000; ++round) {
    std::string pattern, text;
    const int plen = static_cast<int>(rng() % 10);
    const int tlen = static_cast<int>(rng() % 12);
    for (int i = 0; i < plen; ++i) pattern += pattern_chars[rng() % 5];
    for (int i = 0; i < tlen; ++i) text += text_chars[rng() % 3];
    auto p = glob::Pattern::compile(pattern);
    // None of these characters opens a set or an escape, so compile must succeed.
    ASSERT_TRUE(p);
    ASSERT_EQ(p->matches(text), reference_match(pattern, text))
        << "pattern \"" << pattern << "\" text \"" << text << "\"";
  }
}

}  // namespace
