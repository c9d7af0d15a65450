#pragma once

// The client as `tarnwell run` starts it, for tests of what the scripts can
// reach: the demo's installed package (its start-up scene with `Main` on
// "GameManager", the splash, the login scene whose update screen starts the
// scripts), scripts from a plain folder (`--lua-dir`), and the run's own
// session and start-up (ClientSession::Start). Only the clock differs: a
// virtual one, stepped frame by frame, so nothing waits on the wall clock.
// Whatever start-up forgets to install is missing here too.
//
// Header-only: link tarnwell_tools.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "client_session.h"
#include "devtools/content_build.h"
#include "devtools/content_install.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "lua/state.h"
#include "scripthost/lua_manager.h"
#include "framework/app_const.h"
#include "framework/facade.h"
#include "startup/app_facade.h"
#include "support/temp_folder.h"

namespace testsupport {

class ShippedRuntime {
 public:
  ShippedRuntime() {
    namespace fs = std::filesystem;
    engine::Log::SetConsoleOutput(false);
    fs::create_directories(root_ / "lua");
    fs::copy(DemoContent() / "package", root_ / "package", fs::copy_options::recursive);
  }
  ~ShippedRuntime() { session_.reset(); }
  ShippedRuntime(const ShippedRuntime&) = delete;
  ShippedRuntime& operator=(const ShippedRuntime&) = delete;

  static std::filesystem::path DemoContent() { return std::filesystem::path(TARNWELL_CONTENT_DIR) / "demo"; }
  const std::filesystem::path& Root() const { return root_; }

  // A script file of the scripts' folder ("Main.lua.txt" runs first).
  void WriteScript(const std::string& name, const std::string& text) const {
    std::ofstream(root_ / "lua" / name, std::ios::binary) << text;
  }
  // Replaces (or adds) a file of the installed package.
  void WritePackageFile(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path path = root_ / "package" / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // Packs `source` (a content folder with its build.json and package/) with
  // the content build and installs it as `tarnwell install` does: the
  // package is then the source's, its bundled files only in the built-in
  // bundles. The problem, or empty.
  std::string InstallBuiltInBundles(const std::filesystem::path& source) const {
    const std::filesystem::path packed = root_ / "packed";
    const auto build = Tarnwell::devtools::BuildContent(source.string(), packed.string());
    if (!build.error.empty()) return build.error;
    std::error_code ec;
    std::filesystem::remove_all(root_ / "package", ec);
    return Tarnwell::devtools::InstallPacked(packed, root_);
  }

  // The session of `tarnwell run`, on a virtual clock.
  bool Start() {
    session_ = std::make_unique<Tarnwell::app::ClientSession>(Tarnwell::app::ClientOptions{
        .root = root_.string(), .luaDir = (root_ / "lua").string(), .clock = engine::ClockKind::Virtual});
    return session_->Start();
  }
  engine::Engine& Engine() { return session_->Engine(); }

  // Frames until `done` holds or `maxFrames` have run, pausing briefly
  // between frames for work on worker threads (bundle opening, transfers);
  // the frames run.
  int StepUntil(const std::function<bool()>& done, int maxFrames = 2000) {
    int frames = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && frames < maxFrames && std::chrono::steady_clock::now() < deadline) {
      Engine().Step();
      ++frames;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return frames;
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) Engine().Step();
  }

  // The running scripts' state, or null before they start.
  lua::State* Scripts() const {
    auto* host = AppFacade::Instance().GetManager<Tarnwell::LuaManager>(Tarnwell::ManagerName::Lua);
    return host != nullptr && host->IsStarted() ? host->State() : nullptr;
  }
  bool StartScripts() {
    StepUntil([this] { return Scripts() != nullptr; });
    return Scripts() != nullptr;
  }
  // A global of the running scripts (dotted name), or nothing.
  template <class T>
  std::optional<T> Global(const std::string& name) const {
    lua::State* lua = Scripts();
    return lua != nullptr ? lua->GetGlobal<T>(name) : std::nullopt;
  }

 private:
  TempFolder folder_{"tw_shipped"};
  std::filesystem::path root_ = folder_.Path();
  std::unique_ptr<Tarnwell::app::ClientSession> session_;
};

}  // namespace testsupport
