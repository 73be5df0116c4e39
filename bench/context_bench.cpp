// The context builder's time and allocation count, against copying a map of the same size as a
// floor.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "assets_generated.h"
#include "lib/context_builder.h"

namespace {
std::atomic<long> allocations{0};
}

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

void build_context(benchmark::State& state) {
  long count = 0;
  for (auto _ : state) {
    const long before = allocations.load();
    auto context = zentrova::build_context(zentrova_embedded_assets());
    count = allocations.load() - before;
    benchmark::DoNotOptimize(context);
  }
  state.counters["allocations"] = static_cast<double>(count);
}
BENCHMARK(build_context)->Unit(benchmark::kMicrosecond);

// Floor: a map of 94 short keys, each with a five-element list, copied.
void floor_map_copy(benchmark::State& state) {
  std::map<std::string, std::vector<std::string>> source;
  for (int i = 0; i < 94; ++i)
    source["builtin:group/command_" + std::to_string(i)] = std::vector<std::string>(5, "main");
  for (auto _ : state) {
    auto copy = source;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(floor_map_copy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
