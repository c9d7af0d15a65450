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
#include "support/files.h"
#include "support/frames.h"
#include "support/temp_folder.h"
#include "engine/log.h"

namespace enginetest {

// A fresh root with an empty "package" folder, where the engine's device
// finds its streaming assets.
class TempRoot : public testsupport::TempFolder {
 public:
  TempRoot() : TempFolder("tw_engine") { std::filesystem::create_directories(Path() / "package"); }
};

using testsupport::ReadFile;

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() { engine::Log::SetConsoleOutput(false); }
  engine::Engine& E() {
    if (!engine_) engine_ = std::make_unique<engine::Engine>(engine::EngineOptions{.root = root_.Path()});
    return *engine_;
  }
  void Restart() { engine_.reset(); }
  void StepFrames(int frames) { testsupport::StepFrames(E(), frames); }

  TempRoot root_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace enginetest
