#pragma once

// A fresh root folder per test and an engine on it with a virtual clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"

namespace enginetest {

class TempRoot {
 public:
  TempRoot() {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() /
            ("tw_engine_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
             std::to_string(seed()));
    std::filesystem::create_directories(path_ / "package");
  }
  ~TempRoot() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }
  void Write(const std::string& relative, const std::string& text) const {
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() { engine::Log::SetConsoleOutput(false); }
  engine::Engine& E() {
    if (!engine_) engine_ = std::make_unique<engine::Engine>(engine::EngineOptions{.root = root_.Path()});
    return *engine_;
  }
  void Restart() { engine_.reset(); }
  void StepFrames(int frames) {
    for (int i = 0; i < frames; ++i) E().Step();
  }

  TempRoot root_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace enginetest
