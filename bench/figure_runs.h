#pragma once

// Which of the runs a benchmark reports stand for its figure in a closing
// note: with repetitions the median, a single run otherwise.

#include <benchmark/benchmark.h>

#include <set>
#include <string>

namespace bench {

class FigureRuns {
 public:
  using Run = benchmark::BenchmarkReporter::Run;

  // True when `run` gives its benchmark's figure; once a median was seen, the
  // benchmark's single runs no longer do.
  bool Stands(const Run& run) {
    if (run.error_occurred) return false;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (!median && run.run_type != Run::RT_Iteration) return false;
    const std::string& name = run.run_name.function_name;
    if (!median && medians_.contains(name)) return false;
    if (median) medians_.insert(name);
    return true;
  }

 private:
  std::set<std::string> medians_;
};

}  // namespace bench
