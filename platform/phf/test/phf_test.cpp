#include "phf/phf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phf/generator.h"

namespace {

std::string bytes_0_to(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(i);
  return s;
}

// The result's bytes as SipHash writes them: each half little-endian.
std::string hex(phf::Hash128 h) {
  std::string s;
  for (std::uint64_t half : {h.first, h.second}) {
    for (int i = 0; i < 8; ++i) {
      static const char digits[] = "0123456789abcdef";
      const auto b = static_cast<unsigned>(half >> (8 * i)) & 0xff;
      s += digits[b >> 4];
      s += digits[b & 15];
    }
  }
  return s;
}

constexpr std::uint64_t k0 = 0x0706050403020100ull;  // key bytes 00..0f
constexpr std::uint64_t k1 = 0x0f0e0d0c0b0a0908ull;

TEST(SipHash, ReferenceVectors) {
  // The authors' vectors, key 00..0f, message 00..(n-1).
  EXPECT_EQ(phf::siphash64(k0, k1, bytes_0_to(15)), 0xa129ca6149be45e5ull);
  EXPECT_EQ(phf::siphash64(k0, k1, ""), 0x726fdb47dd0e0e31ull);
  struct Case {
    int length;
    const char* sip24_128;
  };
  for (const Case& c :
       {Case{0, "a3817f04ba25a8e66df67214c7550293"}, Case{15, "5493e99933b0a8117e08ec0f97cfc3d9"},
        Case{63, "5150d1772f50834a503e069a973fbd7c"}}) {
    EXPECT_EQ(hex(phf::siphash128(k0, k1, bytes_0_to(c.length), 2, 4)), c.sip24_128) << c.length;
  }
}

TEST(SipHash, OneThree128) {
  // k0 = 0 and k1 = 0x0123456789abcdef, as the maps use them; the values were
  // computed independently with OpenSSL's SipHash (c-rounds 1, d-rounds 3).
  constexpr std::uint64_t map_key = 0x0123456789abcdefull;
  struct Case {
    const char* message;
    const char* hash;
  };
  for (const Case& c :
       {Case{"", "0fa01f423a9843060593580e157be669"}, Case{"a", "a4c9529ae8e7f637a7514aadecd86710"},
        Case{"abcdefg", "a40e3ed56abd28314bb52e190e2ebcb7"},
        Case{"abcdefgh", "4c0dc35e9985529bbe50d9c3769a1843"},
        Case{"/index.html", "6f64ce39a2ec0b1fb664c9ddd8a7d150"},
        Case{"0123456789abcdef0", "5d02e41c83ad1d467d1e0b8e484cc38d"}}) {
    EXPECT_EQ(hex(phf::siphash128(0, map_key, c.message)), c.hash) << c.message;
  }
  // g: upper half of the first word; f1: its lower half; f2: lower half of the second.
  const phf::KeyHashes h = phf::key_hashes("/index.html", map_key);
  EXPECT_EQ(h.g, 0x1f0beca2u);
  EXPECT_EQ(h.f1, 0x39ce646fu);
  EXPECT_EQ(h.f2, 0xddc964b6u);
}

using Pair = std::pair<std::uint32_t, std::uint32_t>;

TEST(PhfMap, OneEntryLookup) {
  static constexpr Pair one[] = {{0, 0}};
  static constexpr phf::Entry<int> entries[] = {{"/index.html", 7}};
  const phf::Map<int> map{one, entries, 0x1234};
  ASSERT_NE(map.get("/index.html"), nullptr);
  EXPECT_EQ(*map.get("/index.html"), 7);
  for (const char* absent : {"/INDEX.HTML", "/index.htm", "/index.html/", "index.html", "", "/"}) {
    EXPECT_EQ(map.get(absent), nullptr) << absent;
  }
  // With no displacement pairs nothing is present, whatever the entries.
  const phf::Map<int> no_pairs{{}, entries, 0x1234};
  EXPECT_EQ(no_pairs.get("/index.html"), nullptr);
}

TEST(PhfMap, EntryPositionWrapsAt32Bits) {
  // Two pairs, three entries; the pair for this key is chosen so that
  // d2 + f1 * d1 + f2 overflows 32 bits.
  const std::uint32_t d1 = 0xfffffff1u, d2 = 0xfffffff0u;
  std::uint64_t key = 0, wide = 0;
  phf::KeyHashes h{};
  // A hash key for which reducing without the wrap would pick another entry.
  do {
    h = phf::key_hashes("k", ++key);
    wide = std::uint64_t{d2} + std::uint64_t{h.f1} * d1 + h.f2;
  } while (wide % 3 == static_cast<std::uint32_t>(wide) % 3);
  const std::size_t expected = static_cast<std::uint32_t>(wide) % 3;
  std::vector<Pair> pairs(2, Pair{0, 0});
  pairs[h.g % 2] = {d1, d2};
  std::vector<phf::Entry<int>> entries = {{"x", 0}, {"x", 1}, {"x", 2}};
  entries[expected].key = "k";
  const phf::Map<int> map{pairs, entries, key};
  ASSERT_NE(map.get("k"), nullptr);
  EXPECT_EQ(*map.get("k"), static_cast<int>(expected));
}

TEST(PhfGenerator, TablesFindEveryKeyAndNothingElse) {
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) names.push_back("/assets/file" + std::to_string(i) + ".js");
  for (std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{7}, names.size()}) {
    std::vector<std::string_view> keys(names.begin(), names.begin() + count);
    auto t = phf::generate(keys);
    ASSERT_TRUE(t.has_value()) << count;
    ASSERT_EQ(t->order.size(), count);
    if (count == 1) {
      EXPECT_EQ(t->displacements, (std::vector<Pair>{{0, 0}}));
    }
    std::vector<phf::Entry<std::size_t>> entries;
    for (std::size_t i : t->order) entries.push_back({keys[i], i});
    const phf::Map<std::size_t> map{t->displacements, entries, t->key};
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_NE(map.get(keys[i]), nullptr) << keys[i];
      EXPECT_EQ(*map.get(keys[i]), i);
    }
    for (const char* other : {"", "/", "/assets/file1.JS", "/assets/file99999.js"}) {
      EXPECT_EQ(map.get(other), nullptr) << other;
    }
  }
}

TEST(PhfGenerator, EdgeCases) {
  auto empty = phf::generate({});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->displacements.empty());
  EXPECT_TRUE(empty->order.empty());
  EXPECT_NE(empty->key, 0u);

  const std::vector<std::string_view> repeated = {"/a", "/b", "/a"};
  EXPECT_FALSE(phf::generate(repeated).has_value());

  // The same seed gives the same table.
  const std::vector<std::string_view> keys = {"/a", "/b", "/c", "/d", "/e", "/f"};
  auto a = phf::generate(keys, 42), b = phf::generate(keys, 42);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->key, b->key);
  EXPECT_EQ(a->displacements, b->displacements);
  EXPECT_EQ(a->order, b->order);
}

}  // namespace
