#pragma once
// The static dictionary and word transforms of RFC 7932 (sections 8 and
// appendix B). The bytes and the transform table are generated at build time
// from the build host's libbrotlicommon (tools/brotli_dictionary).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brotli::detail {

inline constexpr std::size_t dictionary_size = 122784;
inline constexpr std::size_t min_word_length = 4;
inline constexpr std::size_t max_word_length = 24;

// NDBITS: for each word length, the number of bits of a word's index.
inline constexpr std::array<std::uint8_t, 25> dictionary_size_bits = {
    0, 0, 0, 0, 10, 10, 11, 11, 10, 10, 10, 10, 10, 9, 9, 8, 7, 7, 8, 7, 7, 6, 6, 5, 5};

// DOFFSET: where the words of each length start.
inline constexpr std::array<std::uint32_t, 25> dictionary_offsets = [] {
  std::array<std::uint32_t, 25> offsets{};
  std::uint32_t at = 0;
  for (std::size_t length = min_word_length; length <= max_word_length; ++length) {
    offsets[length] = at;
    at += static_cast<std::uint32_t>(length << dictionary_size_bits[length]);
  }
  return offsets;
}();

extern const std::uint8_t dictionary[dictionary_size];

enum class TransformKind : std::uint8_t {
  identity,
  omit_last,   // drop `count` bytes at the end
  omit_first,  // drop `count` bytes at the start
  uppercase_first,
  uppercase_all,
};

struct Transform {
  std::string_view prefix;
  TransformKind kind;
  std::uint8_t count;
  std::string_view suffix;
};

inline constexpr std::size_t transform_count = 121;
extern const Transform transforms[transform_count];

}  // namespace brotli::detail
