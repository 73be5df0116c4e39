#pragma once
// Applying one word transform (RFC 7932 section 8). Header-only so that the
// dictionary tool can check it against the build host's libbrotli.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dictionary.h"

namespace brotli::detail {

// The longest transformed word: a 24-byte word with the longest prefix and suffix.
inline constexpr std::size_t max_transformed_length = 64;

// "Ferment": upper-cases the UTF-8 sequence at word[pos] the way the format
// defines it and returns the sequence's length.
inline std::size_t ferment(std::uint8_t* word, std::size_t length, std::size_t pos) {
  if (word[pos] < 192) {
    if (word[pos] >= 'a' && word[pos] <= 'z') word[pos] ^= 32;
    return 1;
  }
  if (word[pos] < 224) {
    if (pos + 1 < length) word[pos + 1] ^= 32;
    return 2;
  }
  if (pos + 2 < length) word[pos + 2] ^= 5;
  return 3;
}

// Writes prefix + transformed word + suffix to out (room for
// max_transformed_length bytes) and returns the number of bytes written.
inline std::size_t apply_transform(const Transform& t, const std::uint8_t* word, std::size_t length,
                                   std::uint8_t* out) {
  std::size_t n = 0;
  std::memcpy(out, t.prefix.data(), t.prefix.size());
  n += t.prefix.size();
  std::size_t skip = 0;
  if (t.kind == TransformKind::omit_first) skip = t.count < length ? t.count : length;
  if (t.kind == TransformKind::omit_last) length = t.count < length ? length - t.count : 0;
  const std::size_t kept = length - skip;
  std::uint8_t* body = out + n;
  if (kept > 0) std::memcpy(body, word + skip, kept);
  n += kept;
  if (t.kind == TransformKind::uppercase_first && kept > 0) {
    ferment(body, kept, 0);
  } else if (t.kind == TransformKind::uppercase_all) {
    for (std::size_t pos = 0; pos < kept;) pos += ferment(body, kept, pos);
  }
  std::memcpy(out + n, t.suffix.data(), t.suffix.size());
  return n + t.suffix.size();
}

}  // namespace brotli::detail
