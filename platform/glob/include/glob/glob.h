#pragma once
// Glob patterns matched against a whole text (a window or web-view label),
// case-sensitively:
//   *       any run of characters other than "/"
//   **      any run of characters, "/" included
//   ?       one character other than "/"
//   [abc] [a-z] [!a-z]   one character (not "/") in, or not in, the set
//   \c      the character c itself
// Labels hold no "/", so there "*" and "**" agree; "/" is matched only by
// itself or "**", as in shell globbing of paths. Matching is iterative and
// takes at most about text length x pattern length steps.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace glob {

class Pattern {
 public:
  // Fails on an unclosed "[", a reversed range and a trailing "\".
  static base::Result<Pattern> compile(std::string_view text);

  bool matches(std::string_view text) const;

  // The pattern as written.
  const std::string& text() const { return text_; }

 private:
  enum class Kind { literal, any, set, star, double_star };
  struct Token {
    Kind kind;
    char32_t cp = 0;      // literal
    std::size_t set = 0;  // set: index into sets_
  };
  struct Set {
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
  };

  bool matches_one(const Token& token, char32_t cp) const;

  std::string text_;
  std::vector<Token> tokens_;
  std::vector<Set> sets_;
};

}  // namespace glob
