#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Orvane::Bench {

// Prints the console report and then, for each (ours, peer) pair of benchmark names, the line
// "ratio <ours> / <peer>: X" of their real times; below 1 means ours is faster.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  using Pairs = std::vector<std::pair<std::string, std::string>>;

  explicit RatioReporter(Pairs pairs) : pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With --benchmark_repetitions the median stands: on a shared machine the mean follows the
    // slowest outliers.
    for (const Run& run : runs) {
      if (run.iterations <= 0) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median)
        times_[run.run_name.function_name] = run.real_accumulated_time / run.iterations;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [ours, peer] : pairs_) {
      if (times_.count(ours) == 0 || times_.count(peer) == 0 || times_[peer] <= 0) continue;
      std::printf("ratio %s / %s: %.3f\n", ours.c_str(), peer.c_str(), times_[ours] / times_[peer]);
    }
  }

 private:
  Pairs pairs_;
  std::map<std::string, double> times_;
};

// Runs the registered benchmarks and prints the ratios of the given pairs.
inline int RunWithRatios(int argc, char** argv, RatioReporter::Pairs pairs) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace Orvane::Bench
