// SipHash as described by Aumasson and Bernstein ("SipHash: a fast
// short-input PRF"), with the 128-bit variant's extra finalization.

#include "phf/phf.h"

namespace phf {
namespace {

// The rotation counts used here are 13, 16, 17, 21 and 32, so 64 - b stays between 1 and 63 and
// neither shift reaches the full width of 64 bits.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;

  // One SipRound per pass: n is c_rounds for each message word and d_rounds for each finalization
  // step.
  void rounds(int n) {
    for (int i = 0; i < n; ++i) {
      v0 += v1;
      v1 = rotl(v1, 13);
      v1 ^= v0;
      v0 = rotl(v0, 32);
      v2 += v3;
      v3 = rotl(v3, 16);
      v3 ^= v2;
      v0 += v3;
      v3 = rotl(v3, 21);
      v3 ^= v0;
      v2 += v1;
      v1 = rotl(v1, 17);
      v1 ^= v2;
      v2 = rotl(v2, 32);
    }
  }

  // The word is XORed into v3 before the compression rounds and into v0 after them, which is the
  // order SipHash prescribes.
  void absorb(std::uint64_t m, int c_rounds) {
    v3 ^= m;
    rounds(c_rounds);
    v0 ^= m;
  }

  std::uint64_t sum() const { return v0 ^ v1 ^ v2 ^ v3; }
};

// Reads n bytes, from 0 to 8, as a little-endian number whatever the host's byte order; with n = 0
// it gives 0.
std::uint64_t load_le(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{p[i]} << (8 * i);
  return v;
}

// Initialization and compression; the caller finalizes.
State compress(std::uint64_t k0, std::uint64_t k1, std::string_view data, int c_rounds, bool wide) {
  State s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
          k1 ^ 0x7465646279746573ull};
  // The 128-bit variant changes v1 at the start, so its first half is not the 64-bit result.
  if (wide) s.v1 ^= 0xee;
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  // The size rounded down to a multiple of 8: an 11-byte message gives one whole block of 8 bytes,
  // and its last block takes the other 3 bytes with 11 in the top byte.
  const std::size_t whole = data.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) s.absorb(load_le(p + i, 8), c_rounds);
  // The last block: the remaining bytes and the length's low byte on top.
  const std::uint64_t last =
      load_le(p + whole, data.size() - whole) | (std::uint64_t{data.size() & 0xff} << 56);
  s.absorb(last, c_rounds);
  return s;
}

}  // namespace

Hash128 siphash128(std::uint64_t k0, std::uint64_t k1, std::string_view data, int c_rounds,
                   int d_rounds) {
  State s = compress(k0, k1, data, c_rounds, true);
  s.v2 ^= 0xee;
  s.rounds(d_rounds);
  const std::uint64_t first = s.sum();
  // The second half comes from the same state after the first half's rounds, changed again in v1
  // and run through d_rounds more.
  s.v1 ^= 0xdd;
  s.rounds(d_rounds);
  return {first, s.sum()};
}

std::uint64_t siphash64(std::uint64_t k0, std::uint64_t k1, std::string_view data, int c_rounds,
                        int d_rounds) {
  State s = compress(k0, k1, data, c_rounds, false);
  s.v2 ^= 0xff;
  s.rounds(d_rounds);
  return s.sum();
}

}  // namespace phf
