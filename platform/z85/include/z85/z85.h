#pragma once
// Z85 (ZeroMQ RFC 32): binary as printable text, four bytes to five characters.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace z85 {

// The length must be a multiple of 4.
base::Result<std::string> encode(std::span<const std::uint8_t> data);

// The length must be a multiple of 5, every character of the Z85 alphabet,
// and every group of five at most 0xffffffff.
base::Result<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace z85
