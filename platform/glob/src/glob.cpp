/*
 * Compiles a glob pattern into a flat token list plus a table of character sets, then matches
 * UTF-8 text against it one code point at a time. compile reads the pattern once, turning star
 * runs, "?", escapes, bracket sets and other code points into tokens. It also saves a pattern made
 * only of ASCII literals as a plain string, so matching can be a byte comparison. matches does a
 * two-pointer scan that backtracks to the most recent star and the most recent "**", and calls
 * matches_one for each non-star token. The compiled data sits behind a shared pointer to const, so
 * copies of a Pattern share it.
 */
#include "glob/glob.h"

#include "base/utf.h"

namespace glob {

namespace {

// Means "no star seen yet" for star_p and double_p.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Stores the position just past the decoded code point in *next and leaves pos alone, so the
// caller decides whether to advance.
char32_t code_point_at(std::string_view text, std::size_t pos, std::size_t* next) {
  *next = pos;
  return base::next_code_point(text, *next);
}

}  // namespace

base::Result<Pattern> Pattern::compile(std::string_view text) {
  auto compiled = std::make_shared<Compiled>();
  Compiled& p = *compiled;
  p.text = std::string(text);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = base::next_code_point(text, pos);
    switch (cp) {
      // Any run of two or more stars, such as "***", becomes one double_star token.
      case U'*': {
        bool twice = false;
        while (pos < text.size() && text[pos] == '*') {
          twice = true;
          ++pos;
        }
        p.tokens.push_back(Token{twice ? Kind::double_star : Kind::star});
        break;
      }
      case U'?':
        p.tokens.push_back(Token{Kind::any});
        break;
      case U'\\':
        // A "\" at the end has nothing to escape. Any other character after it is a literal, so
        // "\m" is a plain m.
        if (pos >= text.size()) {
          return base::Error{"invalid glob pattern \"" + p.text + "\": trailing \"\\\""};
        }
        p.tokens.push_back(Token{Kind::literal, base::next_code_point(text, pos)});
        break;
      case U'[': {
        Set set;
        if (pos < text.size() && text[pos] == '!') {
          set.negated = true;
          ++pos;
        }
        // A "]" first in the set is a member, not its end.
        bool first = true;
        bool closed = false;
        while (pos < text.size()) {
          char32_t low = base::next_code_point(text, pos);
          // A "]" is taken as the end only after the first member. "[]]" is therefore the set
          // holding "]", and "[]" never closes and is rejected.
          if (low == U']' && !first) {
            closed = true;
            break;
          }
          first = false;
          if (low == U'\\') {
            // A trailing "\" inside a set leaves closed false, so it is reported as an unclosed
            // "[".
            if (pos >= text.size()) break;
            low = base::next_code_point(text, pos);
          }
          char32_t high = low;
          // "a-z"; a "-" before the closing "]" is a member.
          if (pos + 1 < text.size() && text[pos] == '-' && text[pos + 1] != ']') {
            ++pos;
            high = base::next_code_point(text, pos);
            if (high == U'\\') {
              if (pos >= text.size()) break;
              high = base::next_code_point(text, pos);
            }
            // For example, "[z-a]" fails here.
            if (high < low) {
              return base::Error{"invalid glob pattern \"" + p.text + "\": reversed range"};
            }
          }
          set.ranges.emplace_back(low, high);
        }
        if (!closed) {
          return base::Error{"invalid glob pattern \"" + p.text + "\": unclosed \"[\""};
        }
        // The set's index is the size of sets before it is pushed.
        p.tokens.push_back(Token{Kind::set, 0, p.sets.size()});
        p.sets.push_back(std::move(set));
        break;
      }
      default:
        p.tokens.push_back(Token{Kind::literal, cp});
        break;
    }
  }
  // An empty pattern also counts, with an empty literal, so it matches only empty text.
  p.ascii_literal = true;
  for (const Token& token : p.tokens) {
    if (token.kind != Kind::literal || token.cp >= 0x80) {
      p.ascii_literal = false;
      break;
    }
    p.literal.push_back(static_cast<char>(token.cp));
  }
  if (!p.ascii_literal) p.literal.clear();
  Pattern pattern;
  pattern.compiled_ = std::move(compiled);
  return pattern;
}

bool Pattern::matches_one(const Token& token, char32_t cp) const {
  switch (token.kind) {
    case Kind::literal:
      return cp == token.cp;
    case Kind::any:
      return cp != U'/';
    case Kind::set: {
      if (cp == U'/') return false;
      const Set& set = compiled_->sets[token.set];
      bool in = false;
      // Negation is applied after the range search. "/" was already refused, so "[!x]" does not
      // match "/".
      for (const auto& [low, high] : set.ranges) {
        if (cp >= low && cp <= high) {
          in = true;
          break;
        }
      }
      return in != set.negated;
    }
    case Kind::star:
    case Kind::double_star:
      break;
  }
  return false;
}

bool Pattern::matches(std::string_view text) const {
  // Bytes that are not UTF-8 decode to U+FFFD, which no ASCII literal equals, so comparing
  // bytes gives the same answer.
  if (compiled_->ascii_literal) return text == compiled_->literal;
  // The two-pointer wildcard match: on a mismatch, let the most recent star
  // take one more character and retry from just after it. A "*" cannot take
  // a "/"; then the most recent "**" takes one more instead. Earlier stars
  // never need to: whatever they could take, a later star can take too.
  const std::vector<Token>& tokens = compiled_->tokens;
  const std::size_t count = tokens.size();
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star_p = kNone, star_t = 0;      // most recent star of either kind
  std::size_t double_p = kNone, double_t = 0;  // most recent "**"
  while (t < text.size()) {
    std::size_t next = t;
    const char32_t cp = code_point_at(text, t, &next);
    if (p < count) {
      const Token& token = tokens[p];
      if (token.kind == Kind::star || token.kind == Kind::double_star) {
        star_p = p;
        star_t = t;
        if (token.kind == Kind::double_star) {
          double_p = p;
          double_t = t;
        }
        ++p;
        continue;
      }
      if (matches_one(token, cp)) {
        ++p;
        t = next;
        continue;
      }
    }
    if (star_p != kNone) {
      std::size_t after = star_t;
      const char32_t taken = code_point_at(text, star_t, &after);
      // The latest star takes one more code point and the tokens after it are retried. A "*"
      // refuses to take "/".
      if (tokens[star_p].kind == Kind::double_star || taken != U'/') {
        star_t = after;
        // Keeps double_t in step when the latest star is itself the "**".
        if (star_p == double_p) double_t = after;
        t = after;
        p = star_p + 1;
        continue;
      }
    }
    if (double_p != kNone && double_p != star_p) {
      // Moves double_t past one code point in place.
      code_point_at(text, double_t, &double_t);
      star_p = double_p;
      star_t = double_t;
      t = double_t;
      p = double_p + 1;
      continue;
    }
    return false;
  }
  // Stars left over at the end match the empty rest of the text.
  while (p < count && (tokens[p].kind == Kind::star || tokens[p].kind == Kind::double_star)) {
    ++p;
  }
  return p == count;
}

}  // namespace glob
