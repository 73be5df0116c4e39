/*
 * Reads the command channel's JSON messages without building a tree of them. Scanners for strings,
 * numbers, literals and nested values each return the offset just past what they accept, or npos.
 * parse_envelope walks the top-level object member by member and runs scan_value on each value. It
 * decodes only the known fields and keeps the first fault, yet still reads the members after it,
 * so a MalformedCall can carry the key, callback and error ids. base64_decode turns the bytes and
 * dataBytes texts into raw bytes, and callback_script wraps an answer for the page.
 */
#include "core/channel.h"

#include <array>
#include <limits>

#include "base/utf.h"
#include "core/json_run.h"

namespace shell::detail {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_ws(std::string_view t, std::size_t pos) {
  while (pos < t.size() && is_ws(t[pos])) ++pos;
  return pos;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The \uXXXX escape at t[pos] (pos at the backslash); -1 when it is not one.
long read_u_escape(std::string_view t, std::size_t pos) {
  // Needs six bytes: the backslash, 'u' and four hex digits, so the result is 0 to 0xFFFF. For
  // example "00e9" folds as ((0*16+0)*16+14)*16+9 = 233.
  if (pos + 6 > t.size() || t[pos] != '\\' || t[pos + 1] != 'u') return -1;
  long value = 0;
  for (std::size_t i = pos + 2; i < pos + 6; ++i) {
    const int h = hex_value(t[i]);
    if (h < 0) return -1;
    value = value * 16 + h;
  }
  return value;
}

// Length of the well-formed UTF-8 sequence at t[pos] (Unicode table 3-7), 0 when ill-formed.
std::size_t utf8_length(std::string_view t, std::size_t pos) {
  // Past the end, byte gives 0x100, which lies outside every range tested below, so a truncated
  // sequence fails its tail check instead of reading out of bounds.
  const auto byte = [&](std::size_t i) -> unsigned {
    return pos + i < t.size() ? static_cast<unsigned char>(t[pos + i]) : 0x100;
  };
  const auto tail = [&](std::size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return byte(i) >= lo && byte(i) <= hi;
  };
  const unsigned b0 = byte(0);
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) return tail(1) ? 2 : 0;
  // Lead bytes C0, C1 and F5 to FF reach the final return 0. E0 needs A0 or more next, which
  // refuses overlong forms, and ED allows at most 9F, which refuses surrogates. F0 needs 90 or
  // more, and F4 allows at most 8F, which caps the sequence at U+10FFFF. For example E2 82 AC
  // gives 3.
  if (b0 == 0xE0) return tail(1, 0xA0) && tail(2) ? 3 : 0;
  if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) return tail(1) && tail(2) ? 3 : 0;
  if (b0 == 0xED) return tail(1, 0x80, 0x9F) && tail(2) ? 3 : 0;
  if (b0 == 0xF0) return tail(1, 0x90) && tail(2) && tail(3) ? 4 : 0;
  if (b0 >= 0xF1 && b0 <= 0xF3) return tail(1) && tail(2) && tail(3) ? 4 : 0;
  if (b0 == 0xF4) return tail(1, 0x80, 0x8F) && tail(2) && tail(3) ? 4 : 0;
  return 0;
}

// The end of the string that opens at t[pos], or npos. Escapes must name whole code points:
// a lone surrogate is refused, as the JSON reader behind the channel refuses it.
std::size_t scan_string(std::string_view t, std::size_t pos) {
  ++pos;  // the opening quote
  while (pos < t.size()) {
    pos = plain_json_run(t, pos);
    if (pos >= t.size()) break;
    const unsigned char c = static_cast<unsigned char>(t[pos]);
    if (c == '"') return pos + 1;
    // A raw control byte below 0x20 must be escaped in JSON, so one inside the string refuses the
    // whole string.
    if (c < 0x20) return npos;
    if (c == '\\') {
      if (pos + 1 >= t.size()) return npos;
      const char e = t[pos + 1];
      if (e == 'u') {
        const long unit = read_u_escape(t, pos);
        if (unit < 0) return npos;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return npos;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          const long low = read_u_escape(t, pos + 6);
          if (low < 0xDC00 || low > 0xDFFF) return npos;
          pos += 12;
        } else {
          pos += 6;
        }
        continue;
      }
      if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' &&
          e != 't') {
        return npos;
      }
      pos += 2;
      continue;
    }
    // Any other byte must start a well-formed UTF-8 sequence, and the whole sequence is passed
    // over at once.
    const std::size_t n = utf8_length(t, pos);
    if (n == 0) return npos;
    pos += n;
  }
  // The text ended before the closing quote.
  return npos;
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
std::size_t scan_number(std::string_view t, std::size_t pos) {
  // For example "-0.5e+3" takes the minus, a single '0', ".5" and "e+3", and ends at 7. In "01"
  // the scan stops after the '0' and returns 1, so the '1' is left to the caller as a stray byte.
  if (pos < t.size() && t[pos] == '-') ++pos;
  if (pos >= t.size()) return npos;
  if (t[pos] == '0') {
    ++pos;
  } else if (is_digit(t[pos])) {
    while (pos < t.size() && is_digit(t[pos])) ++pos;
  } else {
    return npos;
  }
  if (pos < t.size() && t[pos] == '.') {
    ++pos;
    // A dot or an exponent needs at least one digit after it, so "1." and "1e" return npos.
    if (pos >= t.size() || !is_digit(t[pos])) return npos;
    while (pos < t.size() && is_digit(t[pos])) ++pos;
  }
  if (pos < t.size() && (t[pos] == 'e' || t[pos] == 'E')) {
    ++pos;
    if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) ++pos;
    if (pos >= t.size() || !is_digit(t[pos])) return npos;
    while (pos < t.size() && is_digit(t[pos])) ++pos;
  }
  return pos;
}

// substr clamps at the end of t, so a truncated "tru" compares unequal instead of reading past the
// text.
std::size_t scan_literal(std::string_view t, std::size_t pos, std::string_view word) {
  return t.substr(pos, word.size()) == word ? pos + word.size() : npos;
}

// A depth fault is kept apart from syntax so that parse_envelope can report nesting with its own
// message.
enum class Fault { none, syntax, depth };

struct Scanned {
  std::size_t end = npos;
  Fault fault = Fault::none;
};

// Scans one JSON value starting at t[pos] (after white space). Iterative: the open containers
// are kept on a stack of their own, never on the call stack.
Scanned scan_value(std::string_view t, std::size_t pos, std::size_t max_depth) {
  // open holds one '{' or '[' for each unclosed container. Its size is the depth that is checked
  // against max_depth, so with max_depth 2 the third '[' of "[[[" fails with Fault::depth.
  std::vector<char> open;
  const auto fail = [](Fault f = Fault::syntax) { return Scanned{npos, f}; };
  for (;;) {
    // A value is expected at pos.
    pos = skip_ws(t, pos);
    if (pos >= t.size()) return fail();
    const char c = t[pos];
    if (c == '{' || c == '[') {
      if (open.size() >= max_depth) return fail(Fault::depth);
      open.push_back(c);
      pos = skip_ws(t, pos + 1);
      const char close = c == '{' ? '}' : ']';
      // An empty container closes at once and falls through to the after-value loop, as a scalar
      // would.
      if (pos < t.size() && t[pos] == close) {
        open.pop_back();
        ++pos;
      } else {
        // In an object, the first member's name and colon are taken here, so the top of the loop
        // always expects a value.
        if (c == '{') {
          if (pos >= t.size() || t[pos] != '"') return fail();
          pos = scan_string(t, pos);
          if (pos == npos) return fail();
          pos = skip_ws(t, pos);
          if (pos >= t.size() || t[pos] != ':') return fail();
          ++pos;
        }
        continue;
      }
    } else if (c == '"') {
      pos = scan_string(t, pos);
    } else if (c == 't') {
      pos = scan_literal(t, pos, "true");
    } else if (c == 'f') {
      pos = scan_literal(t, pos, "false");
    } else if (c == 'n') {
      pos = scan_literal(t, pos, "null");
    } else {
      // Anything else, a stray '}' or ']' included, goes to scan_number, which refuses it.
      pos = scan_number(t, pos);
    }
    if (pos == npos) return fail();

    // A value ended at pos: close containers or move to the next member.
    bool next_value = false;
    // One ended value may close several containers: in "[[1]]", both ']' are popped after the '1'
    // before the stack is empty.
    while (!next_value) {
      // An empty stack means the outermost value is complete. Any trailing text is left to the
      // caller.
      if (open.empty()) return Scanned{pos, Fault::none};
      pos = skip_ws(t, pos);
      if (pos >= t.size()) return fail();
      const char top = open.back();
      if (t[pos] == ',') {
        pos = skip_ws(t, pos + 1);
        if (top == '{') {
          if (pos >= t.size() || t[pos] != '"') return fail();
          pos = scan_string(t, pos);
          if (pos == npos) return fail();
          pos = skip_ws(t, pos);
          if (pos >= t.size() || t[pos] != ':') return fail();
          ++pos;
        }
        next_value = true;
      } else if (t[pos] == (top == '{' ? '}' : ']')) {
        open.pop_back();
        ++pos;
      } else {
        // A wrong closer, or a missing comma between members.
        return fail();
      }
    }
  }
}

// Decodes a string already scanned (quotes included).
std::string decode_string(std::string_view quoted) {
  std::string out;
  out.reserve(quoted.size());
  // Strips the quotes. This works only on text that scan_string accepted, where every escape is
  // complete and every surrogate is paired, so nothing below checks bounds.
  const std::string_view t = quoted.substr(1, quoted.size() - 2);
  for (std::size_t pos = 0; pos < t.size();) {
    if (t[pos] != '\\') {
      // Everything up to the next escape stands for itself (the text is scanned already).
      const std::size_t escape = t.find('\\', pos);
      const std::size_t end = escape == npos ? t.size() : escape;
      out.append(t.substr(pos, end - pos));
      pos = end;
      continue;
    }
    const char e = t[pos + 1];
    if (e == 'u') {
      char32_t cp = static_cast<char32_t>(read_u_escape(t, pos));
      pos += 6;
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        const char32_t low = static_cast<char32_t>(read_u_escape(t, pos));
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        pos += 6;
      }
      base::append_utf8(out, cp);
      continue;
    }
    static constexpr std::string_view from = "\"\\/bfnrt";
    static constexpr std::string_view to = "\"\\/\b\f\n\r\t";
    // from and to line up by position: 'n' is at index 5 in from, and index 5 in to is '\n'.
    out.push_back(to[from.find(e)]);
    pos += 2;
  }
  return out;
}

// The end of the value at t[pos] found from its quotes and brackets alone, for a value that
// does not scan: the members after it can still be read. Ends before the ',' or '}' that follows
// the value, or at the end of the text.
std::size_t skip_faulty_value(std::string_view t, std::size_t pos) {
  // depth counts the brackets opened inside the value. A closer met at depth 0 belongs to the
  // enclosing object, so the skip stops on it.
  std::size_t depth = 0;
  bool in_string = false;
  for (; pos < t.size(); ++pos) {
    const char c = t[pos];
    if (in_string) {
      // A backslash jumps over the next byte, so an escaped quote does not end the string.
      if (c == '\\')
        ++pos;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (depth == 0) return pos;
      --depth;
    } else if (c == ',' && depth == 0) {
      return pos;
    }
  }
  return pos;
}

std::optional<std::uint32_t> as_u32(std::string_view value) {
  // Takes digits only, with no sign, fraction or exponent. At most 10 digits keeps the uint64 sum
  // from overflowing. "4294967296" has 10 digits but is over the limit and is refused, and "007"
  // is refused for its leading zero.
  if (value.empty() || value.size() > 10) return std::nullopt;
  if (value.size() > 1 && value[0] == '0') return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (!is_digit(c)) return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

// parse_envelope indexes this array by position: 0 to 3 are required, 4 is payload, 5 is bytes and
// 6 is dataBytes.
constexpr std::string_view fields[] = {"cmd",     "callback", "error",    "key",
                                       "payload", "bytes",    "dataBytes"};

}  // namespace

bool is_json(std::string_view text, std::size_t max_depth) {
  const Scanned s = scan_value(text, 0, max_depth);
  // The whole text must be one value with only white space around it. "1 2" ends at 1, skip_ws
  // stops on the '2', and the result is false.
  return s.fault == Fault::none && skip_ws(text, s.end) == text.size();
}

std::variant<Envelope, MalformedCall> parse_envelope(std::string_view t, PayloadText keep) {
  MalformedCall bad;
  std::string first_fault;
  // Only the first fault is kept; later messages are dropped.
  const auto fault = [&](std::string message) {
    if (first_fault.empty()) first_fault = "invalid channel message: " + std::move(message);
  };
  // Used for faults that stop the reading. The message returned is the first fault, which may be
  // an earlier one.
  const auto malformed = [&](std::string message) {
    fault(std::move(message));
    bad.message = first_fault;
    return bad;
  };

  Envelope call;
  // seen follows the order of fields, for the duplicate and missing checks.
  std::array<bool, std::size(fields)> seen{};
  std::optional<std::string_view> payload_text;
  // The base64 text: a view into the message, or into its decoded copy when it has escapes.
  std::optional<std::string_view> bytes_text;
  std::string bytes_unescaped;
  std::optional<std::string_view> data_bytes_text;

  std::size_t pos = skip_ws(t, 0);
  if (pos >= t.size() || t[pos] != '{') return malformed("not a JSON object");
  pos = skip_ws(t, pos + 1);
  bool first = true;
  for (;;) {
    if (pos >= t.size()) return malformed("unexpected end of the message");
    // '}' is taken directly only before the first member, so a trailing comma, as in {"a":1,},
    // fails the quote check below.
    if (t[pos] == '}' && first) {
      ++pos;
      break;
    }
    first = false;
    if (t[pos] != '"') return malformed("malformed JSON at byte " + std::to_string(pos));
    std::size_t name_end = scan_string(t, pos);
    // A faulty name is no field of ours; its value is skipped like any other.
    std::optional<std::string> name;
    if (name_end == npos) {
      fault("malformed JSON at byte " + std::to_string(pos));
      // For a faulty name, the scan moves to the next unescaped quote to find where the name ends,
      // so its colon and value can still be passed.
      name_end = pos + 1;
      while (name_end < t.size() && t[name_end] != '"') name_end += t[name_end] == '\\' ? 2 : 1;
      if (name_end >= t.size()) return malformed("unexpected end of the message");
      ++name_end;
    } else {
      name = decode_string(t.substr(pos, name_end - pos));
    }
    pos = skip_ws(t, name_end);
    if (pos >= t.size() || t[pos] != ':') {
      return malformed("malformed JSON at byte " + std::to_string(pos));
    }
    pos = skip_ws(t, pos + 1);
    const std::size_t value_start = pos;
    // The depth is counted from this value itself; the envelope's own brace is not counted.
    const Scanned value = scan_value(t, pos, max_json_depth);
    if (value.fault != Fault::none) {
      // The fault is kept, and the members after this value are still read: a keyed call is
      // answered on its error id whatever else is wrong with it.
      if (value.fault == Fault::depth)
        fault("JSON nested deeper than " + std::to_string(max_json_depth) + " levels");
      else
        fault("malformed JSON at byte " + std::to_string(pos));
      pos = skip_faulty_value(t, pos);
      // With name reset, the faulty value cannot be taken as a field.
      name.reset();
    } else {
      pos = value.end;
    }
    const std::string_view text = t.substr(value_start, pos - value_start);
    pos = skip_ws(t, pos);

    std::size_t index = 0;
    while (name && index < std::size(fields) && fields[index] != *name) ++index;
    if (!name) {
      // Its fault is kept already.
    } else if (index == std::size(fields)) {
      fault("unknown field `" + *name + "`");
    } else if (seen[index]) {
      fault("duplicate field `" + *name + "`");
    } else {
      seen[index] = true;
      // The value scanned without fault, so text is not empty.
      const bool is_string = text.front() == '"';
      switch (index) {
        case 0:
          if (is_string)
            call.cmd = decode_string(text);
          else
            fault("field `cmd` must be a string");
          break;
        case 1:
        case 2:
          // The raw value text must be a plain integer, so "5" in quotes or 5.0 is refused. The id
          // is copied into bad as well, so a later fault can still be answered on it.
          if (auto id = as_u32(text)) {
            (index == 1 ? call.callback : call.error) = *id;
            (index == 1 ? bad.callback : bad.error) = *id;
          } else {
            fault("field `" + *name + "` must be an integer from 0 to 4294967295");
          }
          break;
        case 3:
          if (is_string) {
            call.key = decode_string(text);
            bad.key = call.key;
          } else {
            fault("field `key` must be a string");
          }
          break;
        case 4:
          // The payload is kept as raw text of any JSON type and is settled after the loop.
          payload_text = text;
          break;
        case 5:
          // Without a backslash the base64 is a view between the quotes. Otherwise it is decoded
          // into bytes_unescaped, which lives until the function returns.
          if (is_string && text.find('\\') == npos) {
            bytes_text = text.substr(1, text.size() - 2);
          } else if (is_string) {
            bytes_unescaped = decode_string(text);
            bytes_text = bytes_unescaped;
          } else
            fault("field `bytes` must be a string");
          break;
        case 6:
          // Base64 has no escapes; text that has any is not base64 either.
          if (is_string)
            data_bytes_text = text.substr(1, text.size() - 2);
          else
            fault("field `dataBytes` must be a string");
          break;
      }
    }

    // After a member, a comma goes on to the next one, '}' ends the object, and anything else
    // stops the reading.
    if (pos < t.size() && t[pos] == ',') {
      pos = skip_ws(t, pos + 1);
      continue;
    }
    if (pos < t.size() && t[pos] == '}') {
      ++pos;
      break;
    }
    if (pos >= t.size()) return malformed("unexpected end of the message");
    return malformed("malformed JSON at byte " + std::to_string(pos));
  }
  // Only white space may follow the closing brace.
  if (skip_ws(t, pos) != t.size()) return malformed("text after the message's end");

  // The first four fields (cmd, callback, error, key) are required.
  for (std::size_t i = 0; i < 4; ++i) {
    if (!seen[i]) fault("missing field `" + std::string(fields[i]) + "`");
  }
  if (payload_text && bytes_text) fault("both `payload` and `bytes` given");
  // seen[5] is checked instead of bytes_text, so a bytes field that is not a string reports only
  // its own fault, not a missing payload too.
  if (!payload_text && !seen[5]) fault("missing field `payload`");
  if (bytes_text) {
    auto bytes = base64_decode(*bytes_text);
    if (bytes)
      call.payload = Payload::from_bytes(std::move(*bytes));
    else
      fault("field `bytes` must be base64 text");
  } else if (payload_text && keep == PayloadText::view) {
    // The view points into t, so t must outlive the Envelope.
    call.payload_text = payload_text;
  } else if (payload_text) {
    call.payload = Payload::from_json(std::string(*payload_text));
  }
  if (data_bytes_text) {
    // dataBytes is taken only beside a payload that is a JSON object; its decoded bytes go to
    // payload.data_bytes.
    if (!payload_text || payload_text->front() != '{') {
      fault("field `dataBytes` needs a JSON object as `payload`");
    } else if (auto bytes = base64_decode(*data_bytes_text)) {
      call.payload.data_bytes = std::move(*bytes);
    } else {
      fault("field `dataBytes` must be base64 text");
    }
  }
  // Any fault, even one that did not stop the reading, gives a MalformedCall with whatever ids
  // were read.
  if (!first_fault.empty()) {
    bad.message = first_fault;
    return bad;
  }
  return call;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // The length must be a multiple of 4. An empty text gives an empty vector.
  if (text.size() % 4 != 0) return std::nullopt;
  // 0-63 for the alphabet, 64 for '=', 255 for anything else.
  static constexpr auto values = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(255);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
      table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    table['='] = 64;
    return table;
  }();
  const auto value = [&](std::size_t i) { return values[static_cast<unsigned char>(text[i])]; };
  std::size_t pad = 0;
  // pad counts the trailing '=': 2 for "QQ==", 1 for "QUI=".
  if (!text.empty() && text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
  // Every group of 4 characters gives 3 bytes, less one per '='. For example 8 characters with pad
  // 1 give 6-1 = 5 bytes.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 - pad);
  std::uint8_t* to = out.data();
  // The last group is left out when it is padded and is decoded apart below.
  const std::size_t whole = pad ? text.size() - 4 : text.size();
  for (std::size_t i = 0; i < whole; i += 4) {
    const unsigned a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
    // One test for the four: '=' (64) and strangers (255) both have bit 6 set.
    if ((a | b | c | d) & 0xC0) return std::nullopt;
    // The four 6-bit values make 24 bits, which are split into three bytes.
    const std::uint32_t group = a << 18 | b << 12 | c << 6 | d;
    *to++ = static_cast<std::uint8_t>(group >> 16);
    *to++ = static_cast<std::uint8_t>(group >> 8);
    *to++ = static_cast<std::uint8_t>(group);
  }
  if (pad) {
    const std::size_t i = whole;
    // With pad 2 the third character is '=', so it counts as 0.
    const unsigned a = value(i), b = value(i + 1), c = pad == 2 ? 0 : value(i + 2);
    if ((a | b | c) & 0xC0) return std::nullopt;
    // For example "QQ==" gives a group of 0x410000, whose low 16 bits are zero, and yields the
    // byte 0x41. "QR==" leaves 0x1000 in those bits and is refused.
    const std::uint32_t group = a << 18 | b << 12 | c << 6;
    // Canonical text only: the bits that padding leaves over must be zero.
    if ((pad == 1 && (group & 0xFF) != 0) || (pad == 2 && (group & 0xFFFF) != 0))
      return std::nullopt;
    *to++ = static_cast<std::uint8_t>(group >> 16);
    if (pad == 1) *to++ = static_cast<std::uint8_t>(group >> 8);
  }
  return out;
}

bool equal_constant_time(std::string_view a, std::string_view b) {
  // Loops over the longer length, with the shorter text read as zeros. A size mismatch sets diff
  // from the start, so "ab" and "ab\0" still differ.
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  unsigned diff = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= x ^ y;
  }
  return diff == 0;
}

// json_value is put in verbatim, so it must already be JSON text. The leading && test means
// nothing runs when the page's internals object is absent.
std::string callback_script(std::uint32_t id, std::string_view json_value) {
  std::string script = "window.__ZENTROVA_INTERNALS__&&window.__ZENTROVA_INTERNALS__.runCallback(";
  script += std::to_string(id);
  script += ',';
  script += json_value;
  script += ");";
  return script;
}

}  // namespace shell::detail
