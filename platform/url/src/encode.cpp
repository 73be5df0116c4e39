// Percent-encoding, percent-decoding and the small text helpers of the parsers.

#include <array>
#include <cstring>

#include "base/utf.h"
#include "internal.h"

namespace url::detail {

void ascii_lowercase(std::string& s) {
  for (char& c : s) c = ascii_lower(c);
}

bool is_ascii(std::string_view s) {
  // Eight bytes at a time: addresses are mostly ASCII.
  std::size_t i = 0;
  std::uint64_t high = 0;
  for (; i + 8 <= s.size(); i += 8) {
    // Any byte at or above 0x80 sets one of the tested top bits once OR-ed in; memcpy reads an
    // unaligned word without breaking aliasing rules.
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    high |= word;
  }
  for (; i < s.size(); ++i) high |= static_cast<unsigned char>(s[i]);
  return (high & 0x8080808080808080ull) == 0;
}

void percent_encode_byte(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The high nibble comes first, in upper case: byte 0xE9 becomes "%E9".
  const char triplet[3] = {'%', kHex[byte >> 4], kHex[byte & 0xF]};
  out.append(triplet, 3);
}

void percent_encode(std::string& out, std::string_view input, EncodeSet set) {
  // Runs of bytes that stay as they are are appended whole.
  const std::uint8_t mask = encode_set_bit(set);
  out.reserve(out.size() + input.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto b = static_cast<unsigned char>(input[i]);
    // A byte outside the set extends the pending run [start, i), which is flushed only when an
    // encoded byte or the end is reached.
    if ((kEncodeSets[b] & mask) == 0) continue;
    out.append(input.data() + start, i - start);
    percent_encode_byte(out, b);
    start = i + 1;
  }
  out.append(input.data() + start, input.size() - start);
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // A "%" without two hex digits after it is copied as is, so "%zz" and a trailing "%4" stay
    // unchanged.
    if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
        is_ascii_hex_digit(input[i + 2])) {
      // For example "%4a" gives 4*16 + 10 = 74, the byte 'J'; skipping two here plus the loop's
      // ++i moves past both digits.
      out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view input) {
  // The ASCII fast path skips decoding; otherwise ASCII bytes are stepped over and only multibyte
  // sequences are decoded.
  if (is_ascii(input)) return true;
  std::size_t pos = 0;
  while (pos < input.size()) {
    if (static_cast<unsigned char>(input[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    const char32_t cp = base::next_code_point(input, pos);
    // U+FFFD written as such is valid; a replacement for a bad sequence is not.
    if (cp == 0xFFFD && input.substr(start, pos - start) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

std::string to_scalar_values(std::string_view input) {
  // Valid input is returned unchanged; otherwise each bad sequence is written as the U+FFFD that
  // next_code_point yields for it.
  if (is_valid_utf8(input)) return std::string(input);
  std::string out;
  out.reserve(input.size() + 8);
  std::size_t pos = 0;
  while (pos < input.size()) base::append_utf8(out, base::next_code_point(input, pos));
  return out;
}

}  // namespace url::detail
