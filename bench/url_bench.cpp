// Parsing an address and reading its href, ours against two floors on the same 11,564
// addresses: the whole set, each of its three parts, and the two generated parts together.
// - The Rust `url` crate, in this process. Bases are parsed once, before the runs, by both. The
//   crate keeps the serialization as it parses, so its href is read for free; ours is built.
// - The WHATWG URL parser inside Node.js, in a child process that times one pass per iteration
//   and also the same loop with a trivial body, whose time is subtracted. Node's URL takes its
//   base as text and parses it on every call, and reports a failure by throwing, so its figures
//   for the test-suite addresses (336 of 891 have a base, 267 fail) hold both; the "web" set
//   has neither.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "floor_reporter.h"
#include "url/url.h"
#include "url_corpus.h"

extern "C" {
struct RustUrl;
RustUrl* url_floor_parse_base(const char* data, std::size_t len);
void url_floor_free_base(RustUrl* base);
std::size_t url_floor_href_size(const char* data, std::size_t len, const RustUrl* base);
std::size_t url_floor_href(const char* data, std::size_t len, const RustUrl* base, char* out,
                           std::size_t cap);
}

namespace {

struct Case {
  std::string input;
  std::string base;
  std::shared_ptr<const url::Url> ours_base;
  std::shared_ptr<const RustUrl> floor_base;
  bool has_base = false;
};

struct Set {
  std::string name;
  std::vector<Case> cases;
};

const std::vector<Set>& sets() {
  static const std::vector<Set> all = [] {
    const auto corpus = url_corpus::make(ZENTROVA_SHARED_DIR);
    // "web" is the https and IDN parts together: no failures and no bases, the part where
    // Node.js's figure holds neither throws nor base parsing.
    std::vector<Set> out{{"all", {}}, {"wpt", {}}, {"https", {}}, {"idn", {}}, {"web", {}}};
    const std::pair<std::size_t, const std::vector<url_corpus::Address>*> parts[] = {
        {1, &corpus.wpt}, {2, &corpus.https}, {3, &corpus.idn}};
    for (const auto& [index, addresses] : parts) {
      for (const auto& a : *addresses) {
        Case c{a.input, a.base, nullptr, nullptr, !a.base.empty()};
        if (c.has_base) {
          if (auto b = url::parse(a.base)) c.ours_base = std::make_shared<url::Url>(*b);
          c.floor_base = std::shared_ptr<const RustUrl>(
              url_floor_parse_base(a.base.data(), a.base.size()),
              [](const RustUrl* p) { url_floor_free_base(const_cast<RustUrl*>(p)); });
        }
        out[index].cases.push_back(c);
        out[0].cases.push_back(c);
        if (index != 1) out[4].cases.push_back(c);
      }
    }
    return out;
  }();
  return all;
}

// The Node.js child: started on first use, fed the sets through a file, asked for one pass at a
// time. Unavailable (every run skipped) when no Node.js was found at configure time.
class NodeFloor {
 public:
  static NodeFloor& get() {
    static NodeFloor floor;
    return floor;
  }
  bool ready() const { return out_ != nullptr; }
  // Nanoseconds of one pass over `set`, less the loop's own; negative on failure.
  double pass(const std::string& set) {
    if (!ready()) return -1;
    std::fprintf(in_, "%s\n", set.c_str());
    std::fflush(in_);
    long long parse = 0;
    long long loop = 0;
    int sink = 0;
    if (std::fscanf(out_, "%lld %lld %d", &parse, &loop, &sink) != 3) return -1;
    return static_cast<double>(parse - loop);
  }

 private:
  NodeFloor() {
    if (std::string(ZENTROVA_NODE).empty()) return;
    char path[] = "/tmp/url_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return;
    file_ = path;
    nlohmann::json all = nlohmann::json::object();
    for (const Set& s : sets()) {
      auto& list = all[s.name] = nlohmann::json::array();
      for (const Case& c : s.cases) list.push_back({c.input, c.base});
    }
    const std::string text = all.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    int to_child[2];
    int from_child[2];
    if (!written || pipe(to_child) != 0 || pipe(from_child) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    std::string script = ZENTROVA_NODE_SCRIPT;
    char* argv[] = {const_cast<char*>(ZENTROVA_NODE), script.data(), file_.data(), nullptr};
    const int spawned = posix_spawn(&pid_, ZENTROVA_NODE, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    in_ = fdopen(to_child[1], "w");
    FILE* out = fdopen(from_child[0], "r");
    char line[16] = {};
    if (spawned != 0 || !in_ || !out || !std::fgets(line, sizeof line, out) ||
        std::string(line) != "ready\n") {
      if (out) std::fclose(out);
      return;
    }
    out_ = out;
  }
  ~NodeFloor() {
    if (in_) std::fclose(in_);
    if (out_) std::fclose(out_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    if (!file_.empty()) unlink(file_.c_str());
  }

  std::string file_;
  pid_t pid_ = 0;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

void floor_node_url(benchmark::State& state, const Set* set) {
  NodeFloor& node = NodeFloor::get();
  if (!node.ready()) {
    state.SkipWithError("Node.js is not available");
    return;
  }
  for (auto _ : state) {
    const double ns = node.pass(set->name);
    if (ns < 0) {
      state.SkipWithError("the Node.js child stopped answering");
      break;
    }
    state.SetIterationTime(ns / 1e9);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(set->cases.size()));
}

// An entry whose base does not parse fails without being parsed, by either parser.
void floor_rust_url(benchmark::State& state, const Set* set) {
  for (auto _ : state) {
    std::size_t total = 0;
    for (const Case& c : set->cases) {
      if (c.has_base && !c.floor_base) continue;
      total += url_floor_href_size(c.input.data(), c.input.size(), c.floor_base.get());
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(set->cases.size()));
}

void ours(benchmark::State& state, const Set* set) {
  for (auto _ : state) {
    std::size_t total = 0;
    for (const Case& c : set->cases) {
      if (c.has_base && !c.ours_base) continue;
      const auto parsed = url::parse(c.input, c.ours_base.get());
      if (parsed) total += parsed->href().size() + 1;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(set->cases.size()));
}

// How often the two parsers agree, so that the reader knows both did the same work.
void print_agreement() {
  const Set& all = sets()[0];
  std::size_t same = 0;
  std::size_t both_fail = 0;
  std::vector<char> buffer(1 << 16);
  for (const Case& c : all.cases) {
    std::optional<std::string> ours;
    if (!c.has_base || c.ours_base) {
      if (auto parsed = url::parse(c.input, c.ours_base.get())) ours = parsed->href();
    }
    std::optional<std::string> floor;
    if (!c.has_base || c.floor_base) {
      const std::size_t n = url_floor_href(c.input.data(), c.input.size(), c.floor_base.get(),
                                           buffer.data(), buffer.size());
      if (n != 0) floor = std::string(buffer.data(), std::min(n - 1, buffer.size()));
    }
    if (ours == floor) (ours ? same : both_fail) += 1;
  }
  std::printf("%zu addresses: %zu parse to the same href in both, %zu fail in both, %zu differ\n",
              all.cases.size(), same, both_fail, all.cases.size() - same - both_fail);
}

}  // namespace

// Besides each run's multiple of the floor before it, ours against both floors per set.
class BothFloorsReporter : public FloorReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the median stands for the benchmark, else its one run.
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration && !medians_.count(run.run_name.str())) {
        times_[run.run_name.str()] = run.GetAdjustedRealTime();
      } else if (median) {
        medians_.insert(run.run_name.str());
        times_[run.run_name.str()] = run.GetAdjustedRealTime();
      }
    }
    FloorReporter::ReportRuns(runs);
  }
  void Finalize() override {
    FloorReporter::Finalize();
    std::printf("\nours as a multiple of each floor (wall time per pass over the set%s)\n",
                medians_.empty() ? "" : ", medians");
    std::printf("  %-6s %12s %12s\n", "set", "Rust url", "Node.js URL");
    for (const Set& s : sets()) {
      // "-" where either run is missing (filtered out or skipped).
      const auto ratio = [&](const std::string& floor, const char* suffix) {
        const auto a = times_.find("ours/" + s.name);
        const auto b = times_.find(floor + "/" + s.name + suffix);
        char text[32] = "-";
        if (a != times_.end() && b != times_.end() && b->second > 0) {
          std::snprintf(text, sizeof text, "%.2f", a->second / b->second);
        }
        return std::string(text);
      };
      const std::string rust = ratio("floor_rust_url", "");
      const std::string node = ratio("floor_node_url", "/manual_time");
      if (rust == "-" && node == "-") continue;
      std::printf("  %-6s %12s %12s\n", s.name.c_str(), rust.c_str(), node.c_str());
    }
    // The same ratios as rows of bench/run's table (row, figure, ours, floor, ratio, target).
    for (const Set& s : sets()) {
      for (const auto& [floor, suffix, label] :
           {std::tuple{"floor_rust_url", "", "Rust url"},
            std::tuple{"floor_node_url", "/manual_time", "Node.js URL"}}) {
        const auto a = times_.find("ours/" + s.name);
        const auto b = times_.find(std::string(floor) + "/" + s.name + suffix);
        if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
        std::printf("row\tURL parse + href, %s set, against %s\t%.2f us\t%.2f us\t%.2f x\t%s\n",
                    s.name.c_str(), label, a->second, b->second, a->second / b->second,
                    "<= 1.5 x");
      }
    }
  }

 private:
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};

int main(int argc, char** argv) {
  // Per set: the in-process floor, the Node.js floor, then ours, whose "x floor" line is then
  // the multiple of the Node.js one.
  for (const Set& s : sets()) {
    benchmark::RegisterBenchmark(("floor_rust_url/" + s.name).c_str(), floor_rust_url, &s)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("floor_node_url/" + s.name).c_str(), floor_node_url, &s)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("ours/" + s.name).c_str(), ours, &s)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  print_agreement();
  BothFloorsReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
