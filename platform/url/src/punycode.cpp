/*
 * Implements Punycode conversion between code points and an ASCII label, without adding or
 * removing any prefix. encode writes the basic code points (below 0x80), then a "-" if there were
 * any, then each remaining code point in ascending order as a variable-length base-36 delta.
 * decode undoes this, inserting each decoded code point at the position its delta names. Both
 * share threshold and adapt to move the bias after every code point. Every 32-bit addition and
 * multiplication is checked first, so overlong input or digit runs give nullopt instead of
 * wrapping.
 */
#include "url/punycode.h"

#include <cstdint>
#include <limits>

namespace url::punycode {
namespace {

// The Punycode parameters; kInitialN of 0x80 means only code points at or above 0x80 are
// delta-encoded, and smaller ones are copied as basic.
constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 0x80;
// Serves both as the "no candidate yet" start for the minimum search and as the limit in every
// overflow check.
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

// Both directions refuse surrogates and values above 0x10FFFF.
bool is_scalar_value(char32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

// Scales delta down to pick the next bias; e.g. delta 1000, num_points 2, not first: 500, then
// 750; 750 > 455 so delta becomes 21 and k 36; result 36 + 756/59 = 48.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time) {
  delta = first_time ? delta / kDamp : delta / 2;
  delta += delta / num_points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (((kBase - kTMin + 1) * delta) / (delta + kSkew));
}

// d must be below 36: 0..25 give 'a'..'z' and 26..35 give '0'..'9'.
char encode_digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26); }

// Accepts either case, so "A" and "a" both decode to 0.
std::optional<std::uint32_t> decode_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 26);
  if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
  return std::nullopt;
}

// Clamps k - bias into [1, 26]; e.g. with bias 72, k 36 gives 1 and k 108 gives 26.
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  if (k <= bias) return kTMin;
  if (k >= bias + kTMax) return kTMax;
  return k - bias;
}

}  // namespace

// Fails on any non-scalar code point before writing digits.
std::optional<std::string> encode(std::u32string_view input) {
  std::string output;
  for (const char32_t cp : input) {
    if (!is_scalar_value(cp)) return std::nullopt;
    if (cp < 0x80) output.push_back(static_cast<char>(cp));
  }
  // b counts the basic code points copied; h counts those already handled, so the loop runs until
  // every code point is written.
  const auto b = static_cast<std::uint32_t>(output.size());
  std::uint32_t h = b;
  // The delimiter appears only when there was at least one basic code point.
  if (b > 0) output.push_back('-');
  // All counters are 32-bit, so a longer input is refused.
  if (input.size() > kMax) return std::nullopt;
  const auto length = static_cast<std::uint32_t>(input.size());
  std::uint32_t n = kInitialN;
  std::uint32_t delta = 0;
  std::uint32_t bias = kInitialBias;
  // Each round writes every occurrence of the next larger code point m, in input order.
  while (h < length) {
    // Let m = the minimum code point >= n in the input.
    std::uint32_t m = kMax;
    for (const char32_t cp : input) {
      if (cp >= n && cp < m) m = cp;
    }
    // Increment delta by (m - n) * (h + 1), fail on overflow.
    if (m - n > (kMax - delta) / (h + 1)) return std::nullopt;
    // Skips the deltas of every position for each value between n and m; the check above
    // guarantees this fits.
    delta += (m - n) * (h + 1);
    n = m;
    for (const char32_t cp : input) {
      if (cp < n) {
        // Positions holding smaller code points count toward the gap to the next m.
        if (delta == kMax) return std::nullopt;
        ++delta;
      }
      if (cp == n) {
        // Output delta as a generalized variable-length integer.
        std::uint32_t q = delta;
        // E.g. delta 5 with bias 72: k 36 gives t 1, digit 1 + 4 % 35 = 5 ('f'), q 0; k 72 gives t
        // 1, q 0 < 1, so 'a' ends it: "fa".
        for (std::uint32_t k = kBase;; k += kBase) {
          const std::uint32_t t = threshold(k, bias);
          if (q < t) break;
          output.push_back(encode_digit(t + (q - t) % (kBase - t)));
          q = (q - t) / (kBase - t);
        }
        output.push_back(encode_digit(q));
        // The first non-basic code point (h == b) uses the stronger first-time damping.
        bias = adapt(delta, h + 1, h == b);
        delta = 0;
        ++h;
      }
    }
    // After the round, delta and n both step past m for the next round.
    if (delta == kMax || n == kMax) return std::nullopt;
    ++delta;
    ++n;
  }
  return output;
}

// Reverses encode; any digit, overflow, basic code point among the decoded ones or non-scalar
// result gives nullopt.
std::optional<std::u32string> decode(std::string_view input) {
  std::u32string output;
  // Copy the code points before the last delimiter; they must all be basic.
  const auto last_delimiter = input.rfind('-');
  std::size_t pos = 0;
  if (last_delimiter != std::string_view::npos) {
    for (std::size_t j = 0; j < last_delimiter; ++j) {
      const auto c = static_cast<unsigned char>(input[j]);
      if (c >= 0x80) return std::nullopt;
      output.push_back(c);
    }
    pos = last_delimiter + 1;
  }
  std::uint32_t n = kInitialN;
  std::uint32_t i = 0;
  std::uint32_t bias = kInitialBias;
  while (pos < input.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (pos >= input.size()) return std::nullopt;
      const auto digit = decode_digit(input[pos++]);
      if (!digit) return std::nullopt;
      // Refuses before i would wrap; w is checked likewise before growing.
      if (*digit > (kMax - i) / w) return std::nullopt;
      i += *digit * w;
      const std::uint32_t t = threshold(k, bias);
      if (*digit < t) break;
      if (w > kMax / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    if (output.size() >= kMax) return std::nullopt;
    // count is the number of insertion positions, one more than the code points so far.
    const auto count = static_cast<std::uint32_t>(output.size() + 1);
    bias = adapt(i - old_i, count, old_i == 0);
    if (i / count > kMax - n) return std::nullopt;
    // i carries both the new code point and its position: e.g. empty output and i 5 give count 1,
    // so n = 0x80 + 5 = 0x85 and position 0.
    n += i / count;
    i %= count;
    // Digits must never decode to a basic code point, since those only come before the delimiter.
    if (n < 0x80 || !is_scalar_value(n)) return std::nullopt;
    // The next delta is counted from the position after this insertion.
    output.insert(output.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return output;
}

}  // namespace url::punycode
