/*
 * Parses a pattern string into a part list and writes a part list back out as pattern text. The
 * parser walks the strict token stream from tokenize. It buffers fixed text in
 * pending_fixed_value_ and flushes it as one fixed_text part before each group, so parts keep
 * input order. add_part sorts each group into segment wildcard, full wildcard or regexp, and gives
 * unnamed groups numeric names. Fixed text, prefixes and suffixes pass through the caller's encode
 * callback, and any encode failure stops the parse. generate_pattern_string reverses this, adding
 * braces and escapes wherever plain output would tokenize back into different parts.
 */
#include "parts.h"

#include <string>

#include "base/utf.h"
#include "tokenizer.h"

namespace urlpattern::detail {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Puts a backslash before each regexp syntax char, so a delimiter such as '/' becomes "\/" inside
// the character class built by segment_wildcard_regexp.
std::string escape_regexp_string(std::string_view input) {
  std::string result;
  for (char c : input) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) result += '\\';
    result += c;
  }
  return result;
}

// Modifier::none gives an empty string, so callers can append the result unconditionally.
std::string modifier_to_string(Modifier modifier) {
  switch (modifier) {
    case Modifier::zero_or_more:
      return "*";
    case Modifier::optional:
      return "?";
    case Modifier::one_or_more:
      return "+";
    case Modifier::none:
      break;
  }
  return {};
}

// Decodes only the code point at byte 0; each caller first checks that the text is non-empty.
char32_t first_code_point(std::string_view text) {
  std::size_t pos = 0;
  return base::next_code_point(text, pos);
}

class PatternParser {
 public:
  // prefix_code_point_ is empty when options.prefix is '\0', so any non-empty char prefix differs
  // from it and goes to fixed text.
  PatternParser(const Options& options, const EncodingCallback& encode)
      : encode_(encode),
        segment_wildcard_regexp_(segment_wildcard_regexp(options)),
        prefix_code_point_(options.prefix ? std::string(1, options.prefix) : std::string()) {}

  // With delimiter '/' this gives "[^\/]+?". add_part and generate_pattern_string compare against
  // this exact string.
  static std::string segment_wildcard_regexp(const Options& options) {
    std::string result = "[^";
    if (options.delimiter) result += escape_regexp_string(std::string_view(&options.delimiter, 1));
    result += "]+?";
    return result;
  }

  base::Result<PartList> run(std::string_view input) {
    auto tokens = tokenize(input, TokenizePolicy::strict);
    if (!tokens) return tokens.error();
    tokens_ = std::move(*tokens);
    while (index_ < tokens_.size()) {
      // <prefix char><name><regexp><modifier>, any of them absent.
      const Token* char_token = try_consume(TokenType::char_);
      const Token* name_token = try_consume(TokenType::name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        std::string prefix = char_token ? std::string(char_token->value) : std::string();
        // Only the configured prefix char stays attached to the group. With prefix '/', "/:id"
        // keeps "/" as the part's prefix, while "a:id" moves "a" into the pending fixed text.
        if (!prefix.empty() && prefix != prefix_code_point_) {
          pending_fixed_value_ += prefix;
          prefix.clear();
        }
        // Flushing before add_part puts the buffered fixed text ahead of the group in parts_.
        if (auto r = maybe_add_part_from_pending_fixed_value(); !r) return r.error();
        const Token* modifier_token = try_consume_modifier();
        if (auto r = add_part(prefix, name_token, regexp_or_wildcard, "", modifier_token); !r) {
          return r.error();
        }
        continue;
      }
      // No group: buffer fixed text to add it as one part.
      const Token* fixed_token = char_token;
      // A char token already consumed above, with no name or regexp after it, is reused here as
      // fixed text.
      if (!fixed_token) fixed_token = try_consume(TokenType::escaped_char);
      if (fixed_token) {
        pending_fixed_value_ += fixed_token->value;
        continue;
      }
      // <open><char prefix><name><regexp><char suffix><close><modifier>
      if (try_consume(TokenType::open)) {
        std::string prefix = consume_text();
        name_token = try_consume(TokenType::name);
        regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
        std::string suffix = consume_text();
        if (!try_consume(TokenType::close)) return unexpected();
        const Token* modifier_token = try_consume_modifier();
        if (auto r = add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier_token); !r) {
          return r.error();
        }
        continue;
      }
      // Reached only when the token is neither text, a group nor "{". Trailing fixed text is
      // flushed first, then anything other than end is an error.
      if (auto r = maybe_add_part_from_pending_fixed_value(); !r) return r.error();
      if (!try_consume(TokenType::end)) return unexpected();
    }
    return std::move(parts_);
  }

 private:
  // Returns a pointer into tokens_. It stays valid because tokens_ is assigned only once, at the
  // start of run, before any consume.
  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }

  // An asterisk right after a group is read as the zero_or_more modifier.
  const Token* try_consume_modifier() {
    if (const Token* t = try_consume(TokenType::other_modifier)) return t;
    return try_consume(TokenType::asterisk);
  }

  // An asterisk counts as a wildcard only when no name precedes it, so in ":id*" it becomes the
  // modifier instead.
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* t = try_consume(TokenType::regexp);
    if (!name_token && !t) t = try_consume(TokenType::asterisk);
    return t;
  }

  // Gathers plain and escaped chars up to the next non-text token; used for the prefix and suffix
  // inside braces.
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* t = try_consume(TokenType::char_);
      if (!t) t = try_consume(TokenType::escaped_char);
      if (!t) break;
      result += t->value;
    }
    return result;
  }

  base::Error unexpected() const {
    // Reports the current token's source offset, or 0 when the tokens are used up.
    const std::size_t at = index_ < tokens_.size() ? tokens_[index_].index : 0;
    return base::Error{"invalid pattern: unexpected token at offset " + std::to_string(at)};
  }

  // Does nothing on an empty buffer. The buffer is cleared only after encoding succeeds.
  base::Result<void> maybe_add_part_from_pending_fixed_value() {
    if (pending_fixed_value_.empty()) return {};
    auto encoded = encode_(pending_fixed_value_);
    if (!encoded) return encoded.error();
    pending_fixed_value_.clear();
    parts_.push_back(Part{PartType::fixed_text, std::move(*encoded), Modifier::none, {}, {}, {}});
    return {};
  }

  base::Result<void> add_part(const std::string& prefix, const Token* name_token,
                              const Token* regexp_or_wildcard, const std::string& suffix,
                              const Token* modifier_token) {
    Modifier modifier = Modifier::none;
    if (modifier_token) {
      if (modifier_token->value == "?")
        modifier = Modifier::optional;
      else if (modifier_token->value == "*")
        modifier = Modifier::zero_or_more;
      else if (modifier_token->value == "+")
        modifier = Modifier::one_or_more;
    }
    // A "{foo}" grouping joins the surrounding fixed text.
    if (!name_token && !regexp_or_wildcard && modifier == Modifier::none) {
      // An unmodified brace group with no name or regexp merges into the buffer unencoded, so
      // "a{b}c" becomes one fixed part "abc".
      pending_fixed_value_ += prefix;
      return {};
    }
    if (auto r = maybe_add_part_from_pending_fixed_value(); !r) return r;
    // A "{foo}?" grouping: fixed text that carries its own modifier.
    if (!name_token && !regexp_or_wildcard) {
      // "{}?" adds no part.
      if (prefix.empty()) return {};
      auto encoded = encode_(prefix);
      if (!encoded) return encoded.error();
      parts_.push_back(Part{PartType::fixed_text, std::move(*encoded), modifier, {}, {}, {}});
      return {};
    }
    std::string regexp_value;
    // No regexp token means a bare ":name", which gets the segment wildcard.
    if (!regexp_or_wildcard) {
      regexp_value = segment_wildcard_regexp_;
    } else if (regexp_or_wildcard->type == TokenType::asterisk) {
      regexp_value = ".*";
    } else {
      regexp_value = regexp_or_wildcard->value;
    }
    // An explicit "([^/]+?)" or "(.*)" is the same part as ":name" or "*".
    PartType type = PartType::regexp;
    // The type now implies the regexp, so value is cleared, and "(.*)" ends up identical to "*".
    if (regexp_value == segment_wildcard_regexp_) {
      type = PartType::segment_wildcard;
      regexp_value.clear();
    } else if (regexp_value == ".*") {
      type = PartType::full_wildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token) {
      name = name_token->value;
    } else if (regexp_or_wildcard) {
      // Unnamed groups, including "*", take the next counter value: the first is "0", the next
      // "1".
      name = std::to_string(next_numeric_name_++);
    }
    // Linear scan over earlier parts. Fixed text parts have empty names, and name is never empty
    // here, so they never clash.
    for (const Part& part : parts_) {
      if (part.name == name) return base::Error{"invalid pattern: duplicate group name " + name};
    }
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return encoded_prefix.error();
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return encoded_suffix.error();
    parts_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name),
                          std::move(*encoded_prefix), std::move(*encoded_suffix)});
    return {};
  }

  // Holds a reference to the caller's callback; parse_pattern_string keeps the parser within the
  // call, so the callback outlives it.
  const EncodingCallback& encode_;
  std::string segment_wildcard_regexp_;
  std::string prefix_code_point_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  PartList parts_;
  std::string pending_fixed_value_;
  std::size_t next_numeric_name_ = 0;
};

}  // namespace

base::Result<PartList> parse_pattern_string(std::string_view input, const Options& options,
                                            const EncodingCallback& encode) {
  return PatternParser(options, encode).run(input);
}

std::string escape_pattern_string(std::string_view input) {
  std::string result;
  for (char c : input) {
    // Backslash-escapes the chars the tokenizer treats as pattern syntax, so fixed text reparses
    // as fixed text.
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) result += '\\';
    result += c;
  }
  return result;
}

std::string generate_pattern_string(const PartList& parts, const Options& options) {
  std::string result;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none) {
        result += escape_pattern_string(part.value);
        continue;
      }
      result += '{';
      result += escape_pattern_string(part.value);
      result += '}';
      result += modifier_to_string(part.modifier);
      continue;
    }
    // A leading digit marks a counter-assigned name, which is never written out.
    const bool custom_name = !part.name.empty() && !is_ascii_digit(part.name[0]);
    const bool prefix_is_option =
        options.prefix && part.prefix.size() == 1 && part.prefix[0] == options.prefix;
    // A prefix other than the single option char would reparse as separate fixed text unless
    // braced.
    bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && !prefix_is_option);
    // ":name" followed by text that could continue the name needs braces.
    if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
        part.modifier == Modifier::none && next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::fixed_text) {
        needs_grouping =
            !next->value.empty() && is_valid_name_code_point(first_code_point(next->value), false);
      } else {
        needs_grouping = !next->name.empty() && is_ascii_digit(next->name[0]);
      }
    }
    // Otherwise the preceding fixed text's last char would read as this part's prefix.
    if (!needs_grouping && part.prefix.empty() && previous &&
        previous->type == PartType::fixed_text && options.prefix && !previous->value.empty() &&
        previous->value.back() == options.prefix) {
      needs_grouping = true;
    }
    if (needs_grouping) result += '{';
    result += escape_pattern_string(part.prefix);
    if (custom_name) {
      result += ':';
      result += part.name;
    }
    if (part.type == PartType::regexp) {
      result += '(';
      result += part.value;
      result += ')';
    } else if (part.type == PartType::segment_wildcard && !custom_name) {
      result += '(';
      result += PatternParser::segment_wildcard_regexp(options);
      result += ')';
    } else if (part.type == PartType::full_wildcard) {
      // Bare "*" is used only where it cannot be read as a modifier. After an unmodified ":id",
      // ":id*" would become zero_or_more, so "(.*)" is written instead.
      if (!custom_name &&
          (!previous || previous->type == PartType::fixed_text ||
           previous->modifier != Modifier::none || needs_grouping || !part.prefix.empty())) {
        result += '*';
      } else {
        result += "(.*)";
      }
    }
    // Escapes a suffix whose first char could continue the name, e.g. ":id" with suffix "x" gives
    // ":id\x".
    if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false)) {
      result += '\\';
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += '}';
    result += modifier_to_string(part.modifier);
  }
  return result;
}

}  // namespace urlpattern::detail
