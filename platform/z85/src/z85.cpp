/*
 * Converts between bytes and Z85 text, four bytes to five characters drawn from one 85-character
 * alphabet. Encoding reads each four-byte group as a big-endian number and writes its base-85
 * digits, most significant first. Decoding looks each character up in a 256-entry reverse table,
 * rebuilds the number and writes its four bytes back big-endian. Both refuse a length that is not
 * a whole number of groups; decoding also refuses characters outside the alphabet and groups above
 * 0xffffffff.
 */
#include "z85/z85.h"

#include <array>

namespace z85 {
namespace {

constexpr std::string_view alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(alphabet.size() == 85);

// Reverse of the alphabet, indexed by byte value: each alphabet character maps to its position and
// every other byte to -1, so decode needs one lookup per character.
constexpr std::array<std::int8_t, 256> digit_of = [] {
  std::array<std::int8_t, 256> t{};
  t.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  }
  return t;
}();

}  // namespace

base::Result<std::string> encode(std::span<const std::uint8_t> data) {
  if (data.size() % 4 != 0) return base::Error{"z85: input length is not a multiple of 4"};
  std::string out;
  out.reserve(data.size() / 4 * 5);
  for (std::size_t i = 0; i < data.size(); i += 4) {
    // Each group is a big-endian 32-bit number written in base 85.
    std::uint32_t v = std::uint32_t{data[i]} << 24 | std::uint32_t{data[i + 1]} << 16 |
                      std::uint32_t{data[i + 2]} << 8 | data[i + 3];
    char group[5];
    // Digits come out least significant first, so they fill the group from the back: 0xffffffff
    // gives "%nSc0".
    for (int k = 4; k >= 0; --k) {
      group[k] = alphabet[v % 85];
      v /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

base::Result<std::vector<std::uint8_t>> decode(std::string_view text) {
  if (text.size() % 5 != 0) return base::Error{"z85: input length is not a multiple of 5"};
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < 5; ++k) {
      const int d = digit_of[static_cast<unsigned char>(text[i + k])];
      if (d < 0) return base::Error{"z85: invalid character"};
      v = v * 85 + static_cast<unsigned>(d);
    }
    // Five digits reach 85^5 - 1, more than four bytes hold.
    if (v > 0xffffffffu) return base::Error{"z85: group out of range"};
    for (int shift = 24; shift >= 0; shift -= 8) {
      out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
  }
  return out;
}

}  // namespace z85
