/*
 * Reads named arguments of an IPC command from a JSON object payload, or answers every lookup with
 * an error when the payload is bytes or not valid JSON. The constructor scans the text once with
 * Scanner and records, for each top-level key, only where its value starts; arrays under requested
 * byte keys are decoded during that same scan. Each typed getter finds the last member with the
 * key, rescans its value from the recorded offset, and builds a failure message naming the key,
 * the command and the value found. A payload that also carries raw data bytes gets a "data"
 * member, rendered to JSON text on first use.
 */
#include "shell/args.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "base/utf.h"
#include "core/json_run.h"

namespace shell {
namespace {

// ---------------------------------------------------------------------------------------------
// A scanner over JSON text. It validates as it goes and keeps no tree; nesting is tracked on a
// heap stack, so depth costs memory, never the call stack.

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The parts of one number token.
struct NumberToken {
  // The whole token, from sign to exponent, as a view into the scanned text.
  std::string_view text;
  bool negative = false;
  std::string_view digits;  // integer part, without the sign
  // Set when a '.' part or an 'e' part was read; either one makes the token a floating point value
  // in failure messages and rules it out as an integer.
  bool fraction = false;
  bool exponent = false;
};

// Cursor over one text: each method starts at pos_ and, on success, leaves it just past what it
// read. On failure pos_ may be left inside the bad input, so callers give up rather than continue.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : s_(text) {}

  std::size_t pos() const { return pos_; }
  // The getters use this to jump back to a value offset recorded by an earlier scan of the same
  // text; nothing checks that the offset starts a value.
  void seek(std::size_t pos) { pos_ = pos; }
  bool at_end() const { return pos_ >= s_.size(); }
  // Gives '\0' past the end, so peek() alone cannot tell the end from a NUL byte; that is why
  // at_end() checks sit beside it.
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }

  void skip_ws() {
    while (pos_ < s_.size() && is_ws(s_[pos_])) ++pos_;
  }

  bool take(char c) {
    // The at_end() check keeps take('\0') from succeeding past the end, where peek() also returns
    // '\0'.
    if (peek() != c || at_end()) return false;
    ++pos_;
    return true;
  }

  // At '"': moves past the closing quote. `escaped` tells whether the body holds escapes.
  bool skip_string(std::string_view* body = nullptr, bool* escaped = nullptr) {
    if (!take('"')) return false;
    const std::size_t begin = pos_;
    bool any_escape = false;
    while (pos_ < s_.size()) {
      // Jumps over a run of bytes; the byte it stops at is sorted by the branches below, and any
      // byte none of them handles is stepped over by the ++pos_ at the loop's end.
      pos_ = detail::plain_json_run(s_, pos_);
      if (pos_ >= s_.size()) break;
      const unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        if (body) *body = s_.substr(begin, pos_ - begin);
        if (escaped) *escaped = any_escape;
        ++pos_;
        return true;
      }
      // Raw control characters are not allowed inside a JSON string.
      if (c < 0x20) return false;
      if (c >= 0x80) {
        if (!skip_utf8_sequence()) return false;
        continue;
      }
      if (c == '\\') {
        any_escape = true;
        // A backslash as the last byte leaves the string unterminated.
        if (++pos_ >= s_.size()) return false;
        const char e = s_[pos_];
        if (e == 'u') {
          // The four hex digits sit at pos_ + 1 to pos_ + 4, and all of them must lie inside the
          // text.
          if (pos_ + 4 >= s_.size()) return false;
          for (int k = 1; k <= 4; ++k) {
            if (hex_value(s_[pos_ + k]) < 0) return false;
          }
          // pos_ lands on the last hex digit; the ++pos_ below steps past it.
          pos_ += 4;
        } else if (std::strchr("\"\\/bfnrt", e) == nullptr || e == '\0') {
          return false;
        }
      }
      ++pos_;
    }
    // The text ended before the closing quote.
    return false;
  }

  // At a byte of 0x80 or above inside a string: moves past one well-formed UTF-8 sequence (no
  // overlong form, no surrogate, nothing above U+10FFFF).
  bool skip_utf8_sequence() {
    const auto at = [&](std::size_t k) {
      // Bytes past the end read as 0, which fails every range and continuation test, so a sequence
      // cut off by the end of the text is refused.
      return pos_ + k < s_.size() ? static_cast<unsigned char>(s_[pos_ + k]) : 0u;
    };
    const unsigned lead = at(0);
    const auto cont = [&](std::size_t k) { return (at(k) & 0xC0u) == 0x80u; };
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // After E0 the second byte must be A0..BF, ruling out overlong three-byte forms; after ED it
      // must be 80..9F, ruling out the surrogates D800..DFFF.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      // After F0 the second byte must be 90..BF, ruling out overlong four-byte forms; after F4 it
      // must be 80..8F, so nothing passes U+10FFFF.
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      // C0 and C1 (overlong two-byte leads), bare continuation bytes 80..BF and F5..FF start no
      // valid sequence.
      return false;
    }
    if (at(1) < low || at(1) > high) return false;
    // Bytes after the second need only the 10xxxxxx continuation pattern.
    for (std::size_t k = 2; k < length; ++k) {
      if (!cont(k)) return false;
    }
    pos_ += length;
    return true;
  }

  // number = [ minus ] int [ frac ] [ exp ]
  bool number(NumberToken& out) {
    const std::size_t begin = pos_;
    out = NumberToken{};
    if (peek() == '-') {
      out.negative = true;
      ++pos_;
    }
    const std::size_t digits_begin = pos_;
    // A leading 0 stands alone: "012" stops after the '0', and the leftover '1' then fails the
    // grammar around the number.
    if (peek() == '0' && !at_end()) {
      ++pos_;
    } else if (is_digit(peek()) && !at_end()) {
      while (!at_end() && is_digit(peek())) ++pos_;
    } else {
      return false;
    }
    // digits is "0" for both 0 and -0, which integer_text and element rely on.
    out.digits = s_.substr(digits_begin, pos_ - digits_begin);
    if (!at_end() && peek() == '.') {
      out.fraction = true;
      ++pos_;
      // A '.' or an exponent marker needs at least one digit after it, so "1." and "1e" are
      // refused.
      if (at_end() || !is_digit(peek())) return false;
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      out.exponent = true;
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (at_end() || !is_digit(peek())) return false;
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    out.text = s_.substr(begin, pos_ - begin);
    return true;
  }

  bool literal(std::string_view word) {
    // substr stops at the end of the text, so a truncated "tru" compares unequal instead of
    // reading further.
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Skips one whole value. When the value is an array, counts its elements into `elements`.
  bool skip_value(std::size_t* elements = nullptr) {
    std::vector<char> open;  // '[' or '{' per level
    // value: a value must start here; key: a member name and ':' come next; after: a ',' or the
    // closing bracket of the innermost open level comes next.
    enum class Want { value, key, after };
    Want want = Want::value;
    for (;;) {
      skip_ws();
      if (at_end()) return false;
      const char c = peek();
      if (want == Want::key) {
        // Member names must be strings, so a trailing comma such as {"a":1,} fails here on the
        // '}'.
        if (!skip_string()) return false;
        skip_ws();
        if (!take(':')) return false;
        want = Want::value;
        continue;
      }
      if (want == Want::after) {
        if (open.empty()) return true;
        const bool in_object = open.back() == '{';
        if (c == ',') {
          ++pos_;
          if (in_object) {
            want = Want::key;
          } else {
            // Only commas of the outermost array count, each adding the element after it; the
            // first element was counted when the array opened. For example, [1,[2,3]] gives 2.
            if (elements && open.size() == 1) ++*elements;
            want = Want::value;
          }
        } else if (c == (in_object ? '}' : ']')) {
          ++pos_;
          open.pop_back();
          if (open.empty()) return true;
        } else {
          return false;
        }
        continue;
      }
      // A value.
      NumberToken number_token;
      switch (c) {
        case '{':
        case '[': {
          ++pos_;
          skip_ws();
          const char close = c == '{' ? '}' : ']';
          // An empty container is closed at once and never pushed, so "[]" counts no elements, and
          // a top-level one is the whole value.
          if (take(close)) {
            want = Want::after;
            if (open.empty()) return true;
            break;
          }
          open.push_back(c);
          if (c == '[' && elements && open.size() == 1) ++*elements;
          want = c == '{' ? Want::key : Want::value;
          break;
        }
        case '"':
          if (!skip_string()) return false;
          want = Want::after;
          break;
        case 't':
          if (!literal("true")) return false;
          want = Want::after;
          break;
        case 'f':
          if (!literal("false")) return false;
          want = Want::after;
          break;
        case 'n':
          if (!literal("null")) return false;
          want = Want::after;
          break;
        default:
          // Anything else, including a stray ']' or ',', is not a value.
          if (c != '-' && !is_digit(c)) return false;
          if (!number(number_token)) return false;
          want = Want::after;
          break;
      }
      // A scalar with nothing open is the whole value; returning here stops the scan right after
      // it.
      if (want == Want::after && open.empty()) return true;
    }
  }

  // At '[': validates the whole array and decodes its elements to bytes on the way. Decoding
  // stops at the first element that is not an integer from 0 to 255 (its offset goes to
  // `bad_at`); the rest is still validated.
  bool byte_array(std::vector<std::uint8_t>& out, std::size_t& bad_at) {
    ++pos_;
    skip_ws();
    // "[]" decodes to no bytes.
    if (take(']')) return true;
    // Every element but the last takes at least two characters ("7,"); the array may be a
    // small part of the text, so the first block is bounded and growth does the rest.
    out.reserve(std::min<std::size_t>((s_.size() - pos_) / 2 + 1, 1 << 16));
    const char* const text = s_.data();
    const std::size_t size = s_.size();
    for (;;) {
      std::size_t p = pos_;
      // The common element: one to three digits, no sign, fraction or exponent, up to 255.
      unsigned value = 0;
      std::size_t digits = 0;
      // Reads at most four digits: a fourth one already rules the element out of the fast path, so
      // longer runs never overflow value.
      while (p < size && digits < 4 && is_digit(text[p])) {
        value = value * 10 + static_cast<unsigned>(text[p] - '0');
        ++p;
        ++digits;
      }
      // The fast path takes an element only when it is 1 to 3 digits, at most 255, has no leading
      // zero unless it is "0", and is not followed by '.', 'e', 'E' or a digit. "7" and "255"
      // pass; "256", "07", "1.5" and "-1" go to element().
      const bool plain = digits > 0 && digits < 4 && value <= 255 &&
                         (digits == 1 || text[pos_] != '0') &&
                         (p >= size || (text[p] != '.' && text[p] != 'e' && text[p] != 'E' &&
                                        !is_digit(text[p])));
      // Once an element has been refused, later elements are only validated and never appended, so
      // out holds exactly the bytes before the first bad one.
      if (plain && bad_at == std::string_view::npos) {
        out.push_back(static_cast<std::uint8_t>(value));
        pos_ = p;
      } else if (!element(out, bad_at)) {
        return false;
      }
      // Separator.
      if (pos_ < size && text[pos_] == ',') {
        ++pos_;
      } else {
        skip_ws();
        if (take(']')) return true;
        if (!take(',')) return false;
      }
      // The next element cannot be ']', since element() refuses it as no value, so "[1,]" fails.
      skip_ws();
    }
  }

 private:
  // One element off the common path: validated; decoded when it still can be.
  bool element(std::vector<std::uint8_t>& out, std::size_t& bad_at) {
    const std::size_t at = pos_;
    const char c = peek();
    // After the first refusal, or for any value that is not a number (string, container, literal),
    // the value is only validated; its offset becomes bad_at if it is the first refusal.
    if (bad_at != std::string_view::npos || (c != '-' && !is_digit(c))) {
      if (!skip_value()) return false;
      if (bad_at == std::string_view::npos) bad_at = at;
      return true;
    }
    NumberToken n;
    if (!number(n)) return false;
    // Of numbers that missed the fast path, only -0 (digits "0", no fraction or exponent) is a
    // byte; "256", "-3" and "1e2" mark bad_at.
    if (!n.fraction && !n.exponent && n.digits == "0") {
      out.push_back(0);  // -0
    } else {
      bad_at = at;
    }
    return true;
  }

  // The text is viewed, not owned: every body and token handed out points into it.
  std::string_view s_;
  std::size_t pos_ = 0;
};

// Reads a JSON string body (between the quotes, already validated). An unpaired surrogate
// escape becomes U+FFFD: the text handed on is always well-formed UTF-8.
std::string unescape(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  const auto hex4 = [&](std::size_t at) {
    char32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      v = (v << 4) | static_cast<char32_t>(hex_value(body[at + k]));
    }
    return v;
  };
  // An unescaped run is copied whole, up to the next backslash.
  for (std::size_t i = 0; i < body.size();) {
    const char c = body[i];
    if (c != '\\') {
      const std::size_t run = body.find('\\', i);
      const std::size_t end = run == std::string_view::npos ? body.size() : run;
      out.append(body.substr(i, end - i));
      i = end;
      continue;
    }
    // skip_string has already checked the body, so a backslash is followed by its escape letter
    // and, for 'u', by four hex digits.
    const char e = body[i + 1];
    i += 2;
    if (e != 'u') {
      // One-letter escapes: the letter and what it stands for; \" \\ \/ stand for themselves.
      static constexpr std::string_view pairs = "b\bf\fn\nr\rt\t";
      const std::size_t at = pairs.find(e);
      // at % 2 == 0 makes sure the match is a letter and not the control character after it: 'n'
      // is found at 4 and yields pairs[5], '\n'.
      out.push_back(at != std::string_view::npos && at % 2 == 0 ? pairs[at + 1] : e);
      continue;
    }
    char32_t cp = hex4(i);
    i += 4;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 6 <= body.size() && body[i] == '\\' && body[i + 1] == 'u') {
        const char32_t low = hex4(i + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        } else {
          // The following escape is not consumed here, so it is decoded on its own in the next
          // pass.
          cp = 0xFFFD;
        }
      } else {
        cp = 0xFFFD;
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      // A low surrogate with no high one before it.
      cp = 0xFFFD;
    }
    base::append_utf8(out, cp);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// How a value found is named in a failure.

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// The string between double quotes, with quotes, backslashes and control characters escaped.
std::string quote_string(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  // Room for the text as it is, a few escapes and the words of a message around it; pages never
  // written are never touched.
  out.reserve(text.size() + text.size() / 8 + 128);
  out.push_back('"');
  for (std::size_t pos = 0; pos < text.size();) {
    // Printable ASCII other than the quote and the backslash stands for itself: whole runs of it
    // are copied at once.
    std::size_t run = detail::plain_json_run(text, pos);
    // A DEL byte inside the run ends the run there, so the DEL goes through the escaping below
    // instead of being copied.
    if (const void* del = std::memchr(text.data() + pos, 0x7F, run - pos)) {
      run = static_cast<std::size_t>(static_cast<const char*>(del) - text.data());
    }
    if (run > pos) {
      out.append(text.substr(pos, run - pos));
      pos = run;
      continue;
    }
    const std::size_t at = pos;
    // next_code_point moves pos past one code point; at..pos then spans its bytes, which are
    // copied as they are when no escape applies.
    const char32_t cp = base::next_code_point(text, pos);
    const char* escape = nullptr;
    switch (cp) {
      case '"':
        escape = "\\\"";
        break;
      case '\\':
        escape = "\\\\";
        break;
      case '\n':
        escape = "\\n";
        break;
      case '\r':
        escape = "\\r";
        break;
      case '\t':
        escape = "\\t";
        break;
      case 0:
        // NUL gets the short escape \0 ahead of the general form.
        escape = "\\0";
        break;
      default:
        break;
    }
    if (escape) {
      out += escape;
    } else if (is_control(cp)) {
      out += "\\u{";
      if (cp >= 0x10) out.push_back(hex[cp >> 4]);
      out.push_back(hex[cp & 0xF]);
      out += "}";
    } else {
      out.append(text.substr(at, pos - at));
    }
  }
  out += "\"";
  return out;
}

// Integers are named by their digits, whatever their size; -0 is zero.
std::string integer_text(const NumberToken& n) {
  // Digits "0" with the sign set prints "0"; other negatives keep their sign, so "-12" stays
  // "-12".
  if (!n.negative || n.digits == "0") return std::string(n.digits);
  return "-" + std::string(n.digits);
}

// The shortest text that reads back as the same double, always with a decimal point or an
// exponent: 1.0, 0.5, 1e300, 1.5e-7, -0.0. Plain notation from 1e-4 up to 1e16.
std::string float_text(const NumberToken& n) {
  double value = 0;
  const auto parsed = std::from_chars(n.text.data(), n.text.data() + n.text.size(), value);
  // from_chars reports out of range for magnitudes a double cannot hold, so such a token is shown
  // as written.
  if (parsed.ec != std::errc() || !std::isfinite(value)) {
    return std::string(n.text);  // beyond the range of a double (1e400): as written
  }
  // signbit keeps the sign of -0.0, which compares equal to 0 and would otherwise print as 0.0.
  std::string out = std::signbit(value) ? "-" : "";
  value = std::fabs(value);
  if (value == 0) return out + "0.0";
  char buffer[64];
  // Without a precision, to_chars gives the shortest scientific text that reads back to the same
  // double.
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view sci(buffer, static_cast<std::size_t>(written.ptr - buffer));
  // d[.ddd]e±XX
  const std::size_t e_at = sci.find('e');
  std::string digits(1, sci[0]);
  // digits is the significand without its point: "1.2345e+02" gives "12345".
  if (e_at > 1) digits.append(sci.substr(2, e_at - 2));
  int exponent = 0;
  // Skips the 'e' and any '+'; a '-' is left for from_chars to read as the sign.
  std::from_chars(sci.data() + e_at + (sci[e_at + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                  exponent);
  if (exponent >= -4 && exponent < 16) {
    if (exponent >= 0) {
      const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
      // All digits fit in the integer part, which is padded with zeros and given ".0": 1e2 gives
      // digits "1", whole 3, so "100.0".
      if (digits.size() <= whole) {
        out += digits + std::string(whole - digits.size(), '0') + ".0";
      } else {
        // 123.45 gives digits "12345", exponent 2, whole 3, so "123.45".
        out += digits.substr(0, whole) + "." + digits.substr(whole);
      }
    } else {
      // 0.00012 gives digits "12", exponent -4, so "0." + "000" + "12".
      out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
  } else {
    // 1.5e-7 stays "1.5e-7" and 1e300 becomes "1e300", with the exponent written without '+' or
    // zero padding.
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "e" + std::to_string(exponent);
  }
  return out;
}

// The value at the scanner's position (validated text), as a failure names it.
std::string describe(Scanner& scan) {
  switch (scan.peek()) {
    case 'n':
      return "null";
    case 't':
      return "boolean `true`";
    case 'f':
      return "boolean `false`";
    case '[':
      return "sequence";
    case '{':
      return "map";
    case '"': {
      std::string_view body;
      // Only the body view is used, not the scanner's position after the string.
      scan.skip_string(&body);
      // A body without escapes is its own text: quoted straight from the payload.
      if (body.find('\\') == std::string_view::npos) return "string " + quote_string(body);
      return "string " + quote_string(unescape(body));
    }
    default: {
      NumberToken n;
      // Anything else at a validated value position is a number.
      scan.number(n);
      if (n.fraction || n.exponent) return "floating point `" + float_text(n) + "`";
      return "integer `" + integer_text(n) + "`";
    }
  }
}

bool key_equals(std::string_view body, bool escaped, std::string_view key) {
  if (!escaped) return body == key;
  return unescape(body) == key;
}

// ---------------------------------------------------------------------------------------------
// The failures.

base::Error bytes_payload(std::string_view command, std::string_view key) {
  std::string detail = "command ";
  detail.append(command).append(" expected a value for key ").append(key);
  detail.append(" but the IPC call used a bytes payload");
  return invalid_args(key, command, detail);
}

base::Error malformed(std::string_view command, std::string_view key) {
  return invalid_args(key, command, "the arguments are not valid JSON");
}

// The message of invalid_args around `found`, built in found's own block: it may hold a whole
// string argument of the page's, which is then not copied again.
base::Error invalid_args_around(std::string_view key, std::string_view command,
                                std::string_view before, std::string found,
                                std::string_view expected) {
  std::string prefix = "invalid args `";
  prefix.append(key).append("` for command `").append(command).append("`: ").append(before);
  // found's buffer grows in place: the prefix is inserted before it and the expected type
  // appended, giving "invalid args `k` for command `c`: invalid type: <found>, expected
  // <expected>".
  found.insert(0, prefix);
  found.append(", expected ").append(expected);
  return base::Error{std::move(found)};
}

base::Error invalid_type(std::string_view command, std::string_view key, std::string found,
                         std::string_view expected) {
  return invalid_args_around(key, command, "invalid type: ", std::move(found), expected);
}

base::Error invalid_value(std::string_view command, std::string_view key, std::string found,
                          std::string_view expected) {
  return invalid_args_around(key, command, "invalid value: ", std::move(found), expected);
}

// The integer at the scanner's position, from 0 to `max`; `expected` names the type.
base::Result<std::uint64_t> unsigned_at(Scanner& scan, std::string_view command,
                                        std::string_view key, std::uint64_t max,
                                        std::string_view expected) {
  const char c = scan.peek();
  // A value that is not a number is a type error named by describe: "x" in quotes gives string
  // "x".
  if (c != '-' && !is_digit(c)) return invalid_type(command, key, describe(scan), expected);
  NumberToken n;
  scan.number(n);
  // Fractions and exponents are a type error even when the value is whole, so 1.0 and 1e2 are
  // refused.
  if (n.fraction || n.exponent) {
    return invalid_type(command, key, "floating point `" + float_text(n) + "`", expected);
  }
  // Twenty digits can overflow 64 bits; nineteen never do.
  bool in_range = n.digits.size() < 20 && (!n.negative || n.digits == "0");
  std::uint64_t value = 0;
  if (in_range) {
    for (const char d : n.digits) value = value * 10 + static_cast<std::uint64_t>(d - '0');
    in_range = value <= max;
  }
  // Range errors name the integer as written: 256 for a u8 gives "invalid value: integer `256`,
  // expected u8".
  if (!in_range) {
    return invalid_value(command, key, "integer `" + integer_text(n) + "`", expected);
  }
  return value;
}

}  // namespace

// Common form of every argument failure: "invalid args `key` for command `command`: " followed by
// the detail.
base::Error invalid_args(std::string_view key, std::string_view command, std::string_view detail) {
  std::string message = "invalid args `";
  message.append(key).append("` for command `").append(command).append("`: ").append(detail);
  return base::Error{std::move(message)};
}

base::Error missing_key(std::string_view command, std::string_view key) {
  std::string detail = "command ";
  detail.append(command).append(" missing required key ").append(key);
  return invalid_args(key, command, detail);
}

Arguments::Arguments(const Payload& payload, std::initializer_list<std::string_view> byte_keys)
    : payload_(&payload) {
  // A bytes payload has no JSON to read; members_ stays empty and every lookup reports the bytes
  // payload.
  if (payload.kind == Payload::Kind::bytes) {
    state_ = State::bytes_payload;
    return;
  }
  text_ = payload.json;
  // On a syntax error the members read so far are dropped, and lookup() reports the malformed
  // state before looking at members.
  if (!read(byte_keys)) {
    state_ = State::malformed;
    members_.clear();
  }
}

bool Arguments::read(std::initializer_list<std::string_view> byte_keys) {
  Scanner scan(text_);
  scan.skip_ws();
  // Valid JSON that is not an object, such as [] or 5, is accepted with no members, so lookups
  // find nothing.
  if (scan.peek() != '{' || scan.at_end()) {
    // Not an object: no keys, but still one whole value.
    if (!scan.skip_value()) return false;
  } else {
    scan.take('{');
    scan.skip_ws();
    if (!scan.take('}')) {
      for (;;) {
        Member member;
        scan.skip_ws();
        // key is a view of the raw body in text_; escaped tells later comparisons whether it must
        // be unescaped first.
        if (!scan.skip_string(&member.key, &member.escaped)) return false;
        scan.skip_ws();
        if (!scan.take(':')) return false;
        scan.skip_ws();
        // Only the offset is kept; getters rescan the value from it.
        member.value_at = scan.pos();
        bool wanted = false;
        // Arrays under the requested byte keys are decoded in this same pass instead of being
        // skipped and scanned again later.
        if (scan.peek() == '[' && !scan.at_end()) {
          for (std::string_view key : byte_keys) {
            if (key_equals(member.key, member.escaped, key)) wanted = true;
          }
        }
        if (wanted) {
          member.decoded = true;
          if (!scan.byte_array(member.bytes, member.bad_element)) return false;
        } else if (!scan.skip_value()) {
          return false;
        }
        // Duplicate keys are all kept; find() takes the last.
        members_.push_back(std::move(member));
        scan.skip_ws();
        // After a ',' another member must follow, and skip_string refuses a '}', so trailing
        // commas fail.
        if (scan.take(',')) continue;
        if (scan.take('}')) break;
        return false;
      }
    }
    // The data bytes sent beside the JSON become a "data" member at the end of the list, so find()
    // prefers it to any "data" key in the text; dense marks that its value is those bytes, not
    // text_.
    if (payload_->data_bytes) {
      Member member;
      member.key = "data";
      member.decoded = true;
      member.dense = true;
      members_.push_back(std::move(member));
    }
  }
  // Only whitespace may follow the value.
  scan.skip_ws();
  return scan.at_end();
}

const Arguments::Member* Arguments::find(std::string_view key) const {
  // The last of duplicate keys wins.
  for (auto member = members_.rbegin(); member != members_.rend(); ++member) {
    // Keys are compared after unescaping, so the same name written with escapes also counts as a
    // duplicate.
    if (key_equals(member->key, member->escaped, key)) return &*member;
  }
  return nullptr;
}

std::pair<std::string_view, std::size_t> Arguments::value_of(const Member& member) const {
  // Ordinary members point into text_ at their recorded offset.
  if (!member.dense) return {text_, member.value_at};
  // The data bytes are rendered as JSON once and cached on the payload for later calls: {7, 255}
  // gives "[7,255]" at offset 0.
  if (!payload_->data_text) {
    const std::vector<std::uint8_t>& bytes = *payload_->data_bytes;
    std::string text = "[";
    // Up to three digits and a comma per byte, plus the two brackets.
    text.reserve(bytes.size() * 4 + 2);
    char digits[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i) text.push_back(',');
      const auto written = std::to_chars(digits, digits + sizeof digits, bytes[i]);
      text.append(digits, written.ptr);
    }
    text.push_back(']');
    payload_->data_text = std::move(text);
  }
  return {*payload_->data_text, 0};
}

base::Result<const Arguments::Member*> Arguments::lookup(std::string_view command,
                                                         std::string_view key) const {
  // The payload's state is checked before the key, so a bytes or malformed payload fails even for
  // optional keys.
  if (state_ == State::bytes_payload) return bytes_payload(command, key);
  if (state_ == State::malformed) return malformed(command, key);
  return find(key);
}

base::Result<std::optional<std::string>> Arguments::optional_string(std::string_view command,
                                                                    std::string_view key) const {
  auto looked_up = lookup(command, key);
  if (!looked_up) return looked_up.error();
  const Member* member = *looked_up;
  // An absent key and an explicit null both give an empty optional.
  if (!member) return std::optional<std::string>();
  const auto [text, at] = value_of(*member);
  Scanner scan(text);
  scan.seek(at);
  // In validated text only null starts with 'n'.
  if (scan.peek() == 'n') return std::optional<std::string>();
  if (scan.peek() == '"') {
    std::string_view body;
    scan.skip_string(&body);
    return std::optional<std::string>(unescape(body));
  }
  return invalid_type(command, key, describe(scan), "a string");
}

base::Result<std::string> Arguments::string(std::string_view command,
                                            std::string_view key) const {
  auto looked_up = lookup(command, key);
  if (!looked_up) return looked_up.error();
  const Member* member = *looked_up;
  // Unlike optional_string, null is a type error here, named "null".
  if (!member) return missing_key(command, key);
  const auto [text, at] = value_of(*member);
  Scanner scan(text);
  scan.seek(at);
  if (scan.peek() != '"') return invalid_type(command, key, describe(scan), "a string");
  std::string_view body;
  scan.skip_string(&body);
  return unescape(body);
}

base::Result<std::uint32_t> Arguments::u32(std::string_view command, std::string_view key) const {
  auto looked_up = lookup(command, key);
  if (!looked_up) return looked_up.error();
  const Member* member = *looked_up;
  if (!member) return missing_key(command, key);
  const auto [text, at] = value_of(*member);
  Scanner scan(text);
  scan.seek(at);
  // -0 reads as 0, while 4294967296 or -1 fail as an invalid value.
  auto value = unsigned_at(scan, command, key, 0xFFFF'FFFFu, "u32");
  if (!value) return value.error();
  return static_cast<std::uint32_t>(*value);
}

base::Result<double> Arguments::number(std::string_view command, std::string_view key) const {
  auto looked_up = lookup(command, key);
  if (!looked_up) return looked_up.error();
  const Member* member = *looked_up;
  if (!member) return missing_key(command, key);
  const auto [text, at] = value_of(*member);
  Scanner scan(text);
  scan.seek(at);
  const char c = scan.peek();
  if (c != '-' && !is_digit(c)) return invalid_type(command, key, describe(scan), "a number");
  NumberToken n;
  scan.number(n);
  double value = 0;
  // The validated token is in from_chars' syntax, so only out-of-range magnitudes fail, such as
  // 1e400, which is named as written.
  const auto parsed = std::from_chars(n.text.data(), n.text.data() + n.text.size(), value);
  if (parsed.ec != std::errc()) {
    const bool integer = !n.fraction && !n.exponent;
    return invalid_value(command, key,
                         integer ? "integer `" + integer_text(n) + "`"
                                 : "floating point `" + std::string(n.text) + "`",
                         "a number");
  }
  return value;
}

base::Result<std::optional<std::string_view>> Arguments::raw(std::string_view command,
                                                             std::string_view key) const {
  auto looked_up = lookup(command, key);
  if (!looked_up) return looked_up.error();
  const Member* member = *looked_up;
  if (!member) return std::optional<std::string_view>();
  const auto [text, at] = value_of(*member);
  Scanner scan(text);
  scan.seek(at);
  // The returned view spans the value exactly as written, leaving out the whitespace after it.
  scan.skip_value();
  return std::optional<std::string_view>(text.substr(at, scan.pos() - at));
}

base::Result<std::vector<std::uint8_t>> Arguments::bytes(std::string_view command,
                                                         std::string_view key) {
  auto looked_up = lookup(command, key);
  if (!looked_up) return looked_up.error();
  const Member* found = *looked_up;
  if (!found) return missing_key(command, key);
  // The member is reached by index because lookup hands out a const pointer and decoding fills the
  // member in.
  Member& member = members_[static_cast<std::size_t>(found - members_.data())];
  // Every element sent as a byte is one: nothing to refuse.
  if (member.dense) return *payload_->data_bytes;
  Scanner scan(text_);
  scan.seek(member.value_at);
  if (scan.peek() != '[') return invalid_type(command, key, describe(scan), "a sequence");
  // Members not decoded during the constructor's scan, whose keys were not passed as byte keys,
  // are decoded now, once.
  if (!member.decoded) {
    member.decoded = true;
    // The constructor's scan has already validated the array, so the result is not checked.
    scan.byte_array(member.bytes, member.bad_element);
  }
  if (member.bad_element != std::string_view::npos) {
    // The first element that is no byte, named as the failure names it.
    scan.seek(member.bad_element);
    // unsigned_at with a max of 255 rebuilds the failure for that element: "-1" gives an invalid
    // value, and "1.5" or a string gives an invalid type, each expecting u8.
    auto value = unsigned_at(scan, command, key, 255, "u8");
    if (!value) return value.error();
  }
  // The bytes are moved out of the member.
  return std::move(member.bytes);
}

base::Result<std::optional<std::string>> decode_optional_string(const Payload& payload,
                                                                std::string_view command,
                                                                std::string_view key) {
  // Each call builds its own Arguments, so the payload is scanned again for every key read.
  return Arguments(payload).optional_string(command, key);
}

base::Result<std::string> decode_string(const Payload& payload, std::string_view command,
                                        std::string_view key) {
  return Arguments(payload).string(command, key);
}

base::Result<std::uint32_t> decode_u32(const Payload& payload, std::string_view command,
                                       std::string_view key) {
  return Arguments(payload).u32(command, key);
}

base::Result<double> decode_number(const Payload& payload, std::string_view command,
                                   std::string_view key) {
  return Arguments(payload).number(command, key);
}

base::Result<std::optional<std::string_view>> decode_raw(const Payload& payload,
                                                         std::string_view command,
                                                         std::string_view key) {
  return Arguments(payload).raw(command, key);
}

base::Result<std::vector<std::uint8_t>> decode_bytes(const Payload& payload,
                                                     std::string_view command,
                                                     std::string_view key) {
  // Passing the key as a byte key decodes its array during the constructor's single scan.
  return Arguments(payload, {key}).bytes(command, key);
}

base::Result<std::optional<std::string>> decode_optional_string(const CommandCall& call,
                                                                std::string_view command,
                                                                std::string_view key) {
  // The CommandCall overloads forward the call's payload unchanged.
  return decode_optional_string(call.payload, command, key);
}

base::Result<std::string> decode_string(const CommandCall& call, std::string_view command,
                                        std::string_view key) {
  return decode_string(call.payload, command, key);
}

base::Result<std::uint32_t> decode_u32(const CommandCall& call, std::string_view command,
                                       std::string_view key) {
  return decode_u32(call.payload, command, key);
}

base::Result<double> decode_number(const CommandCall& call, std::string_view command,
                                   std::string_view key) {
  return decode_number(call.payload, command, key);
}

base::Result<std::optional<std::string_view>> decode_raw(const CommandCall& call,
                                                         std::string_view command,
                                                         std::string_view key) {
  return decode_raw(call.payload, command, key);
}

base::Result<std::vector<std::uint8_t>> decode_bytes(const CommandCall& call,
                                                     std::string_view command,
                                                     std::string_view key) {
  return decode_bytes(call.payload, command, key);
}

}  // namespace shell
