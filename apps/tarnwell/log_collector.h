#pragma once

// Engine log lines while a picture is made, kept off the console: errors
// explain a failure, warnings are passed on after the work, one line each.

#include <cstdio>
#include <string>
#include <vector>

#include "engine/log.h"

namespace Tarnwell::app {

class LogCollector {
 public:
  explicit LogCollector(std::string command) : command_(std::move(command)) {
    engine::Log::SetConsoleOutput(false);
    id_ = engine::Log::AddMainThreadListener([this](const engine::LogLine& line) {
      if (line.type == engine::LogType::Error || line.type == engine::LogType::Exception)
        errors_.push_back(line.message);
      if (line.type == engine::LogType::Warning) warnings_.push_back(line.message);
    });
  }
  ~LogCollector() {
    engine::Log::RemoveListener(id_);
    engine::Log::SetConsoleOutput(true);
  }
  LogCollector(const LogCollector&) = delete;
  LogCollector& operator=(const LogCollector&) = delete;

  std::string FirstError() const { return errors_.empty() ? std::string() : errors_.front(); }
  const std::vector<std::string>& Errors() const { return errors_; }
  void PrintWarnings() const {
    for (const std::string& w : warnings_)
      std::fprintf(stderr, "tarnwell %s: warning: %s\n", command_.c_str(), w.c_str());
  }

 private:
  std::string command_;
  engine::LogListenerId id_ = 0;
  std::vector<std::string> errors_;
  std::vector<std::string> warnings_;
};

}  // namespace Tarnwell::app
