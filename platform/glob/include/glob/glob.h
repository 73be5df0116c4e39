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
//
// A compiled pattern is immutable; copies share it.

#include <memory>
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
  const std::string& text() const { return compiled_->text; }

 private:
  enum class Kind { literal, any, set, star, double_star };
  struct Token {
    Kind kind;
    char32_t cp = 0;      // literal
    std::size_t set = 0;  // set: index into sets
  };
  struct Set {
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
  };
  struct Compiled {
    std::string text;
    std::vector<Token> tokens;
    std::vector<Set> sets;
    // Set when every token is an ASCII literal: the label must equal it byte for byte.
    bool ascii_literal = false;
    std::string literal;
  };

  bool matches_one(const Token& token, char32_t cp) const;

  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace glob
