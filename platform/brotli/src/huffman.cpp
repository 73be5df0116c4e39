/*
 * Builds the two-level lookup tables that HuffmanTable::decode reads, starting from per-symbol
 * code lengths. build gives canonical codes in symbol order within each length and stores each
 * code bit-reversed to match the reader's bit order. It then appends a second-level table under
 * each root slot that codes longer than root_bits pass through, and fills every slot each code
 * covers. build_single fills the root with a zero-length entry, so decoding consumes no bits.
 */
#include "huffman.h"

#include <algorithm>
#include <array>

namespace brotli::detail {
namespace {

// Codes are sent most significant bit first; the reader hands out bits in
// arrival order, so tables are indexed by the code reversed.
unsigned reverse_bits(unsigned code, unsigned length) {
  // For example, code 0b110 with length 3 becomes 0b011.
  unsigned r = 0;
  for (unsigned i = 0; i < length; ++i) {
    r = (r << 1) | (code & 1);
    code >>= 1;
  }
  return r;
}

}  // namespace

void HuffmanTable::build(std::span<const std::uint8_t> lengths) {
  std::array<unsigned, max_code_length + 1> count{};
  for (std::uint8_t l : lengths) ++count[l];
  // Unused symbols (length 0) must not shift the codes of the others.
  count[0] = 0;
  std::array<unsigned, max_code_length + 2> next{};
  unsigned code = 0;
  for (unsigned len = 1; len <= max_code_length; ++len) {
    // Gives the first code of each length. For example, lengths 1, 2, 3, 3 give 0, 10, 110, and
    // the next code of length 3 is 111.
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }

  std::vector<std::uint16_t> codes(lengths.size());
  std::array<std::uint8_t, root_mask + 1> longest{};
  for (std::size_t sym = 0; sym < lengths.size(); ++sym) {
    const unsigned len = lengths[sym];
    if (len == 0) continue;
    codes[sym] = static_cast<std::uint16_t>(reverse_bits(next[len]++, len));
    if (len > root_bits) {
      auto& l = longest[codes[sym] & root_mask];
      l = std::max<std::uint8_t>(l, static_cast<std::uint8_t>(len));
    }
  }

  entries_.assign(root_mask + 1, Entry{0, 0, 0});
  for (unsigned prefix = 0; prefix <= root_mask; ++prefix) {
    if (longest[prefix] == 0) continue;
    const auto sub_bits = static_cast<std::uint8_t>(longest[prefix] - root_bits);
    // Sub-tables go after the root. The root entry stores the sub-table's start in value and its
    // index width in sub_bits.
    entries_[prefix] = Entry{static_cast<std::uint16_t>(entries_.size()), 0, sub_bits};
    entries_.resize(entries_.size() + (std::size_t{1} << sub_bits), Entry{0, 0, 0});
  }

  for (std::size_t sym = 0; sym < lengths.size(); ++sym) {
    const unsigned len = lengths[sym];
    if (len == 0) continue;
    const Entry e{static_cast<std::uint16_t>(sym), static_cast<std::uint8_t>(len), 0};
    const unsigned rev = codes[sym];
    if (len <= root_bits) {
      // A short code leaves the higher index bits free, so it fills every 2^len-th root slot.
      for (unsigned i = rev; i <= root_mask; i += 1u << len) entries_[i] = e;
    } else {
      const Entry link = entries_[rev & root_mask];
      const unsigned size = 1u << link.sub_bits;
      for (unsigned i = rev >> root_bits; i < size; i += 1u << (len - root_bits)) {
        entries_[link.value + i] = e;
      }
    }
  }
}

void HuffmanTable::build_single(std::uint16_t symbol) {
  entries_.assign(root_mask + 1, Entry{symbol, 0, 0});
}

}  // namespace brotli::detail
