#include "scripthost/lua_manager.h"

#include <fmt/format.h>

#include <filesystem>
#include <optional>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/engine_lua.h"
#include "scripthost/script_sandbox.h"
#include "scripthost/scripthost_lua.h"
#include "tween/tween_lua.h"
#include "ui/ui_lua.h"
#include "scripthost/util.h"
#include "framework/app_const.h"

namespace Tarnwell {

namespace {

LuaManager::ScriptSourceFactory& SourceFactory() {
  static LuaManager::ScriptSourceFactory factory;
  return factory;
}

LuaManager::ScriptModules& InstalledScriptModules() {
  static LuaManager::ScriptModules modules;
  return modules;
}

LuaManager::AllowedScriptLibraries& InstalledAllowedLibraries() {
  static LuaManager::AllowedScriptLibraries allowed;
  return allowed;
}

// What the script host can bind by itself: the stand-ins first, since the
// runtime's classes inherit theirs ("Component"), then its own classes.
void RegisterOwnScriptModules(lua::State& state) {
  engine::RegisterEngineLua(state);
  ui::RegisterUiLua(state);
  tween::RegisterTweenLua(state);
  RegisterScriptHostLua(state);
}

constexpr std::string_view kTracebackMark = "\nstack traceback:";

// The binding layer reports a script file it could not open as "cannot open
// <name>"; the host says where it looked.
void ReportLuaError(std::string_view text, const ScriptSource& source) {
  constexpr std::string_view kCannotOpen = "cannot open ";
  if (text.substr(0, kCannotOpen.size()) == kCannotOpen && text.find('\n') == std::string_view::npos) {
    engine::Log::Error(fmt::format("Lua error: {}: the script file was not found in {}",
                                   text.substr(kCannotOpen.size()), source.Describe()));
    return;
  }
  LogLuaError(text);
}

}  // namespace

void LogLuaError(std::string_view text) {
  const std::size_t mark = text.find(kTracebackMark);
  const std::string_view message = text.substr(0, mark);
  const std::string_view trace = mark == std::string_view::npos ? std::string_view() : text.substr(mark + 1);
  engine::Log::Write(engine::LogType::Error, "Lua error: " + std::string(message), trace);
}

void LuaManager::SetScriptSourceFactory(ScriptSourceFactory factory) { SourceFactory() = std::move(factory); }

void LuaManager::SetScriptModules(ScriptModules modules) { InstalledScriptModules() = std::move(modules); }

void LuaManager::SetAllowedScriptLibraries(AllowedScriptLibraries source) {
  InstalledAllowedLibraries() = std::move(source);
}

void LuaManager::OnAwake() {
  isStart = false;
  InitLuaState();
}

void LuaManager::OnDestroy() { CloseNow(); }

std::shared_ptr<ScriptSource> LuaManager::MakeScriptSource() {
  engine::Engine& engine = GetEngine();
  if (std::optional<std::string> folder = engine.LaunchArgument("lua-dir")) {
    return std::make_shared<FolderScriptSource>(*folder, std::string(LuaLoader::SCRIPT_ASSET_DIR));
  }
  if (SourceFactory()) {
    if (std::shared_ptr<ScriptSource> source = SourceFactory()(engine)) return source;
  }
  return std::make_shared<EngineContentScriptSource>(engine);
}

// The state as the host creates it, before any script runs: the standard
// libraries and the C modules (opened by the state itself), then every
// native class the scripts may use, then the limits of what game scripts
// may reach (script_sandbox.h).
void LuaManager::InitLuaState() {
  Util::CreateDataPath();
  std::shared_ptr<ScriptSource> source = MakeScriptSource();
  loader = std::make_unique<LuaLoader>(source);
  LuaLoader* files = loader.get();
  // The sink holds what it needs itself: function references held elsewhere
  // keep reporting through it after this host is gone.
  lua = std::make_unique<lua::State>(lua::StateOptions{
      .errorSink = [source](std::string_view text) { ReportLuaError(text, *source); },
      .loader = [files](std::string_view name) { return files->ReadFile(name); },
  });
  if (lua->L() == nullptr) {
    lua.reset();
    return;
  }
  if (const ScriptModules& modules = InstalledScriptModules()) {
    modules(*lua);
  } else {
    RegisterOwnScriptModules(*lua);
  }
  // Last, so nothing opened above is left unrestricted. Without an installed
  // source nothing unsafe is allowed.
  const AllowedScriptLibraries& allowed = InstalledAllowedLibraries();
  ApplyScriptSandbox(*lua, allowed ? allowed() : std::vector<std::string>{});
  lua_settop(lua->L(), 0);
}

// The binding layer has nothing to run when a state starts; the hook stays
// so the order of InitStart and ReStart reads as designed.
void LuaManager::StartLuaState() {}

bool LuaManager::InitStart(bool isDownNewFile) {
  if (!isStart) {
    isStart = true;
    StartLuaState();
    StartMain();
    StartLooper();
    return true;
  }
  if (isDownNewFile) {
    UpdateAllToRestart();
    return false;
  }
  return true;
}

bool LuaManager::RunMainFile() { return DoFile(MAIN_FILE); }

void LuaManager::StartMain() {
  engine::Log::Info(fmt::format("Lua.DoFile main before cost time: {}", TestFunc::SecondsSinceStart()));
  RunMainFile();
  engine::Log::Info(fmt::format("Lua.DoFile main after cost time: {}", TestFunc::SecondsSinceStart()));
  CallFunction("Main");
  updateFunc = GetLuaFunction("LateUpdate");
}

void LuaManager::StartLooper() { m_looping = lua != nullptr; }

void LuaManager::StopLooper() { m_looping = false; }

void LuaManager::UpdateAllToRestart() { CallFunction("UpdateAllToRestart"); }

void LuaManager::OpenToolInLua() {
  RunMainFile();
  CallFunction("Fun_OpenToolFrame");
  engine::Log::Info("ToOpenToolInLua");
}

bool LuaManager::DoFile(std::string_view name) { return lua && lua->DoFile(name); }

bool LuaManager::DoString(std::string_view chunk) { return lua && lua->DoString(chunk); }

lua::FunctionRef LuaManager::GetLuaFunction(std::string_view name) {
  return lua ? lua->GetFunction(name) : lua::FunctionRef();
}

void LuaManager::LuaGC() {
  if (lua) lua->CollectGarbage();
}

bool LuaManager::InsideLuaCall() const {
  if (!lua || lua->L() == nullptr) return false;
  lua_Debug frame;
  return lua_getstack(lua->L(), 0, &frame) == 1;
}

void LuaManager::Close() {
  if (InsideLuaCall()) {
    m_closeRequested = true;
    return;
  }
  CloseNow();
}

void LuaManager::CloseNow() {
  m_closeRequested = false;
  StopLooper();
  updateFunc.Dispose();
  if (lua) lua->Close();
  lua.reset();
  loader.reset();
}

void LuaManager::ReStart() {
  if (InsideLuaCall()) {
    m_restartRequested = true;
    return;
  }
  ReStartNow();
}

void LuaManager::AddDataSearchPath() {
  const std::string problem = loader->AddSearchPath(Util::DataPath() + "lua");
  if (!problem.empty()) engine::Log::Error("LuaManager.ReStart: " + problem);
}

void LuaManager::ReStartNow() {
  m_restartRequested = false;
  CloseNow();
  InitLuaState();  // keeps isStart: the scripts were started and are again
  if (!lua) return;
  AddDataSearchPath();
  StartLuaState();
  RunMainFile();
  CallFunction("restart");
  updateFunc = GetLuaFunction("LateUpdate");
  StartLooper();
}

void LuaManager::OnLateUpdate() {
  if (updateFunc && lua) updateFunc.Call(GetEngine().GetTime().DeltaTime());
  if (m_looping && lua) lua->DrainReleases();
  RunPendingRequests();
}

void LuaManager::RunPendingRequests() {
  if (m_closeRequested) {
    CloseNow();
  } else if (m_restartRequested) {
    ReStartNow();
  }
}

}  // namespace Tarnwell

namespace Tarnwell {

// The framework's Base cannot see this class, so its getter lives here.
LuaManager* Base::GetLuaManager() { return Cached(m_LuaMgr, ManagerName::Lua); }

}  // namespace Tarnwell
