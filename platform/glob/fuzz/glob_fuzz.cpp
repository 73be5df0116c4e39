// The glob compiler and matcher. Raw bytes ("pattern\ntext") must compile or fail cleanly and
// match in bounded time. Beside that, the input also drives a small grammar that builds a pattern
// whose tokens are known here; the matcher must agree with a plain dynamic-programming match of
// those tokens on every prefix of a text built from the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf.h"
#include "glob/glob.h"

namespace {

struct Token {
  enum Kind { literal, any, set, star, double_star } kind;
  char32_t cp = 0;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;
};

// Characters the grammar draws from: "/" matters to the stars, the others are plain or need escapes.
constexpr char32_t alphabet[] = {U'a', U'b', U'/', U'-', U'*', U'?', U'[', U']', U'\\', U'!',
                                 U'\u00e9', U'\U0001F600'};

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  unsigned next() { return pos_ < size_ ? data_[pos_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

char32_t pick(Bytes& in) { return alphabet[in.next() % std::size(alphabet)]; }

// A literal in a pattern: escaped when it would otherwise mean something.
void append_literal(std::string& out, char32_t cp) {
  if (cp == U'*' || cp == U'?' || cp == U'[' || cp == U'\\') out += '\\';
  base::append_utf8(out, cp);
}

// A set member: always escaped when not a letter, so "]", "-", "!" and "\" are plain members.
void append_member(std::string& out, char32_t cp) {
  if (!(cp >= U'a' && cp <= U'z') && cp < 0x80) out += '\\';
  base::append_utf8(out, cp);
}

bool one(const Token& t, char32_t cp) {
  switch (t.kind) {
    case Token::literal:
      return cp == t.cp;
    case Token::any:
      return cp != U'/';
    case Token::set: {
      if (cp == U'/') return false;
      bool in = false;
      for (auto [lo, hi] : t.ranges) in = in || (cp >= lo && cp <= hi);
      return in != t.negated;
    }
    default:
      return false;
  }
}

// match[i][j]: tokens from i on match code points from j on.
bool reference_match(const std::vector<Token>& tokens, const std::u32string& text) {
  const std::size_t n = tokens.size(), m = text.size();
  std::vector<std::vector<char>> match(n + 1, std::vector<char>(m + 1, 0));
  match[n][m] = 1;
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m + 1; j-- > 0;) {
      const Token& t = tokens[i];
      bool r = false;
      if (t.kind == Token::star || t.kind == Token::double_star) {
        r = match[i + 1][j] ||
            (j < m && (t.kind == Token::double_star || text[j] != U'/') && match[i][j + 1]);
      } else {
        r = j < m && one(t, text[j]) && match[i + 1][j + 1];
      }
      match[i][j] = r;
    }
  }
  return match[0][0];
}

void check_grammar(Bytes in) {
  std::vector<Token> tokens;
  std::string pattern;
  const unsigned count = in.next() % 12;
  for (unsigned k = 0; k < count; ++k) {
    Token t{Token::literal};
    const unsigned kind = in.next() % 6;
    switch (kind) {
      case 0:
      case 1:
        t.cp = pick(in);
        append_literal(pattern, t.cp);
        break;
      case 2:
        t.kind = Token::any;
        pattern += '?';
        break;
      case 3:
      case 4:
        // Stars written one after the other read as one "**": a literal "b" keeps them apart.
        if (!pattern.empty() && pattern.back() == '*') {
          pattern += 'b';
          tokens.push_back({Token::literal, U'b'});
        }
        t.kind = kind == 3 ? Token::star : Token::double_star;
        pattern += t.kind == Token::star ? "*" : "**";
        break;
      default: {
        t.kind = Token::set;
        t.negated = in.next() & 1;
        pattern += t.negated ? "[!" : "[";
        const unsigned members = 1 + in.next() % 3;
        for (unsigned r = 0; r < members; ++r) {
          char32_t lo = pick(in), hi = pick(in);
          if (hi < lo) std::swap(lo, hi);
          if (in.next() & 1) hi = lo;
          append_member(pattern, lo);
          if (hi != lo) {
            pattern += '-';
            append_member(pattern, hi);
          }
          t.ranges.emplace_back(lo, hi);
        }
        pattern += ']';
        break;
      }
    }
    tokens.push_back(std::move(t));
  }
  auto compiled = glob::Pattern::compile(pattern);
  if (!compiled.ok()) {
    std::fprintf(stderr, "pattern does not compile: %s (%s)\n", pattern.c_str(),
                 compiled.error().message.c_str());
    std::abort();
  }
  std::u32string text;
  std::string text_utf8;
  const unsigned length = in.next() % 24;
  for (unsigned k = 0; k <= length; ++k) {
    const bool expected = reference_match(tokens, text);
    if (compiled->matches(text_utf8) != expected) {
      std::fprintf(stderr, "pattern %s on \"%s\": matcher says %d, expected %d\n", pattern.c_str(),
                   text_utf8.c_str(), !expected, expected);
      std::abort();
    }
    const char32_t cp = pick(in);
    text.push_back(cp);
    base::append_utf8(text_utf8, cp);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::size_t split = raw.find('\n');
  auto pattern = glob::Pattern::compile(raw.substr(0, split));
  if (pattern.ok() && split != std::string_view::npos) (void)pattern->matches(raw.substr(split + 1));
  check_grammar(Bytes(data, size));
  return 0;
}
