#pragma once
// Canonical prefix codes (RFC 7932 section 3.2) as two-level lookup tables:
// the first 8 bits of a code index the root table; longer codes continue in a
// second-level table sized for the longest code below that root entry.

#include <cstdint>
#include <span>
#include <vector>

#include "bit_reader.h"

namespace brotli::detail {

inline constexpr unsigned max_code_length = 15;

class HuffmanTable {
 public:
  // A complete code (the caller has checked the code lengths' Kraft sum),
  // one length per symbol, 0 for a symbol that does not occur.
  void build(std::span<const std::uint8_t> lengths);
  // A code of one symbol, which takes no bits.
  void build_single(std::uint16_t symbol);

  std::uint16_t decode(BitReader& in) const {
    const std::uint64_t bits = in.peek(max_code_length);
    Entry e = entries_[bits & root_mask];
    if (e.sub_bits != 0) {
      e = entries_[e.value + ((bits >> root_bits) & ((1u << e.sub_bits) - 1))];
    }
    in.skip(e.length);
    return e.value;
  }

 private:
  static constexpr unsigned root_bits = 8;
  static constexpr unsigned root_mask = (1u << root_bits) - 1;

  struct Entry {
    std::uint16_t value;    // the symbol, or where a second-level table starts
    std::uint8_t length;    // bits the code takes
    std::uint8_t sub_bits;  // nonzero: index bits of the second-level table
  };

  std::vector<Entry> entries_;
};

}  // namespace brotli::detail
