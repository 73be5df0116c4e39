// Our Brotli decoder against libbrotli's (the floor) on the same streams.
// Each stream gives one row: our time per decode against libbrotli's.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <brotli/encode.h>

#include <string>
#include <vector>

#include "brotli/brotli.h"
#include "corpus.h"
#include "report.h"

namespace {

using brotli_corpus::Bytes;

struct Stream {
  std::string name;
  Bytes original;
  Bytes compressed;
};

Bytes compress(const Bytes& in, int quality) {
  // Sizes the buffer to the encoder's worst-case bound plus slack; size goes in as the capacity
  // and comes back as the bytes written, which resize then keeps.
  Bytes out(BrotliEncoderMaxCompressedSize(in.size()) + 1024);
  std::size_t size = out.size();
  BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, in.size(), in.data(), &size, out.data());
  out.resize(size);
  return out;
}

// Builds every stream once, on the first call, and keeps them for the whole run, so the Stream
// pointers that main registers stay valid while the benchmarks run.
const std::vector<Stream>& streams() {
  static const std::vector<Stream> all = [] {
    const std::size_t m1 = 1 << 20;
    const std::pair<std::string, Bytes> inputs[] = {
        {"text_1m", brotli_corpus::shared_text(ZENTROVA_SHARED_DIR, m1)},
        {"words_1m", brotli_corpus::word_text(m1, 1)},
        {"records_1m", brotli_corpus::records(m1, 2)},
        {"random_256k", brotli_corpus::random_bytes(m1 / 4, 3)},
    };
    std::vector<Stream> s;
    for (const auto& [name, data] : inputs) {
      // Each input is compressed at quality 5 and at quality 11, which gives eight streams named
      // like "text_1m_q5".
      for (int q : {5, 11}) s.push_back({name + "_q" + std::to_string(q), data, compress(data, q)});
    }
    return s;
  }();
  return all;
}

void ours(benchmark::State& state, const Stream* s) {
  for (auto _ : state) {
    auto out = brotli::decompress(s->compressed);
    // Only the output's length is checked against the original, not its bytes.
    if (!out.ok() || out->size() != s->original.size()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out);
  }
  // Throughput counts decompressed bytes, so both decoders are compared per byte of output.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s->original.size()));
}

void libbrotli(benchmark::State& state, const Stream* s) {
  for (auto _ : state) {
    // Allocates its output as ours does, so both pay for one buffer.
    Bytes out(s->original.size());
    std::size_t size = out.size();
    if (BrotliDecoderDecompress(s->compressed.size(), s->compressed.data(), &size, out.data()) !=
        BROTLI_DECODER_RESULT_SUCCESS) {
      state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s->original.size()));
}

}  // namespace

int main(int argc, char** argv) {
  for (const Stream& s : streams()) {
    benchmark::RegisterBenchmark(("ours/" + s.name).c_str(), ours, &s)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("libbrotli/" + s.name).c_str(), libbrotli, &s)
        ->Unit(benchmark::kMillisecond);
  }
  for (const Stream& s : streams()) {
    // Row names must match the names registered above, "ours/" or "libbrotli/" plus the stream's
    // name.
    bench::add_row({"Brotli decoding, " + s.name, "ours/" + s.name, "libbrotli/" + s.name, ""});
  }
  return bench::run(argc, argv);
}
