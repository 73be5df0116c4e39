#pragma once
// The pattern string tokenizer of the URL Pattern standard.

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace urlpattern::detail {

enum class TokenType {
  open,            // {
  close,           // }
  regexp,          // (<regular expression>)
  name,            // :<name>
  char_,           // a code point with no special meaning
  escaped_char,    // \<code point>
  other_modifier,  // ? or +
  asterisk,        // *
  end,
  invalid_char,
};

struct Token {
  TokenType type = TokenType::invalid_char;
  std::size_t index = 0;   // byte offset of the token in the input
  std::string_view value;  // views the tokenized input
};

enum class TokenizePolicy { strict, lenient };

// The input must outlive the tokens. Under the strict policy a tokenizing
// error is an Error; under the lenient one it becomes an invalid_char token.
base::Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

bool is_valid_name_code_point(char32_t cp, bool first);

}  // namespace urlpattern::detail
