#pragma once
// Brotli (RFC 7932) decompression: one decoder for every target.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"

namespace brotli {

inline constexpr std::size_t default_max_output = std::size_t{64} << 20;

// Decodes one whole Brotli stream. The stream must end exactly at its last
// meta-block (zero padding bits, no trailing bytes). A stream that is corrupt,
// truncated, uses the large-window extension, or would produce more than
// max_output bytes gives an Error; nothing is read outside `stream`.
base::Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stream,
                                                   std::size_t max_output = default_max_output);

}  // namespace brotli
