#pragma once
// Building a perfect-hash table for a set of keys at build time (the
// "compress, hash and displace" construction of Belazzougui, Botelho and
// Dietzfelbinger): keys are put in buckets by g; the largest buckets first,
// each bucket gets the first displacement pair that sends all its keys to
// free entries; when a bucket finds none, everything restarts with a new key.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "phf/phf.h"

namespace phf {

struct Table {
  std::uint64_t key = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> displacements;
  // order[i]: the index, among the keys given, of the key stored at entry i.
  std::vector<std::size_t> order;
};

// Keys per bucket, on average.
inline constexpr std::size_t keys_per_bucket = 5;

// Fails (nothing) only for repeated keys or when no hash key works within
// max_attempts; `seed` makes the result reproducible. No keys: an empty table
// that still has a hash key.
inline std::optional<Table> generate(std::span<const std::string_view> keys,
                                     std::uint64_t seed = 0x5a454e54524f5641ull,
                                     int max_attempts = 1000) {
  // splitmix64: the hash keys to try.
  auto next_key = [&seed] {
    std::uint64_t z = (seed += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  };
  const std::size_t n = keys.size();
  Table t;
  if (n == 0) {
    t.key = next_key();
    return t;
  }
  {
    std::vector<std::string_view> sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return std::nullopt;
  }
  const std::size_t bucket_count = (n + keys_per_bucket - 1) / keys_per_bucket;

  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    t.key = next_key();
    std::vector<KeyHashes> hashes(n);
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i) {
      hashes[i] = key_hashes(keys[i], t.key);
      buckets[hashes[i].g % bucket_count].push_back(i);
    }
    std::vector<std::size_t> by_size(bucket_count);
    for (std::size_t b = 0; b < bucket_count; ++b) by_size[b] = b;
    std::stable_sort(by_size.begin(), by_size.end(), [&](std::size_t a, std::size_t b) {
      return buckets[a].size() > buckets[b].size();
    });

    constexpr std::size_t free_slot = static_cast<std::size_t>(-1);
    t.order.assign(n, free_slot);
    t.displacements.assign(bucket_count, {0, 0});
    std::vector<std::size_t> slots;
    bool placed_all = true;
    for (std::size_t b : by_size) {
      const auto& members = buckets[b];
      if (members.empty()) break;  // sorted: the rest are empty too
      bool placed = false;
      for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
        for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
          slots.clear();
          for (std::size_t i : members) {
            const std::size_t s = displace(hashes[i].f1, hashes[i].f2, d1, d2) % n;
            if (t.order[s] != free_slot ||
                std::find(slots.begin(), slots.end(), s) != slots.end()) {
              break;
            }
            slots.push_back(s);
          }
          if (slots.size() != members.size()) continue;
          for (std::size_t k = 0; k < members.size(); ++k) t.order[slots[k]] = members[k];
          t.displacements[b] = {d1, d2};
          placed = true;
        }
      }
      if (!placed) {
        placed_all = false;
        break;
      }
    }
    if (placed_all) return t;
  }
  return std::nullopt;
}

}  // namespace phf
