// The decoder against streams made by libbrotli at build time (every quality,
// several windows and encoder settings), and against damaged streams.

#include "brotli/brotli.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "corpus.h"

namespace {

using brotli_corpus::Bytes;

const Bytes& sample(const std::string& name) {
  static const std::map<std::string, Bytes> all = [] {
    std::map<std::string, Bytes> m;
    for (auto& s : brotli_corpus::samples(ZENTROVA_SHARED_DIR)) m[s.name] = std::move(s.data);
    return m;
  }();
  return all.at(name);
}

Bytes fixture_stream(const brotli_corpus::Fixture& f) {
  return brotli_corpus::read_file(std::string(BROTLI_FIXTURE_DIR) + "/" + f.file_name());
}

class FixtureTest : public testing::TestWithParam<brotli_corpus::Fixture> {};

TEST_P(FixtureTest, DecodesToTheSample) {
  const auto& f = GetParam();
  const Bytes stream = fixture_stream(f);
  auto out = brotli::decompress(stream);
  ASSERT_TRUE(out.ok()) << out.error().message;
  const Bytes& expected = sample(f.sample);
  ASSERT_EQ(out->size(), expected.size());
  EXPECT_TRUE(*out == expected);
}

INSTANTIATE_TEST_SUITE_P(Libbrotli, FixtureTest, testing::ValuesIn(brotli_corpus::fixtures()),
                         [](const auto& info) {
                           std::string n = info.param.file_name();
                           for (auto& c : n) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return n;
                         });

// Hand-made streams for what an encoder does not write on its own.
TEST(Brotli, HeaderAndFraming) {
  struct Case {
    const char* what;
    Bytes stream;
    bool ok;
    Bytes output;
  };
  const Case cases[] = {
      {"empty input", {}, false, {}},
      {"empty stream, 16-bit window", {0x06}, true, {}},
      {"empty stream, 10-bit window", {0xa1, 0x01}, true, {}},
      {"one literal 'x'", {0x0f, 0x00, 0x80, 0x78, 0x03}, true, {'x'}},
      {"large-window header", {0x11, 0x01}, false, {}},
      {"data after the stream", {0x06, 0x00}, false, {}},
      {"nonzero bits after the last meta-block", {0x0e}, false, {}},
      // ISLAST=0, metadata of 2 bytes, then an empty last meta-block.
      {"metadata block skipped", {0xac, 0x00, 0xaa, 0xbb, 0x03}, true, {}},
      {"metadata cut short", {0xac, 0x00, 0xaa}, false, {}},
      {"metadata length with a leading zero byte",
       {0xcc, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03},
       false,
       {}},
      {"metadata reserved bit", {0x1c, 0x03}, false, {}},
      // ISLAST=0, MLEN=3, uncompressed "abc", then an empty last meta-block.
      {"uncompressed meta-block", {0x20, 0x00, 0x10, 'a', 'b', 'c', 0x03}, true, {'a', 'b', 'c'}},
      {"uncompressed meta-block cut short", {0x20, 0x00, 0x10, 'a', 'b'}, false, {}},
      {"meta-block length with a leading zero nibble",
       {0x24, 0x00, 0x00, 0x01, 'a', 'b', 'c', 0x03},
       false,
       {}},
  };
  for (const auto& c : cases) {
    auto out = brotli::decompress(c.stream);
    EXPECT_EQ(out.ok(), c.ok) << c.what << (out.ok() ? "" : ": " + out.error().message);
    if (out.ok() && c.ok) {
      EXPECT_TRUE(*out == c.output) << c.what;
    }
  }
}

TEST(Brotli, OutputIsBounded) {
  const brotli_corpus::Fixture f{"mixed_1m", 6, 22, ""};
  const Bytes stream = fixture_stream(f);
  const std::size_t size = sample("mixed_1m").size();
  EXPECT_TRUE(brotli::decompress(stream, size).ok());
  auto out = brotli::decompress(stream, size - 1);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().message, "brotli: output exceeds the limit");
  // An uncompressed meta-block claiming more than the limit fails before its data is read.
  EXPECT_FALSE(brotli::decompress(Bytes{0x20, 0x00, 0x10, 'a', 'b', 'c', 0x03}, 2).ok());
}

// Every proper prefix of a stream is incomplete, whatever meta-block or code
// the cut falls in.
TEST(Brotli, EveryTruncationFails) {
  for (const brotli_corpus::Fixture& f :
       {brotli_corpus::Fixture{"words_100k", 11, 16, ""},
        brotli_corpus::Fixture{"records_100k", 5, 22, "postfix3_direct120"},
        brotli_corpus::Fixture{"text_64k", 1, 10, ""}}) {
    Bytes stream = fixture_stream(f);
    stream.resize(std::min<std::size_t>(stream.size(), 3000));
    const bool whole = stream.size() < 3000;
    for (std::size_t n = 0; n < stream.size() + (whole ? 0 : 1); ++n) {
      auto out = brotli::decompress(std::span(stream.data(), n));
      ASSERT_FALSE(out.ok()) << f.file_name() << " cut at " << n;
    }
  }
}

// Damaged streams: an Error or some output, never a crash, and never more
// output than allowed.
TEST(Brotli, BitFlipsFailCleanly) {
  const brotli_corpus::Fixture f{"words_100k", 9, 22, ""};
  const Bytes good = fixture_stream(f);
  const std::size_t limit = 200000;
  brotli_corpus::Random r(11);
  int failed = 0;
  for (int i = 0; i < 3000; ++i) {
    Bytes bad = good;
    // Damage the headers more often than the body: they steer everything after.
    const std::size_t span = i % 2 == 0 ? std::min<std::size_t>(bad.size(), 64) : bad.size();
    const std::size_t at = r.below(static_cast<std::uint32_t>(span));
    bad[at] ^= static_cast<std::uint8_t>(1u << r.below(8));
    auto out = brotli::decompress(bad, limit);
    if (out.ok()) {
      EXPECT_LE(out->size(), limit);
    } else {
      ++failed;
    }
  }
  EXPECT_GT(failed, 0);
}

}  // namespace
