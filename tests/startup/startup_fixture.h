#pragma once

// A fixture for the start-up: a fresh root with a script folder, an engine on
// a virtual clock made on demand, the component classes registered, and the
// process-wide start-up state (facade, registry, application values, the
// engine log switch) reset around every test.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "platform/engine/engine_fixture.h"
#include "scripthost/lua_manager.h"
#include "scripthost/script_host_components.h"
#include "scripthost/script_host_support.h"
#include "framework/app_const.h"
#include "startup/app_facade.h"
#include "startup/startup_components.h"

namespace startup_test {

// The splash package with both components; the notice's transition lasts
// `transitionSeconds`.
inline std::string HealthTipsPackage(bool withTransition = true, double transitionSeconds = 0.5) {
  const std::string transition =
      withTransition
          ? R"(, "transitions": [{"name": "ani_health_tips", "duration": )" + std::to_string(transitionSeconds) +
                R"(, "items": [{"target": "txtHealthTips", "property": "alpha", "from": 0, "to": 1,
                               "time": 0, "duration": 0.2}]}])"
          : "";
  return R"({"id": "ht01", "name": "健康游戏公告", "components": {
      "Splash": {"width": 1080, "height": 1920, "children": [{"type": "text", "name": "txtHealthTips"}])" +
         transition + R"(},
      "HealthTips": {"width": 1080, "height": 1920, "children": [{"type": "text", "name": "txtHealthTips"}])" +
         transition + R"(}}})";
}

class StartupTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so the recorder is already listening and the root
  // folder exists when the script folder is made in it.
  StartupTest() {
    engine::Log::SetConsoleOutput(false);
    Tarnwell::RegisterStartupComponents();
    Tarnwell::RegisterScriptHostComponents();
    AppFacade::Reset();
    Tarnwell::AppConst::ResetRuntimeValues();
    std::filesystem::create_directories(LuaDir());
  }
  ~StartupTest() override {
    // The engine goes first, while the facade still holds its managers, because components may
    // still use the facade as they are destroyed.
    engine_.reset();
    AppFacade::Reset();
    // The switch belongs to the process, and a scene may have turned it off during the test.
    engine::Log::SetEnabled(true);
  }

  std::filesystem::path LuaDir() const { return root_.Path() / "lua"; }
  void WriteScript(const std::string& name, const std::string& text) const { root_.Write("lua/" + name, text); }
  void WritePackageFile(const std::string& assetPath, const std::string& text) const {
    root_.Write("package/" + assetPath, text);
  }
  void WriteHealthTipsPackage(bool withTransition = true) const {
    WritePackageFile("Assets/ResSource/VELL/HealthTips/HealthTips.json", HealthTipsPackage(withTransition));
  }

  engine::Engine& E() {
    if (!engine_) {
      engine_ = std::make_unique<engine::Engine>(
          engine::EngineOptions{.root = root_.Path(), .launchArguments = {{"lua-dir", LuaDir().string()}}});
    }
    return *engine_;
  }
  void StepFrames(int frames) { testsupport::StepFrames(E(), frames); }
  engine::Object& Host() {
    if (host_ == nullptr) host_ = E().CreateObject("GameManager");
    return *host_;
  }
  lua::State& Lua() {
    Host();
    auto* host = AppFacade::Instance().AddManager<Tarnwell::LuaManager>("LuaManager");
    EXPECT_NE(host, nullptr);
    return *host->State();
  }

  // Declared first and so destroyed last: the recorder still listens, and the root still exists,
  // while the engine is torn down.
  scripthost_test::LogRecorder log_;
  enginetest::TempRoot root_;
  std::unique_ptr<engine::Engine> engine_;
  // Owned by the engine; the pointer is of no use once the engine is gone.
  engine::Object* host_ = nullptr;
};

}  // namespace startup_test
