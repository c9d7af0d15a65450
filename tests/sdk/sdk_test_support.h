#pragma once

// An engine with a run loop, the real vroxcore library configured from a
// rehearsal file, and the log lines the bridge wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "support/log_recorder.h"
#include "platform/engine/engine_fixture.h"
#include "scripthost/runloop.h"
#include "sdk/core_library.h"

namespace sdktest {

using LogCapture = testsupport::LogRecorder;

class SdkTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    E();
    Runloop::Instance();
  }

  // Rehearses the library with `json` as "vroxcore.json" in the root folder.
  void Rehearse(const std::string& json) {
    root_.Write("vroxcore.json", json);
    Vrox::CoreLibrary::Shared().Configure(root_.Path().string(), E().GetDevice().PersistentDataPath());
  }

  // Waits for the library thread to deliver what it scheduled, then runs one
  // frame so the run loop hands it to the callbacks.
  void Deliver() {
    WaitForLibrary();
    StepFrames(1);
  }
  void WaitForLibrary() {
    auto* waitIdle = Vrox::CoreLibrary::Shared().Entry<decltype(::VroxWaitIdle)>("VroxWaitIdle");
    ASSERT_NE(waitIdle, nullptr);
    ASSERT_EQ(waitIdle(10000), 1);
  }

  int NativeCalls(const char* entryPoint) {
    auto* count = Vrox::CoreLibrary::Shared().Entry<decltype(::VroxCallCount)>("VroxCallCount");
    return count ? count(entryPoint) : -1;
  }

  LogCapture log_;
};

}  // namespace sdktest
