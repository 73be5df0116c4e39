/*
 * Builds at compile time the tables that turn the last two output bytes into a literal's context
 * id for each of four modes. The utf8 and signed modes first get per-byte tables. context_lookup
 * then packs these, together with the lsb6 and msb6 formulas, into one flat array indexed by mode.
 * A lookup takes the last byte's entry and the second-last byte's entry and ors them together.
 */
#pragma once
// Context ids of literals (RFC 7932 section 7.1), from the last two bytes.

#include <array>
#include <cstdint>

namespace brotli::detail {

// Each value times 512 is where that mode's tables start in context_lookup.
enum class ContextMode : std::uint8_t { lsb6 = 0, msb6 = 1, utf8 = 2, signed_ = 3 };

// Lut0, Lut1, Lut2 of the format.
inline constexpr std::array<std::uint8_t, 256> utf8_last = [] {
  constexpr std::uint8_t ascii[128] = {
      0,  0,  0,  0,  0,  0,  0,  0,  0,  4,  4,  0,  0,  4,  0,  0,   //
      0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,   //
      8,  12, 16, 12, 12, 20, 12, 16, 24, 28, 12, 12, 32, 12, 36, 12,  //
      44, 44, 44, 44, 44, 44, 44, 44, 44, 44, 32, 32, 24, 40, 28, 12,  //
      12, 48, 52, 52, 52, 48, 52, 52, 52, 48, 52, 52, 52, 52, 52, 48,  //
      52, 52, 52, 52, 52, 48, 52, 52, 52, 52, 52, 24, 12, 28, 12, 12,  //
      12, 56, 60, 60, 60, 56, 60, 60, 60, 56, 60, 60, 60, 60, 60, 56,  //
      60, 60, 60, 60, 60, 56, 60, 60, 60, 60, 60, 24, 12, 28, 12, 0};
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 128; ++i) t[i] = ascii[i];
  // Continuation bytes alternate 0, 1; lead bytes alternate 2, 3.
  for (int i = 128; i < 256; ++i) t[i] = static_cast<std::uint8_t>((i < 192 ? 0 : 2) + (i & 1));
  return t;
}();

inline constexpr std::array<std::uint8_t, 256> utf8_second_last = [] {
  constexpr std::uint8_t ascii[128] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                       0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  //
                                       2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1,  //
                                       1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  //
                                       2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1,  //
                                       1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,  //
                                       3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1, 1, 1, 1, 0};
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 128; ++i) t[i] = ascii[i];
  // 0x80..0xdf stay 0; 0xe0..0xff (leads of three- and four-byte sequences) are 2.
  for (int i = 224; i < 256; ++i) t[i] = 2;
  return t;
}();

// Sorts bytes into eight classes by range: 0x00 is 0, 0x80 is 4, and only 0xFF is 7.
inline constexpr std::array<std::uint8_t, 256> signed_class = [] {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    t[i] = static_cast<std::uint8_t>(i == 0    ? 0
                                     : i < 16  ? 1
                                     : i < 64  ? 2
                                     : i < 128 ? 3
                                     : i < 192 ? 4
                                     : i < 240 ? 5
                                     : i < 255 ? 6
                                               : 7);
  }
  return t;
}();

// For each mode, 256 entries for the last byte followed by 256 for the one
// before it; the context id is the two looked-up values or'ed together.
inline constexpr std::array<std::uint8_t, 4 * 512> context_lookup = [] {
  // Starting from zero leaves the second-last halves of lsb6 and msb6 empty, so their id depends
  // on the last byte alone.
  std::array<std::uint8_t, 4 * 512> t{};
  for (int b = 0; b < 256; ++b) {
    t[0 * 512 + b] = static_cast<std::uint8_t>(b & 0x3f);
    // lsb6 keeps the low six bits and msb6 the high six, both in 0..63.
    t[1 * 512 + b] = static_cast<std::uint8_t>(b >> 2);
    t[2 * 512 + b] = utf8_last[b];
    t[2 * 512 + 256 + b] = utf8_second_last[b];
    // The last byte's class goes to bits 3..5 and the one before it to bits 0..2, so the or stays
    // in 0..63. For example, a last byte of 0x80 after 0x00 gives 32 | 0 = 32.
    t[3 * 512 + b] = static_cast<std::uint8_t>(signed_class[b] << 3);
    t[3 * 512 + 256 + b] = signed_class[b];
  }
  return t;
}();

}  // namespace brotli::detail
