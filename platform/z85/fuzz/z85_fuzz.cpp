// Z85 both ways. Decoding is held to the format's three rules, checked here digit by digit, and
// what decodes encodes back to the same text; bytes of a length divisible by 4 encode to text
// that decodes back to them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "z85/z85.h"

namespace {

constexpr std::string_view alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

bool decodable(std::string_view text) {
  if (text.size() % 5 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 5) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < 5; ++k) {
      const std::size_t digit = alphabet.find(text[i + k]);
      if (digit == std::string_view::npos) return false;
      value = value * 85 + digit;
    }
    if (value > 0xffffffffu) return false;
  }
  return true;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = z85::decode(text);
  if (decoded.ok() != decodable(text)) fail(decoded.ok() ? "bad text decoded" : "text refused");
  if (decoded.ok()) {
    if (decoded->size() != size / 5 * 4) fail("decoded length");
    auto encoded = z85::encode(*decoded);
    if (!encoded.ok() || *encoded != text) fail("decoded text does not encode back");
  }

  const std::span<const std::uint8_t> bytes(data, size);
  auto encoded = z85::encode(bytes);
  if (encoded.ok() != (size % 4 == 0)) fail("encode verdict");
  if (encoded.ok()) {
    if (encoded->size() != size / 4 * 5) fail("encoded length");
    auto back = z85::decode(*encoded);
    if (!back.ok() || *back != std::vector<std::uint8_t>(data, data + size)) {
      fail("encoded bytes do not decode back");
    }
  }
  return 0;
}
