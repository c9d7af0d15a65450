#pragma once

// A fixture for the script host: an engine on a virtual clock whose start
// argument "lua-dir" points at a fresh script folder, the host object
// "GameManager", and the engine's error lines collected per test.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "support/log_recorder.h"
#include "platform/engine/engine_fixture.h"
#include "scripthost/lua_manager.h"
#include "scripthost/script_host_components.h"
#include "framework/app_const.h"
#include "startup/app_facade.h"
#include "startup/script_modules.h"

namespace scripthost_test {

using LogRecorder = testsupport::LogRecorder;

class ScriptHostTest : public ::testing::Test {
 protected:
  ScriptHostTest() {
    engine::Log::SetConsoleOutput(false);
    Tarnwell::RegisterScriptHostComponents();
    // The scripts see every subsystem's classes, as in the application.
    Tarnwell::LuaManager::SetScriptModules(&Tarnwell::RegisterScriptModules);
    AppFacade::Reset();
    std::filesystem::create_directories(LuaDir());
  }
  ~ScriptHostTest() override {
    engine_.reset();
    AppFacade::Reset();
  }

  std::filesystem::path LuaDir() const { return root_.Path() / "lua"; }
  // A script file of the script folder, by its file name ("Main.lua.txt").
  void WriteScript(const std::string& name, const std::string& text) const { root_.Write("lua/" + name, text); }

  engine::Engine& E() {
    if (!engine_) {
      engine_ =
          std::make_unique<engine::Engine>(engine::EngineOptions{.root = root_.Path(),
                                                                 .virtualFrameSeconds = 0.1,
                                                                 .launchArguments = {{"lua-dir", LuaDir().string()}}});
    }
    return *engine_;
  }
  engine::Object& Host() {
    if (host_ == nullptr) host_ = E().CreateObject("GameManager");
    return *host_;
  }
  // The host object's manager of that class, added and registered under
  // the registry name as the start-up does.
  template <class T>
  T& AddManager(std::string_view registryName) {
    Host();
    T* manager = AppFacade::Instance().AddManager<T>(registryName);
    if (manager == nullptr) throw std::runtime_error("the manager could not be added");
    return *manager;
  }
  Tarnwell::LuaManager& Lua() {
    if (lua_ == nullptr) lua_ = &AddManager<Tarnwell::LuaManager>(Tarnwell::ManagerName::Lua);
    return *lua_;
  }
  void StepFrames(int frames) { testsupport::StepFrames(E(), frames); }
  // A global of the running scripts.
  template <class T>
  std::optional<T> Global(const std::string& name) {
    return Lua().State() != nullptr ? Lua().State()->GetGlobal<T>(name) : std::nullopt;
  }

  LogRecorder log_;
  enginetest::TempRoot root_;
  std::unique_ptr<engine::Engine> engine_;
  engine::Object* host_ = nullptr;
  Tarnwell::LuaManager* lua_ = nullptr;
};

}  // namespace scripthost_test
