/*
 * Splits a pattern string into tokens in one forward pass over its code points. run() dispatches
 * on each code point. index_ marks the start of the token being read and next_index_ the byte just
 * after the current code point. add_token records a token at index_ and moves index_ on, so every
 * branch ends by adding a real or an error token. Names and regular expressions scan ahead with
 * their own position and then add one token for the whole run. Under the lenient policy an error
 * becomes an invalid_char token and scanning resumes just past the offending code point; under the
 * strict one the first error ends run().
 */
#include "tokenizer.h"

#include <algorithm>
#include <string>

#include "base/utf.h"
#include "identifier_tables.h"

namespace urlpattern::detail {

namespace {

// Binary search over ranges that must be sorted by first code point and must not overlap.
// upper_bound finds the first range that starts above cp, so only the range before it can hold cp.
// For the ranges [0x41,0x5A] and [0x61,0x7A] with cp 0x63, upper_bound returns end, and the last
// range holds cp.
bool in_ranges(std::span<const CodePointRange> ranges, char32_t cp) {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                             [](char32_t c, const CodePointRange& r) { return c < r.first; });
  return it != ranges.begin() && cp <= std::prev(it)->last;
}

bool is_ascii(char32_t cp) { return cp < 0x80; }

class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  base::Result<std::vector<Token>> run() {
    const std::size_t size = input_.size();
    while (index_ < size) {
      seek_and_get_next_code_point(index_);
      if (cp_ == U'*') {
        add_token_with_default_position_and_length(TokenType::asterisk);
        continue;
      }
      if (cp_ == U'+' || cp_ == U'?') {
        add_token_with_default_position_and_length(TokenType::other_modifier);
        continue;
      }
      if (cp_ == U'\\') {
        // A backslash is one byte, so "the last code point" is the last byte.
        if (index_ == size - 1) {
          // Lenient case: the invalid_char token is the backslash alone, and scanning resumes
          // after it.
          if (!process_tokenizing_error(next_index_, index_)) return error();
          continue;
        }
        // The escaped_char token spans both code points, but its value is only the escaped one, so
        // a backslash followed by "*" gives the value "*".
        const std::size_t escaped_index = next_index_;
        get_next_code_point();
        add_token_with_default_length(TokenType::escaped_char, next_index_, escaped_index);
        continue;
      }
      if (cp_ == U'{') {
        add_token_with_default_position_and_length(TokenType::open);
        continue;
      }
      if (cp_ == U'}') {
        add_token_with_default_position_and_length(TokenType::close);
        continue;
      }
      if (cp_ == U':') {
        // Scans identifier code points after the colon, and the first one must be an identifier
        // start. For ":id/" the token value is "id" and index_ moves to the "/".
        std::size_t name_position = next_index_;
        const std::size_t name_start = name_position;
        while (name_position < size) {
          seek_and_get_next_code_point(name_position);
          if (!is_valid_name_code_point(cp_, name_position == name_start)) break;
          name_position = next_index_;
        }
        // A colon with no valid name after it, as in ":/", is an error; the lenient token is the
        // colon alone.
        if (name_position <= name_start) {
          if (!process_tokenizing_error(name_start, index_)) return error();
          continue;
        }
        add_token_with_default_length(TokenType::name, name_position, name_start);
        continue;
      }
      if (cp_ == U'(') {
        if (!tokenize_regexp()) return error();
        continue;
      }
      add_token_with_default_position_and_length(TokenType::char_);
    }
    // The end token is empty and sits at the input size, so consumers always find a final token.
    add_token_with_default_length(TokenType::end, index_, index_);
    return std::move(tokens_);
  }

 private:
  // The "(" branch of the tokenizer; false on a strict-policy error.
  bool tokenize_regexp() {
    const std::size_t size = input_.size();
    // depth counts open parentheses, starting with the one at index_; the scan stops when depth
    // returns to zero.
    int depth = 1;
    std::size_t regexp_position = next_index_;
    const std::size_t regexp_start = regexp_position;
    bool failed = false;
    while (regexp_position < size) {
      seek_and_get_next_code_point(regexp_position);
      // Regular expressions must be ASCII, and a "?" directly after the opening parenthesis is
      // rejected.
      if (!is_ascii(cp_) || (regexp_position == regexp_start && cp_ == U'?')) {
        if (!process_tokenizing_error(regexp_start, index_)) return false;
        failed = true;
        break;
      }
      // An escape consumes the next code point whole, so an escaped parenthesis leaves depth
      // unchanged; a trailing backslash is an error.
      if (cp_ == U'\\') {
        if (regexp_position == size - 1) {
          if (!process_tokenizing_error(regexp_start, index_)) return false;
          failed = true;
          break;
        }
        get_next_code_point();
        if (!is_ascii(cp_)) {
          if (!process_tokenizing_error(regexp_start, index_)) return false;
          failed = true;
          break;
        }
        regexp_position = next_index_;
        continue;
      }
      if (cp_ == U')') {
        --depth;
        if (depth == 0) {
          regexp_position = next_index_;
          break;
        }
      } else if (cp_ == U'(') {
        ++depth;
        if (regexp_position == size - 1) {
          if (!process_tokenizing_error(regexp_start, index_)) return false;
          failed = true;
          break;
        }
        // Only non-capturing and other "(?" groups may nest.
        const std::size_t temporary_position = next_index_;
        get_next_code_point();
        if (cp_ != U'?') {
          if (!process_tokenizing_error(regexp_start, index_)) return false;
          failed = true;
          break;
        }
        // Rewinds so that the "?" is scanned as an ordinary code point on the next pass.
        next_index_ = temporary_position;
      }
      regexp_position = next_index_;
    }
    // After a lenient error the invalid_char token for "(" is already added and index_ sits just
    // past it, so the outer loop tokenizes the group's contents normally.
    if (failed) return true;
    if (depth != 0) return process_tokenizing_error(regexp_start, index_);
    // regexp_position is past the closing ")", which the value leaves out. For "(a|b)" at offset
    // 0, the start is 1, the position is 5 and the length is 3, giving "a|b". An empty "()" is an
    // error.
    const std::size_t regexp_length = regexp_position - regexp_start - 1;
    if (regexp_length == 0) return process_tokenizing_error(regexp_start, index_);
    add_token(TokenType::regexp, regexp_position, regexp_start, regexp_length);
    return true;
  }

  void get_next_code_point() { cp_ = base::next_code_point(input_, next_index_); }

  void seek_and_get_next_code_point(std::size_t index) {
    next_index_ = index;
    get_next_code_point();
  }

  // The value views the input and can cover a different range than the token's own extent, as for
  // escapes and names; index_ then jumps to next_position.
  void add_token(TokenType type, std::size_t next_position, std::size_t value_position,
                 std::size_t value_length) {
    tokens_.push_back(Token{type, index_, input_.substr(value_position, value_length)});
    index_ = next_position;
  }

  void add_token_with_default_length(TokenType type, std::size_t next_position,
                                     std::size_t value_position) {
    add_token(type, next_position, value_position, next_position - value_position);
  }

  void add_token_with_default_position_and_length(TokenType type) {
    add_token_with_default_length(type, next_index_, index_);
  }

  // False when the policy is strict: the caller then fails.
  bool process_tokenizing_error(std::size_t next_position, std::size_t value_position) {
    // Strict policy: remembers where the failing token starts, for the error message.
    if (policy_ == TokenizePolicy::strict) {
      error_at_ = index_;
      return false;
    }
    add_token_with_default_length(TokenType::invalid_char, next_position, value_position);
    return true;
  }

  base::Error error() const {
    return base::Error{"invalid pattern: unexpected character at offset " +
                       std::to_string(error_at_)};
  }

  std::string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t cp_ = 0;
  std::size_t error_at_ = 0;
};

}  // namespace

// "$" is accepted anywhere. Otherwise a first code point must be "_" or in the start table, and
// any later one must be in the continue table or one of two extra code points.
bool is_valid_name_code_point(char32_t cp, bool first) {
  // IdentifierStart / IdentifierPart of ECMAScript.
  if (cp == U'$') return true;
  if (first) return cp == U'_' || in_ranges(id_start_ranges(), cp);
  return cp == 0x200C || cp == 0x200D || in_ranges(id_continue_ranges(), cp);
}

base::Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace urlpattern::detail
