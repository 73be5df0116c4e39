// The decoder against the build host's libbrotli, live: the format tables
// against the library's own, streams made with random encoder settings, and
// damaged streams, on which both decoders must agree.

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "brotli/brotli.h"
#include "context.h"
#include "corpus.h"
#include "tables.h"

extern "C" {
// Tables libbrotlicommon exports for its own encoder and decoder.
extern const std::uint8_t _kBrotliContextLookupTable[2048];
// Declared here so the library's exported table can be read: the field order and widths must match
// the library's own entry layout, or the comparison below reads the wrong bytes.
struct HostPrefixCodeRange {
  std::uint16_t offset;
  std::uint8_t nbits;
};
extern const HostPrefixCodeRange _kBrotliPrefixCodeRanges[26];
}

namespace {

using brotli_corpus::Bytes;
using brotli_corpus::Random;

// Byte-compares our context lookup table with the library's 2048-byte one. It then checks each of
// the 26 block count codes, base and extra-bit count, against the library's prefix code ranges.
TEST(BrotliOracle, FormatTablesMatchTheLibrary) {
  EXPECT_EQ(std::memcmp(brotli::detail::context_lookup.data(), _kBrotliContextLookupTable,
                        brotli::detail::context_lookup.size()),
            0);
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(brotli::detail::block_count_codes[i].base, _kBrotliPrefixCodeRanges[i].offset);
    EXPECT_EQ(brotli::detail::block_count_codes[i].extra, _kBrotliPrefixCodeRanges[i].nbits);
  }
}

// Encoder parameters for one stream. Defaults are quality 11, window 22 and generic mode, and a
// zero lgblock means that parameter is never set.
struct Settings {
  int quality = 11, window = 22, mode = BROTLI_MODE_GENERIC, lgblock = 0;
  int postfix = 0, direct = 0;
  bool no_context = false;
};

// Compresses in a single FINISH call and destroys the encoder before any check runs.
Bytes compress(const Bytes& in, const Settings& s) {
  BrotliEncoderState* e = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
  BrotliEncoderSetParameter(e, BROTLI_PARAM_QUALITY, s.quality);
  BrotliEncoderSetParameter(e, BROTLI_PARAM_LGWIN, s.window);
  BrotliEncoderSetParameter(e, BROTLI_PARAM_MODE, s.mode);
  if (s.lgblock) BrotliEncoderSetParameter(e, BROTLI_PARAM_LGBLOCK, s.lgblock);
  BrotliEncoderSetParameter(e, BROTLI_PARAM_NPOSTFIX, s.postfix);
  BrotliEncoderSetParameter(e, BROTLI_PARAM_NDIRECT, s.direct);
  BrotliEncoderSetParameter(e, BROTLI_PARAM_DISABLE_LITERAL_CONTEXT_MODELING, s.no_context);
  // The worst-case compressed size plus 1024 bytes of slack, so one call has room for the whole
  // stream.
  Bytes out(BrotliEncoderMaxCompressedSize(in.size()) + 1024);
  std::size_t avail_in = in.size(), avail_out = out.size();
  const std::uint8_t* next_in = in.data();
  std::uint8_t* next_out = out.data();
  // Success needs both a true return and a finished encoder, meaning all output has been flushed.
  const bool ok = BrotliEncoderCompressStream(e, BROTLI_OPERATION_FINISH, &avail_in, &next_in,
                                              &avail_out, &next_out, nullptr) &&
                  BrotliEncoderIsFinished(e);
  BrotliEncoderDestroyInstance(e);
  EXPECT_TRUE(ok);
  // What remains in avail_out is unused space, so trimming it leaves exactly the stream.
  out.resize(out.size() - avail_out);
  return out;
}

// libbrotli's verdict, held to the same rules as ours: the whole input must
// be one stream, and the output may not pass the limit.
std::optional<Bytes> library_decode(const Bytes& in, std::size_t limit) {
  BrotliDecoderState* d = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  // An output buffer of exactly limit bytes. A stream that needs more gives a result other than
  // success, which is then reported as a failure.
  Bytes out(limit);
  std::size_t avail_in = in.size(), avail_out = out.size();
  const std::uint8_t* next_in = in.data();
  std::uint8_t* next_out = out.data();
  const BrotliDecoderResult r =
      BrotliDecoderDecompressStream(d, &avail_in, &next_in, &avail_out, &next_out, nullptr);
  BrotliDecoderDestroyInstance(d);
  // Unread input means bytes follow the end of the stream, and those are rejected just as
  // undecodable ones are.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  out.resize(out.size() - avail_out);
  return out;
}

Bytes random_input(Random& r, std::size_t size) {
  // Chooses one of five input shapes with equal odds. Each seeded generator gets a fresh seed from
  // r, so the whole run repeats from its fixed seed.
  switch (r.below(5)) {
    case 0:
      return brotli_corpus::random_bytes(size, r.next());
    case 1:
      return brotli_corpus::word_text(size, r.next());
    case 2:
      return brotli_corpus::records(size, r.next());
    case 3:
      return brotli_corpus::repeated(size);
    default: {
      // Runs of a few symbols: small alphabets give simple prefix codes.
      Bytes b(size);
      // Between 1 and 5 symbols; with 1, the input is nothing but 'a'.
      const std::uint32_t symbols = 1 + r.below(5);
      for (auto& x : b) x = static_cast<std::uint8_t>('a' + r.below(symbols));
      return b;
    }
  }
}

// 400 cases from seed 2024. Windows run 10 to 24, modes 0 to 2, and lgblock is 16 to 24 half the
// time and otherwise unset.
TEST(BrotliOracle, RandomSettingsRoundTrip) {
  Random r(2024);
  for (int i = 0; i < 400; ++i) {
    Settings s;
    s.quality = static_cast<int>(r.below(12));
    s.window = 10 + static_cast<int>(r.below(15));
    s.mode = static_cast<int>(r.below(3));
    s.lgblock = r.below(2) ? 16 + static_cast<int>(r.below(9)) : 0;
    s.postfix = static_cast<int>(r.below(4));
    // direct is a multiple of 1 << postfix. For example, postfix 2 and a draw of 5 give 20.
    s.direct = static_cast<int>(r.below(16)) << s.postfix;
    s.no_context = r.below(4) == 0;
    // A third of the cases are under 300 bytes. Of the rest, quality 10 and 11 get inputs under
    // 40000 bytes and lower qualities under 200000.
    const std::size_t size = r.below(3) == 0   ? r.below(300)
                             : s.quality >= 10 ? r.below(40000)
                                               : r.below(200000);
    const Bytes in = random_input(r, size);
    const Bytes stream = compress(in, s);
    auto out = brotli::decompress(stream);
    ASSERT_TRUE(out.ok()) << "case " << i << ": " << out.error().message;
    ASSERT_TRUE(*out == in) << "case " << i << " q" << s.quality << " w" << s.window;
  }
}

// For each hand-made stream, both decoders must accept or both reject it, and when the library
// decodes it the bytes must be equal. The limit is 1000 bytes.
TEST(BrotliOracle, HandMadeStreamsAgree) {
  const Bytes streams[] = {{0x06},
                           {0x11, 0x01},
                           {0x06, 0x00},
                           {0x0e},
                           {0xac, 0x00, 0xaa, 0xbb, 0x03},
                           {0xcc, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03},
                           {0x1c, 0x03},
                           {0x20, 0x00, 0x10, 'a', 'b', 'c', 0x03},
                           {0x24, 0x00, 0x00, 0x01, 'a', 'b', 'c', 0x03},
                           // A last meta-block that holds metadata.
                           {0x5a, 0x00, 0x11}};
  for (const Bytes& s : streams) {
    auto ours = brotli::decompress(s);
    auto theirs = library_decode(s, 1000);
    // Every stream here is non-empty, so reading s[0] for the message is in range.
    ASSERT_EQ(ours.ok(), theirs.has_value()) << "stream starting " << int(s[0]);
    if (theirs) {
      EXPECT_TRUE(*ours == *theirs);
    }
  }
}

// Damage of every kind; both decoders must give the same verdict and bytes.
TEST(BrotliOracle, DamagedStreamsAgree) {
  // 40 base streams from inputs of 1 to 5000 bytes are damaged in turn, 4000 times.
  Random r(77);
  // The limit is above every undamaged output, so only damage can reach it, and both decoders then
  // fail the same way.
  const std::size_t limit = 1 << 16;  // inputs are smaller; damage may claim more
  int disagreements = 0;
  std::vector<Bytes> streams;
  for (int i = 0; i < 40; ++i) {
    Settings s;
    s.quality = static_cast<int>(r.below(12));
    s.window = 10 + static_cast<int>(r.below(15));
    s.postfix = static_cast<int>(r.below(4));
    s.direct = static_cast<int>(r.below(16)) << s.postfix;
    streams.push_back(compress(random_input(r, 1 + r.below(5000)), s));
  }
  // Stops after 5 disagreements so a broken decoder reports a few cases, not thousands.
  for (int i = 0; i < 4000 && disagreements < 5; ++i) {
    // A copy, so each damage starts from the clean stream. With i % 40, each stream is reused 100
    // times.
    Bytes stream = streams[i % streams.size()];
    switch (r.below(4)) {
      case 0:  // flip one bit, mostly near the start where the codes are
        // Picks a position in the first 40 bytes, or anywhere if the stream is shorter.
        stream[r.below(std::min<std::uint32_t>(stream.size(), 40))] ^=
            static_cast<std::uint8_t>(1u << r.below(8));
        break;
      case 1:
        stream[r.below(static_cast<std::uint32_t>(stream.size()))] ^=
            static_cast<std::uint8_t>(1u << r.below(8));
        break;
      case 2:  // a random byte
        stream[r.below(static_cast<std::uint32_t>(stream.size()))] =
            static_cast<std::uint8_t>(r.next());
        break;
      default:  // several flips
        for (int k = 0; k < 8; ++k) {
          stream[r.below(static_cast<std::uint32_t>(stream.size()))] ^=
              static_cast<std::uint8_t>(1u << r.below(8));
        }
    }
    auto ours = brotli::decompress(stream, limit);
    auto theirs = library_decode(stream, limit);
    // *ours is read only when the library succeeded, and the first test has then already shown
    // that ours succeeded too.
    const bool same = ours.ok() == theirs.has_value() && (!theirs || *ours == *theirs);
    if (!same) {
      ++disagreements;
      ADD_FAILURE() << "case " << i << ": ours " << (ours.ok() ? "decoded" : ours.error().message)
                    << ", libbrotli " << (theirs ? "decoded" : "failed");
    }
  }
}

}  // namespace
