#pragma once

// An engine on a fresh root with a virtual clock, a screen size of the
// test's choosing and the UI toolkit's design resolution, for the set piece
// and camera components.

#include <gtest/gtest.h>

#include <memory>

#include "engine/engine.h"
#include "engine/log.h"
#include "setpieces/setpieces.h"
#include "support/frames.h"
#include "support/temp_folder.h"
#include "tween/transform_tweens.h"
#include "ui/toolkit.h"

namespace setpiecestest {

class SetpiecesTest : public ::testing::Test {
 protected:
  SetpiecesTest() {
    engine::Log::SetConsoleOutput(false);
    RegisterSetpiecesComponents();
    engine_ = std::make_unique<engine::Engine>(engine::EngineOptions{.root = root_.Path()});
    tween::Manager::Default().KillAll();
    tweenHook_ = tween::DriveWithEngine(*engine_);
  }
  ~SetpiecesTest() override {
    tween::Manager::Default().KillAll();
    ui::Toolkit::Default().SetContentScaleFactor(0, 0);
  }
  engine::Engine& E() { return *engine_; }
  void Screen(int width, int height, int designWidth = 720, int designHeight = 1280) {
    E().GetDevice().Screen().width = width;
    E().GetDevice().Screen().height = height;
    ui::Toolkit::Default().SetScreenSize(static_cast<float>(width), static_cast<float>(height));
    ui::Toolkit::Default().SetContentScaleFactor(designWidth, designHeight);
  }
  void StepFrames(int frames) { testsupport::StepFrames(E(), frames); }
  // Steps until scaled time reaches `seconds` (within half a frame).
  void StepUntil(double seconds) {
    while (E().GetTime().GetTimeExact() < seconds - 1e-6) E().Step();
  }
  double Now() { return E().GetTime().GetTimeExact(); }

  testsupport::TempFolder root_{"tw_setpieces"};
  std::unique_ptr<engine::Engine> engine_;
  engine::HookId tweenHook_ = 0;
};

}  // namespace setpiecestest
