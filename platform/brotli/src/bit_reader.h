#pragma once
// Reads a Brotli stream's bits, least significant bit of each byte first.
//
// The reader works on a copy of the input padded with zero bytes; bits past
// the end read as zero. Consuming more bits than the stream holds sets
// `overrun()`, which the decoder checks before trusting what it read.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace brotli::detail {

class BitReader {
 public:
  static constexpr unsigned max_peek = 56;

  explicit BitReader(std::span<const std::uint8_t> stream)
      : data_(stream.size() + padding, 0), size_bits_(stream.size() * 8) {
    if (!stream.empty()) std::memcpy(data_.data(), stream.data(), stream.size());
  }

  // The next n bits (n <= max_peek) without consuming them.
  std::uint64_t peek(unsigned n) const {
    std::uint64_t word = load(pos_ >> 3) >> (pos_ & 7);
    return word & ((std::uint64_t{1} << n) - 1);
  }

  void skip(unsigned n) { pos_ += n; }

  std::uint32_t read(unsigned n) {
    const auto v = static_cast<std::uint32_t>(peek(n));
    pos_ += n;
    return v;
  }

  bool overrun() const { return pos_ > size_bits_; }

  std::size_t bits_left() const { return overrun() ? 0 : size_bits_ - pos_; }

  // Moves to the next byte boundary; false when a skipped bit is set.
  bool align_to_byte() {
    const unsigned pad = static_cast<unsigned>((8 - (pos_ & 7)) & 7);
    return read(pad) == 0;
  }

  // At a byte boundary: the next n whole bytes of the stream, or nothing.
  const std::uint8_t* take_bytes(std::size_t n) {
    if ((pos_ & 7) != 0 || overrun() || n > (size_bits_ - pos_) / 8) return nullptr;
    const std::uint8_t* p = data_.data() + (pos_ >> 3);
    pos_ += n * 8;
    return p;
  }

  bool at_end() const { return pos_ == size_bits_; }

 private:
  // An 8-byte load at any byte of the stream stays inside the copy.
  static constexpr std::size_t padding = 8;

  std::uint64_t load(std::size_t byte) const {
    if (byte + 8 > data_.size()) return 0;
    std::uint64_t w;
    std::memcpy(&w, data_.data() + byte, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
  }

  std::vector<std::uint8_t> data_;
  std::size_t size_bits_;
  std::size_t pos_ = 0;
};

}  // namespace brotli::detail
