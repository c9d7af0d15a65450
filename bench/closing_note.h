#pragma once

// The closing note every benchmark program prints under its table: the
// figures beside their baselines, read from the runs that stand for them
// (with repetitions the median, a single run otherwise).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bench {

using Run = benchmark::BenchmarkReporter::Run;

// Which of the runs a benchmark reports stand for its figure.
class FigureRuns {
 public:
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

// The standing run of each benchmark, by its registered name; 0 for a
// benchmark or counter that did not run (a filter left it out, it failed).
class Figures {
 public:
  void Take(const Run& run) { runs_.insert_or_assign(run.run_name.function_name, run); }
  bool Has(const std::string& name) const { return runs_.contains(name); }
  // In the unit the benchmark was registered with.
  double Real(const std::string& name) const { return Find(name) ? Find(name)->GetAdjustedRealTime() : 0; }
  double Cpu(const std::string& name) const { return Find(name) ? Find(name)->GetAdjustedCPUTime() : 0; }
  double Counter(const std::string& name, const std::string& counter) const {
    const Run* run = Find(name);
    if (run == nullptr) return 0;
    const auto found = run->counters.find(counter);
    return found == run->counters.end() ? 0 : found->second.value;
  }

 private:
  const Run* Find(const std::string& name) const {
    const auto found = runs_.find(name);
    return found == runs_.end() ? nullptr : &found->second;
  }
  std::map<std::string, Run> runs_;
};

// The console's table, then the program's closing note from the figures.
class ClosingNoteReporter final : public benchmark::ConsoleReporter {
 public:
  using Note = std::function<void(std::ostream& out, const Figures& figures)>;
  explicit ClosingNoteReporter(Note note)
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), note_(std::move(note)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (standing_.Stands(run)) figures_.Take(run);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    note_(GetOutputStream(), figures_);
  }

 private:
  Note note_;
  FigureRuns standing_;
  Figures figures_;
};

}  // namespace bench
