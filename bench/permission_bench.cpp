// The permission checker per call, and building the capability tables, each reported as a ratio
// to a plain ordered-map lookup measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "lib/capability.h"
#include "shell/builtin_commands.h"
#include "url/url.h"
#include "floor_reporter.h"

namespace {

const zentrova::CapabilityLiterals literals{};

const shell::PermissionChecker& checker() {
  static const shell::PermissionChecker built(zentrova::build_manifests(),
                                              zentrova::build_resolved_table(literals));
  return built;
}

shell::CallOrigin remote(const std::string& address) {
  return shell::RemoteOrigin{url::parse(address).value()};
}

// The floor: finding a command in a map of the same 94 names.
void BM_floor_map_lookup(benchmark::State& state) {
  std::map<std::string, int> names;
  for (const auto& [key, entries] : checker().table().allowed_commands) names.emplace(key, 0);
  const std::string command = "imprimir_raw";
  for (auto _ : state) {
    auto found = names.find(command);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_floor_map_lookup);

void BM_granted_remote_call(benchmark::State& state) {
  const auto origin = remote("https://" + literals.host + "/caja/venta?id=7");
  for (auto _ : state) {
    auto granted = checker().test("imprimir_raw", "main", "main", origin);
    benchmark::DoNotOptimize(granted);
  }
}
BENCHMARK(BM_granted_remote_call);

void BM_granted_builtin_call(benchmark::State& state) {
  const auto origin = remote("https://" + literals.host + "/caja");
  const std::string command = shell::builtin::full_name("window", "is_maximized");
  for (auto _ : state) {
    auto granted = checker().test(command, "main", "main", origin);
    benchmark::DoNotOptimize(granted);
  }
}
BENCHMARK(BM_granted_builtin_call);

// Refused after testing all five entries.
void BM_refused_other_host(benchmark::State& state) {
  const auto origin = remote("https://other.example/caja");
  for (auto _ : state) {
    auto granted = checker().test("imprimir_raw", "main", "main", origin);
    benchmark::DoNotOptimize(granted);
  }
}
BENCHMARK(BM_refused_other_host);

// Refused by the lookup alone.
void BM_refused_unknown_command(benchmark::State& state) {
  const auto origin = remote("https://" + literals.host + "/caja");
  const std::string command = shell::builtin::full_name("window", "set_title");
  for (auto _ : state) {
    auto granted = checker().test(command, "main", "main", origin);
    benchmark::DoNotOptimize(granted);
  }
}
BENCHMARK(BM_refused_unknown_command);

void BM_build_tables(benchmark::State& state) {
  for (auto _ : state) {
    auto manifests = zentrova::build_manifests();
    auto table = zentrova::build_resolved_table(literals);
    benchmark::DoNotOptimize(manifests);
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_build_tables)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FloorReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
