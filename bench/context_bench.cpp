// The context builder, whole, with its count of memory requests; and its two largest parts, the
// permission manifests and the resolved command table. These figures have absolute targets, not a
// floor: they are shown with their counts.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "assets_generated.h"
#include "lib/capability.h"
#include "lib/context_builder.h"
#include "report.h"

namespace {
std::atomic<long> requests{0};
}

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  requests.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

template <class Build>
void counted(benchmark::State& state, Build build) {
  long count = 0;
  for (auto _ : state) {
    const long before = requests.load();
    auto built = build();
    count = requests.load() - before;
    benchmark::DoNotOptimize(built);
  }
  state.counters["allocations"] = static_cast<double>(count);
}

void build_context(benchmark::State& state) {
  counted(state, [] { return zentrova::build_context(zentrova_embedded_assets()); });
}
BENCHMARK(build_context)->Unit(benchmark::kMicrosecond);

void build_manifests(benchmark::State& state) {
  counted(state, [] { return zentrova::build_manifests(); });
}
BENCHMARK(build_manifests)->Unit(benchmark::kMicrosecond);

void build_resolved_table(benchmark::State& state) {
  counted(state, [] { return zentrova::build_resolved_table(zentrova::CapabilityLiterals{}); });
}
BENCHMARK(build_resolved_table)->Unit(benchmark::kMicrosecond);

const bool rows = [] {
  bench::add_row({"context builder, whole", "build_context", "", "<= 1 ms, <= 2,126 allocations",
                  bench::Clock::cpu, {"allocations"}});
  bench::add_row({"context builder: the manifests", "build_manifests", "", "", bench::Clock::cpu,
                  {"allocations"}});
  bench::add_row({"context builder: the resolved table", "build_resolved_table", "", "",
                  bench::Clock::cpu, {"allocations"}});
  return true;
}();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
