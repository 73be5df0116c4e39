#pragma once
// SipHash and the perfect-hash maps of constant data made at build time.
//
// A map is the classic "hash, displace and compress" table: a key's hash
// picks a displacement pair, the pair and the hash pick the one entry the key
// can be in, and an exact comparison of that entry's key decides.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace phf {

struct Hash128 {
  std::uint64_t first;   // the first 64-bit half of the result
  std::uint64_t second;  // the second half
};

// SipHash-c-d with the 128-bit result over `data`, key words k0 and k1.
Hash128 siphash128(std::uint64_t k0, std::uint64_t k1, std::string_view data, int c_rounds = 1,
                   int d_rounds = 3);

// SipHash-c-d with the 64-bit result.
std::uint64_t siphash64(std::uint64_t k0, std::uint64_t k1, std::string_view data, int c_rounds = 2,
                        int d_rounds = 4);

// The three values a map takes from a key's SipHash-1-3-128 (k0 = 0, k1 = the
// map's hash key): g picks the displacement pair, f1 and f2 the entry.
struct KeyHashes {
  std::uint32_t g, f1, f2;
};

inline KeyHashes key_hashes(std::string_view key, std::uint64_t hash_key) {
  const Hash128 h = siphash128(0, hash_key, key, 1, 3);
  return {static_cast<std::uint32_t>(h.first >> 32), static_cast<std::uint32_t>(h.first),
          static_cast<std::uint32_t>(h.second)};
}

// (d2 + f1 * d1 + f2) modulo 2^32, before it is reduced by the entry count.
inline std::uint32_t displace(std::uint32_t f1, std::uint32_t f2, std::uint32_t d1,
                              std::uint32_t d2) {
  return d2 + f1 * d1 + f2;
}

template <class V>
struct Entry {
  std::string_view key;
  V value;
};

template <class V>
struct Map {
  std::span<const std::pair<std::uint32_t, std::uint32_t>> displacements;
  std::span<const Entry<V>> entries;
  std::uint64_t key;

  // Exact, case-sensitive lookup; nullptr when the key is absent.
  const V* get(std::string_view k) const {
    // A map without displacement pairs holds nothing. A map with pairs but
    // no entries cannot come from the generator; it holds nothing either.
    if (displacements.empty() || entries.empty()) return nullptr;
    const KeyHashes h = key_hashes(k, key);
    const auto& [d1, d2] = displacements[h.g % displacements.size()];
    const Entry<V>& e = entries[displace(h.f1, h.f2, d1, d2) % entries.size()];
    return e.key == k ? &e.value : nullptr;
  }

  std::size_t size() const { return entries.size(); }
};

}  // namespace phf
