// The gate per page call, on the program's real table, against finding the command's name in a
// std::map of the same 94 names (the floor).

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "core/gate.h"
#include "lib/capability.h"
#include "report.h"
#include "shell/builtin_commands.h"
#include "url/url.h"

namespace {

const zentrova::CapabilityLiterals literals{};

const shell::PermissionChecker& checker() {
  static const shell::PermissionChecker built(zentrova::build_manifests(),
                                              zentrova::build_resolved_table(literals));
  return built;
}

std::optional<shell::CallOrigin> remote(const std::string& address) {
  return shell::CallOrigin(shell::RemoteOrigin{url::parse(address).value()});
}

void floor_map_lookup(benchmark::State& state) {
  std::map<std::string, int> names;
  for (const auto& [key, entries] : checker().table().allowed_commands) names.emplace(key, 0);
  const std::string command = "imprimir_raw";
  for (auto _ : state) {
    auto found = names.find(command);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(floor_map_lookup);

// Runs the whole gate: the checker's test under its lock, the flag, the classification; the
// granting entries are copied out as the call carries them.
void gate_call(benchmark::State& state, std::string command, std::string address) {
  const auto origin = remote(address);
  for (auto _ : state) {
    auto result = shell::detail::gate(checker(), command, "main", "main", origin);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK_CAPTURE(gate_call, granted_remote, std::string("imprimir_raw"),
                  "https://" + literals.host + "/caja/venta?id=7");
BENCHMARK_CAPTURE(gate_call, granted_builtin, shell::builtin::full_name("window", "is_maximized"),
                  "https://www." + literals.host + "/caja");
// Refused after testing all five entries.
BENCHMARK_CAPTURE(gate_call, refused_other_host, std::string("imprimir_raw"),
                  std::string("https://other.example/caja"));
// Refused by the lookup alone.
BENCHMARK_CAPTURE(gate_call, refused_unknown_command,
                  shell::builtin::full_name("window", "set_title"),
                  "https://" + literals.host + "/caja");

const bool rows = [] {
  bench::add_row({"gate, one granted remote call", "gate_call/granted_remote",
                  "floor_map_lookup", "<= 10 x"});
  bench::add_row({"gate, one granted built-in call", "gate_call/granted_builtin",
                  "floor_map_lookup", ""});
  bench::add_row({"gate, refused: other host", "gate_call/refused_other_host",
                  "floor_map_lookup", ""});
  bench::add_row({"gate, refused: name not in the table", "gate_call/refused_unknown_command",
                  "floor_map_lookup", ""});
  return true;
}();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
