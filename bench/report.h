#pragma once
// The rows a benchmark contributes to bench/run's table. A row pairs one of the executable's
// benchmarks with its floor, measured in the same process, and gives their ratio; a figure with
// an absolute target (no floor) is shown with its counters instead.
//
// Each row is printed on standard output as one line that bench/run collects:
//   row<TAB>figure<TAB>ours<TAB>floor<TAB>ratio<TAB>target
// Any benchmark may print such lines itself; the runner does not care which program made them.
//
// Times are medians over the repetitions of the run (--benchmark_repetitions). In-process work
// is compared by CPU time, which other load on a shared machine disturbs less than wall time;
// work that happens in another process too (a web engine) is compared by wall time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

enum class Clock { cpu, wall };

struct Row {
  std::string figure;
  std::string ours;   // benchmark name
  std::string floor;  // benchmark name; empty for an absolute figure
  std::string target;
  Clock clock = Clock::cpu;
  std::vector<std::string> counters;  // shown beside the time
  std::string floor_label;            // shown in the floor column instead of the floor's time
};

inline std::vector<Row>& rows() {
  static std::vector<Row> all;
  return all;
}

inline void add_row(Row row) { rows().push_back(std::move(row)); }

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t mid = v.size() / 2;
  return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

inline std::string format_time(double seconds) {
  char text[32];
  if (seconds < 1e-6) {
    std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
  } else if (seconds < 1e-3) {
    std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
  } else if (seconds < 1) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  }
  return text;
}

inline std::string format_count(double value) {
  const long long n = static_cast<long long>(value + 0.5);
  std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
    digits.insert(static_cast<std::size_t>(i), ",");
  }
  return digits;
}

// The console's output for the log, and the rows at the end.
class Reporter : public benchmark::ConsoleReporter {
 public:
  Reporter() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
      Samples& s = samples_[run.run_name.str()];
      const double n = static_cast<double>(run.iterations);
      s.cpu.push_back(run.cpu_accumulated_time / n);
      s.wall.push_back(run.real_accumulated_time / n);
      for (const auto& [name, counter] : run.counters) s.counters[name] = counter.value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::fflush(stdout);
    for (const Row& row : rows()) print(row);
    std::fflush(stdout);
  }

 private:
  struct Samples {
    std::vector<double> cpu;
    std::vector<double> wall;
    std::map<std::string, double> counters;
  };

  const Samples* find(const std::string& name) const {
    const auto found = samples_.find(name);
    return found == samples_.end() ? nullptr : &found->second;
  }

  double time(const Samples& s, Clock clock) const {
    return median(clock == Clock::cpu ? s.cpu : s.wall);
  }

  void print(const Row& row) const {
    const Samples* ours = find(row.ours);
    if (!ours) return;  // filtered out of this run
    std::string ours_text = format_time(time(*ours, row.clock));
    for (const std::string& counter : row.counters) {
      const auto value = ours->counters.find(counter);
      if (value != ours->counters.end()) {
        ours_text += ", " + format_count(value->second) + " " + counter;
      }
    }
    std::string floor_text = row.floor_label.empty() ? "-" : row.floor_label;
    std::string ratio_text = "-";
    if (!row.floor.empty()) {
      const Samples* floor = find(row.floor);
      if (!floor) return;
      const double floor_time = time(*floor, row.clock);
      if (row.floor_label.empty()) floor_text = format_time(floor_time);
      char ratio[32];
      std::snprintf(ratio, sizeof ratio, "%.2f x", time(*ours, row.clock) / floor_time);
      ratio_text = ratio;
    }
    std::printf("row\t%s\t%s\t%s\t%s\t%s\n", row.figure.c_str(), ours_text.c_str(),
                floor_text.c_str(), ratio_text.c_str(), row.target.c_str());
  }

  std::map<std::string, Samples> samples_;
};

// The usual main: runs the benchmarks with the reporter above.
inline int run(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
