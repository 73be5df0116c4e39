// The Brotli decoder against libbrotli on any bytes: the same verdict and, when both accept, the
// same output. libbrotli is held to our decoder's rules: the input is exactly one stream and the
// output may not pass the limit.

#include <brotli/decode.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "brotli/brotli.h"

namespace {

// Small enough for many runs a second; streams that expand past it test the limit.
constexpr std::size_t limit = std::size_t{1} << 20;

std::optional<std::vector<std::uint8_t>> library_decode(const std::uint8_t* data, std::size_t size) {
  // One buffer for every run: a fresh megabyte each time would cost more than the decoding.
  static std::vector<std::uint8_t> buffer(limit);
  BrotliDecoderState* d = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::size_t avail_in = size, avail_out = buffer.size();
  const std::uint8_t* next_in = data;
  std::uint8_t* next_out = buffer.data();
  const BrotliDecoderResult r =
      BrotliDecoderDecompressStream(d, &avail_in, &next_in, &avail_out, &next_out, nullptr);
  BrotliDecoderDestroyInstance(d);
  if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return std::vector<std::uint8_t>(buffer.data(), next_out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto ours = brotli::decompress(std::span<const std::uint8_t>(data, size), limit);
  const auto theirs = library_decode(data, size);
  if (ours.ok() != theirs.has_value()) {
    std::fprintf(stderr, "verdicts differ: ours %s, libbrotli %s\n",
                 ours.ok() ? "accepts" : ours.error().message.c_str(),
                 theirs ? "accepts" : "refuses");
    std::abort();
  }
  if (ours.ok() && *ours != *theirs) {
    std::fprintf(stderr, "outputs differ: %zu bytes against libbrotli's %zu\n", ours->size(),
                 theirs->size());
    std::abort();
  }
  return 0;
}
