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
#include "platform/engine/engine_fixture.h"
#include "scripthost/runloop.h"
#include "sdk/core_library.h"

namespace sdktest {

class LogCapture {
 public:
  LogCapture() {
    id_ = engine::Log::AddAnyThreadListener([this](const engine::LogLine& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~LogCapture() { engine::Log::RemoveListener(id_); }

  std::vector<std::string> Messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> messages;
    for (const engine::LogLine& line : lines_) messages.push_back(line.message);
    return messages;
  }
  int Count(const std::string& fragment) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const engine::LogLine& l) {
      return l.message.find(fragment) != std::string::npos;
    }));
  }
  bool Has(const std::string& message, engine::LogType type) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const engine::LogLine& l) { return l.message == message && l.type == type; });
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<engine::LogLine> lines_;
  engine::LogListenerId id_ = 0;
};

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
