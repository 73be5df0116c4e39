// Argument decoding of a `data` array: time and peak heap against the size of the JSON text,
// with a full parse by nlohmann::json (then copied out to bytes) as the floor of the same run.
//
// Counters: ns_per_text_byte (flat across sizes = linear time), peak_per_output_byte (heap at
// its highest while decoding, per byte decoded) and, for the decoder, time_vs_floor and
// peak_vs_floor: its figures divided by the floor's at the same size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

struct Figures {
  double ns = 0;
  double peak = 0;
};

std::map<std::int64_t, Figures>& floors() {
  static std::map<std::int64_t, Figures> by_size;
  return by_size;
}

// Runs `decode` per iteration; gives its mean time and the highest heap above the start level.
template <class Decode>
Figures measure(benchmark::State& state, const std::string& text, Decode decode) {
  std::chrono::nanoseconds total{0};
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::size_t base = live_bytes;
    peak_bytes = live_bytes;
    const auto start = std::chrono::steady_clock::now();
    decode();
    total += std::chrono::steady_clock::now() - start;
    peak = std::max(peak, peak_bytes - base);
  }
  const double elements = static_cast<double>(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["peak_per_output_byte"] = static_cast<double>(peak) / elements;
  const double ns = static_cast<double>(total.count()) / static_cast<double>(state.iterations());
  state.counters["ns_per_text_byte"] = ns / static_cast<double>(text.size());
  return {ns, static_cast<double>(peak)};
}

void floor_nlohmann_parse(benchmark::State& state) {
  const std::string text = payload(static_cast<std::size_t>(state.range(0)));
  floors()[state.range(0)] = measure(state, text, [&] {
    auto value = nlohmann::json::parse(text);
    auto bytes = value.at("data").get<std::vector<std::uint8_t>>();
    benchmark::DoNotOptimize(bytes.data());
  });
}

void decode_bytes(benchmark::State& state) {
  const auto text = shell::Payload::from_json(payload(static_cast<std::size_t>(state.range(0))));
  const Figures mine = measure(state, text.json, [&] {
    auto bytes = shell::decode_bytes(text, "imprimir_raw", "data");
    benchmark::DoNotOptimize(bytes.value().data());
  });
  const auto floor = floors().find(state.range(0));
  if (floor != floors().end() && floor->second.ns > 0) {
    state.counters["time_vs_floor"] = mine.ns / floor->second.ns;
    state.counters["peak_vs_floor"] = mine.peak / floor->second.peak;
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The floor runs just before the decoder at each size, on the same text.
  for (const std::int64_t elements : {1'000, 64'000, 1'000'000, 10 * 1024 * 1024}) {
    benchmark::RegisterBenchmark("floor_nlohmann_parse", floor_nlohmann_parse)
        ->Arg(elements)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("decode_bytes", decode_bytes)
        ->Arg(elements)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
