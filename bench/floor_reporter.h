#pragma once
// Prints every benchmark's time per iteration also as a multiple of the last run whose name holds
// "floor" (register the floor first).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

class FloorReporter : public benchmark::ConsoleReporter {
 public:
  FloorReporter() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.iterations == 0) continue;
      const double per_iteration = run.real_accumulated_time / static_cast<double>(run.iterations);
      if (run.benchmark_name().find("floor") != std::string::npos) floor_ = per_iteration;
      if (floor_ > 0)
        std::printf("  %-40s %10.2f x floor\n", run.benchmark_name().c_str(),
                    per_iteration / floor_);
    }
  }

 private:
  double floor_ = 0;
};
