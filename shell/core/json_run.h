#pragma once
// Runs of plain text inside JSON strings, found eight bytes at a time: the scanners and the
// escapers copy or skip such a run at once instead of looking at each byte.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace shell::detail {

// Whether any of the eight bytes in x is a control character, not ASCII, a quote or a backslash.
inline bool needs_a_look(std::uint64_t x) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t high = 0x8080808080808080u;
  const auto has_zero = [&](std::uint64_t v) { return ((v - ones) & ~v & high) != 0; };
  return (x & high) != 0 || ((x - ones * 0x20) & ~x & high) != 0 || has_zero(x ^ (ones * '"')) ||
         has_zero(x ^ (ones * '\\'));
}

// The end of the run from t[pos] of bytes that a JSON string holds as themselves, needing no
// escape and no check: printable ASCII other than the quote and the backslash (DEL included).
inline std::size_t plain_json_run(std::string_view t, std::size_t pos) {
  while (pos + 8 <= t.size()) {
    std::uint64_t x;
    std::memcpy(&x, t.data() + pos, 8);
    if (needs_a_look(x)) break;
    pos += 8;
  }
  while (pos < t.size()) {
    const unsigned char c = static_cast<unsigned char>(t[pos]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
    ++pos;
  }
  return pos;
}

}  // namespace shell::detail
