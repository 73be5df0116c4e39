// brotli_fixtures OUTPUT_DIR SHARED_DIR
//
// Compresses the decoder tests' samples with the build host's libbrotli under
// the settings listed in platform/brotli/test/corpus.h, one file per stream,
// so that builds without libbrotli (Windows) can test the decoder too.
// Writes OUTPUT_DIR/fixtures.stamp last.

#include <brotli/encode.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corpus.h"

namespace {

using brotli_corpus::Bytes;
using brotli_corpus::Fixture;

// Throws instead of returning a status, so any value the encoder rejects aborts the whole fixture
// through the caller's catch.
void set(BrotliEncoderState* s, BrotliEncoderParameter p, std::uint32_t v) {
  if (!BrotliEncoderSetParameter(s, p, v)) throw std::runtime_error("bad encoder parameter");
}

// Builds one complete Brotli stream: the fixture's quality and window, the input length as size
// hint, then the variant's extra settings, then the input fed through the streaming API.
Bytes compress(const Bytes& input, const Fixture& f) {
  BrotliEncoderState* s = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
  if (s == nullptr) throw std::runtime_error("no encoder");
  set(s, BROTLI_PARAM_QUALITY, static_cast<std::uint32_t>(f.quality));
  set(s, BROTLI_PARAM_LGWIN, static_cast<std::uint32_t>(f.window));
  set(s, BROTLI_PARAM_SIZE_HINT, static_cast<std::uint32_t>(input.size()));
  const std::string& v = f.variant;
  // An empty variant and "flushed" keep the encoder's defaults; any other unlisted name throws, so
  // a typo in the fixture list fails the run.
  if (v == "postfix1_direct4") {
    set(s, BROTLI_PARAM_NPOSTFIX, 1);
    set(s, BROTLI_PARAM_NDIRECT, 4);
  } else if (v == "postfix2_direct12") {
    set(s, BROTLI_PARAM_NPOSTFIX, 2);
    set(s, BROTLI_PARAM_NDIRECT, 12);
  } else if (v == "postfix3_direct120") {
    set(s, BROTLI_PARAM_NPOSTFIX, 3);
    set(s, BROTLI_PARAM_NDIRECT, 120);
  } else if (v == "font") {
    set(s, BROTLI_PARAM_MODE, BROTLI_MODE_FONT);
  } else if (v == "lgblock16") {
    set(s, BROTLI_PARAM_LGBLOCK, 16);
  } else if (v == "lgblock24") {
    set(s, BROTLI_PARAM_LGBLOCK, 24);
  } else if (v == "no_context") {
    set(s, BROTLI_PARAM_DISABLE_LITERAL_CONTEXT_MODELING, 1);
  } else if (!v.empty() && v != "flushed") {
    throw std::runtime_error("unknown variant " + v);
  }

  Bytes out;
  std::uint8_t buffer[1 << 16];
  // Repeats the call until the input is consumed and the encoder holds no pending output; each
  // round empties the 64 KiB buffer into out.
  auto run = [&](BrotliEncoderOperation op, const std::uint8_t* data, std::size_t size) {
    std::size_t avail_in = size;
    const std::uint8_t* next_in = data;
    do {
      std::size_t avail_out = sizeof buffer;
      std::uint8_t* next_out = buffer;
      if (!BrotliEncoderCompressStream(s, op, &avail_in, &next_in, &avail_out, &next_out,
                                       nullptr)) {
        throw std::runtime_error("encoder failed");
      }
      out.insert(out.end(), buffer, next_out);
    } while (avail_in > 0 || BrotliEncoderHasMoreOutput(s));
  };
  if (v == "flushed") {
    // Pieces with a flush after each, and one metadata block after the first.
    const std::size_t piece = 10000;
    // A 25,000-byte input becomes pieces of 10,000, 10,000 and 5,000 bytes, each followed by a
    // flush, with the metadata block only after the first piece.
    for (std::size_t at = 0; at < input.size(); at += piece) {
      const std::size_t n = std::min(piece, input.size() - at);
      run(BROTLI_OPERATION_PROCESS, input.data() + at, n);
      run(BROTLI_OPERATION_FLUSH, nullptr, 0);
      if (at == 0) {
        const std::string meta = "metadata the decoder skips";
        run(BROTLI_OPERATION_EMIT_METADATA, reinterpret_cast<const std::uint8_t*>(meta.data()),
            meta.size());
      }
    }
  } else {
    run(BROTLI_OPERATION_PROCESS, input.data(), input.size());
  }
  // Finishing may take several calls, so it repeats until the encoder reports the stream complete.
  do {
    run(BROTLI_OPERATION_FINISH, nullptr, 0);
  } while (!BrotliEncoderIsFinished(s));
  BrotliEncoderDestroyInstance(s);
  return out;
}

void write_file(const std::string& path, const Bytes& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: brotli_fixtures OUTPUT_DIR SHARED_DIR\n");
    return 1;
  }
  const std::string dir = argv[1];
  try {
    std::map<std::string, Bytes> inputs;
    // Samples are keyed by name; a later sample with the same name replaces an earlier one.
    for (auto& s : brotli_corpus::samples(argv[2])) inputs[s.name] = std::move(s.data);
    const std::vector<Fixture> all = brotli_corpus::fixtures();

    // The shared counter hands each fixture index to exactly one thread; a thread stops once its
    // fetched index reaches the fixture count.
    std::atomic<std::size_t> next{0};
    std::mutex m;
    std::string error;
    auto work = [&] {
      for (std::size_t i; (i = next++) < all.size();) {
        try {
          const Fixture& f = all[i];
          // A fixture naming an absent sample makes at() throw, which is recorded like any other
          // failure.
          write_file(dir + "/" + f.file_name(), compress(inputs.at(f.sample), f));
        } catch (const std::exception& e) {
          // Only the last error message is kept when several fixtures fail.
          std::lock_guard<std::mutex> lock(m);
          error = e.what();
        }
      }
    };
    // Four at most: the build machine is shared.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(work);
    for (auto& t : threads) t.join();
    // Any recorded error skips the stamp, so the stamp exists only when every fixture file was
    // written.
    if (!error.empty()) throw std::runtime_error(error);
    write_file(dir + "/fixtures.stamp", Bytes{'o', 'k', '\n'});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brotli_fixtures: %s\n", e.what());
    return 1;
  }
  return 0;
}
