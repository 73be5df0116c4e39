// Argument decoding of a print call's payload, as the dispatcher does it (`printer`, then
// `data`), against simdjson parsing the same text (the floor), at several sizes of `data`.
//
// Counters: bytes_per_second of text (flat across sizes = linear time) and peak_per_output_byte
// (heap at its highest while decoding, per byte decoded).
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "report.h"
#include "shell/args.h"

namespace {

// ---- heap accounting: every block carries its size in a header ----
std::size_t live_bytes = 0;
std::size_t peak_bytes = 0;
constexpr std::size_t header = alignof(std::max_align_t);

void* allocate(std::size_t size) {
  void* block = std::malloc(size + header);
  if (!block) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  live_bytes += size;
  if (live_bytes > peak_bytes) peak_bytes = live_bytes;
  return static_cast<char*>(block) + header;
}

void release(void* p) {
  if (!p) return;
  void* block = static_cast<char*>(p) - header;
  live_bytes -= *static_cast<std::size_t*>(block);
  std::free(block);
}

std::string payload(std::size_t elements) {
  std::string text = R"({"printer":"Caja","data":[)";
  for (std::size_t i = 0; i < elements; ++i) {
    if (i) text += ',';
    text += std::to_string((i * 37) % 256);
  }
  return text + "]}";
}

template <class Decode>
void measure(benchmark::State& state, std::size_t text_size, Decode decode) {
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::size_t base = live_bytes;
    peak_bytes = live_bytes;
    decode();
    peak = std::max(peak, peak_bytes - base);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_size));
  state.counters["peak_per_output_byte"] =
      static_cast<double>(peak) / static_cast<double>(state.range(0));
}

// A parser that has parsed the text once: its buffers exist, as they do for its users, who keep
// a parser for many documents.
void warm_up(simdjson::dom::parser& parser, const simdjson::padded_string& text) {
  simdjson::dom::element doc;
  if (parser.parse(text).get(doc)) std::abort();
}

// The floor: a full parse of the text by simdjson's DOM parser, which validates all of it.
void floor_simdjson_parse(benchmark::State& state) {
  const simdjson::padded_string text(payload(static_cast<std::size_t>(state.range(0))));
  simdjson::dom::parser parser;
  warm_up(parser, text);
  measure(state, text.size(), [&] {
    simdjson::dom::element doc;
    if (parser.parse(text).get(doc)) state.SkipWithError("simdjson failed");
    benchmark::DoNotOptimize(doc);
  });
}

// The same parse, then the bytes read out of it: the floor doing all that ours does.
void simdjson_parse_and_bytes(benchmark::State& state) {
  const simdjson::padded_string text(payload(static_cast<std::size_t>(state.range(0))));
  simdjson::dom::parser parser;
  warm_up(parser, text);
  measure(state, text.size(), [&] {
    simdjson::dom::array data;
    if (parser.parse(text)["data"].get_array().get(data)) state.SkipWithError("simdjson failed");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(data.size());
    for (simdjson::dom::element e : data) {
      std::uint64_t v = 0;
      if (e.get_uint64().get(v) || v > 255) state.SkipWithError("not a byte");
      bytes.push_back(static_cast<std::uint8_t>(v));
    }
    benchmark::DoNotOptimize(bytes.data());
  });
}

void decode_print_arguments(benchmark::State& state) {
  const auto text = shell::Payload::from_json(payload(static_cast<std::size_t>(state.range(0))));
  measure(state, text.json.size(), [&] {
    shell::Arguments args(text, {"data"});
    auto printer = args.optional_string("imprimir_raw", "printer");
    auto bytes = args.bytes("imprimir_raw", "data");
    benchmark::DoNotOptimize(printer);
    benchmark::DoNotOptimize(bytes.value().data());
  });
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

int main(int argc, char** argv) {
  for (const std::int64_t elements : {64 * 1024, 1024 * 1024, 10 * 1024 * 1024}) {
    const std::string size = "/" + std::to_string(elements);
    using Function = void (*)(benchmark::State&);
    const std::pair<const char*, Function> functions[] = {
        {"floor_simdjson_parse", floor_simdjson_parse},
        {"simdjson_parse_and_bytes", simdjson_parse_and_bytes},
        {"decode_print_arguments", decode_print_arguments}};
    for (const auto& [name, function] : functions) {
      benchmark::RegisterBenchmark(name, function)->Arg(elements)->Unit(benchmark::kMillisecond);
    }
    const std::string label =
        elements == 1024 * 1024 ? "1 Mi" : std::to_string(elements / 1024) + " Ki";
    bench::add_row({"argument decoding of " + label + " bytes of `data`",
                    "decode_print_arguments" + size, "floor_simdjson_parse" + size,
                    elements == 1024 * 1024 ? "<= 1.5 x, one pass" : ""});
    bench::add_row({"  the same, against simdjson parse + bytes out",
                    "decode_print_arguments" + size, "simdjson_parse_and_bytes" + size, ""});
  }
  return bench::run(argc, argv);
}
