/*
 * Exposes the start-up's constants, paths and two of its managers to Lua, one bind function per
 * class, and then adds the framework core. Values reach scripts in two ways: as constants, or as
 * properties whose getters and setters work on the C++ statics themselves. Script callbacks for
 * quit and pause are wrapped in small named types, stored in the manager's delegates and unwrapped
 * again when a script reads the property. The engine's classes must already be bound, because both
 * managers inherit Component.
 */
#include "startup/startup_lua.h"

#include <string>

#include "lua/binding.h"
#include "framework/app_const.h"
#include "startup/game_manager.h"
#include "startup/level_manager.h"

namespace Tarnwell {
namespace {

// Static values the scripts may read and write.
template <class V>
auto Getter(V& value) {
  // Captures the variable by reference and returns a copy, so a script sees the value at the time
  // of reading. The reference stays valid only because the variables passed in are statics; a
  // local would dangle once binding is over.
  return [&value] { return value; };
}
template <class V>
auto Setter(V& value) {
  // Writes straight into the C++ static, so C++ code sees the change at once. The value belongs to
  // the process and not to the Lua state, so it carries over to a new state.
  return [&value](const V& v) { value = v; };
}

void BindAppConst(lua::State& state) {
  using C = AppConst;
  // The three mode switches have a getter and no setter, which leaves them read-only for scripts
  // while still being looked up on each read. Entries with both Getter and Setter can be changed
  // by scripts.
  lua::ClassBuilder<AppConst>(state, "AppConst")
      .StaticProperty("DebugMode", [] { return C::DebugMode; })
      .StaticProperty("UpdateMode", [] { return C::UpdateMode; })
      .StaticProperty("MajiaMode", [] { return C::MajiaMode; })
      .StaticProperty("FrameworkRoot", &C::FrameworkRoot)
      .StaticProperty("isMajia", Getter(C::isMajia), Setter(C::isMajia))
      .StaticProperty("UserId", Getter(C::UserId), Setter(C::UserId))
      .StaticProperty("SocketPort", Getter(C::SocketPort), Setter(C::SocketPort))
      .StaticProperty("SocketAddress", Getter(C::SocketAddress), Setter(C::SocketAddress))
      .StaticProperty("ShowVersionInfo", Getter(C::ShowVersionInfo), Setter(C::ShowVersionInfo))
      .Constant("ExampleMode", C::ExampleMode)
      .Constant("LuaByteMode", C::LuaByteMode)
      .Constant("LuaBundleMode", C::LuaBundleMode)
      .Constant("TimerInterval", C::TimerInterval)
      .Constant("GameFrameRate", C::GameFrameRate)
      .Constant("StrataName", C::StrataName)
      .Constant("AppName", C::AppName)
      .Constant("AppPrefix", C::AppPrefix)
      .Constant("ResDir", C::ResDir)
      .Constant("LuaTempDir", C::LuaTempDir)
      .Constant("ExtName", C::ExtName)
      .Constant("AssetDir", C::AssetDir)
      .Constant("WebUrl", C::WebUrl)
      .Constant("VellBundleStandardName", C::VellBundleStandardName)
      .Constant("VELLDir", C::VELLDir)
      .Constant("PicLoading", C::PicLoading)
      .Constant("PicLogin", C::PicLogin)
      .Constant("PicSplash", C::PicSplash)
      .Constant("DefineBundleNameConfig", C::DefineBundleNameConfig)
      .Constant("ReplaceBundleNameConfig", C::ReplaceBundleNameConfig)
      .Constant("CreateNameList", C::CreateNameList)
      .Constant("RandomNameList", C::RandomNameList);
}

void BindPathConst(lua::State& state) {
  using P = ResManager::PathConst;
  // The quoted names are what scripts use. Renaming a C++ constant leaves scripts working as long
  // as its string here stays the same.
  lua::ClassBuilder<P>(state, "PathConst")
      .Constant("AB_RESSOURCES_DIR_NAME", P::AB_RESSOURCES_DIR_NAME)
      .Constant("ATLASSPRITE_DIR_NAME", P::ATLASSPRITE_DIR_NAME)
      .Constant("AB_DIR_WITH_ASSETS", P::AB_DIR_WITH_ASSETS)
      .Constant("AB_DIR_WITH_ATLAS", P::AB_DIR_WITH_ATLAS)
      .Constant("LUA_GAME_FOR_AB_DIR", P::LUA_GAME_FOR_AB_DIR)
      .Constant("LUA_CORE_FOR_AB_DIR", P::LUA_CORE_FOR_AB_DIR)
      .Constant("Asset_AB_NAME", P::Asset_AB_NAME)
      .Constant("Asset_DB_NAME", P::Asset_DB_NAME)
      .Constant("Asset_LUA_NAME", P::Asset_LUA_NAME)
      .Constant("VERSION_UPDATEINFO", P::VERSION_UPDATEINFO)
      .Constant("APP_INFO_FILE_NAME", P::APP_INFO_FILE_NAME)
      .Constant("ASSET_INFO_FILE_NAME", P::ASSET_INFO_FILE_NAME)
      .Constant("GAME_CONFIG_FILE_NAME", P::GAME_CONFIG_FILE_NAME)
      .Constant("GAME_CONFIG_FILE_NAME_EX", P::GAME_CONFIG_FILE_NAME_EX)
      .Constant("DIFF_ASSET_INFO_FILE_NAME", P::DIFF_ASSET_INFO_FILE_NAME)
      .Constant("LANG_INFO_FILE_NAME", P::LANG_INFO_FILE_NAME)
      .Constant("LANG_ASSET_INFO_FILE_NAME", P::LANG_ASSET_INFO_FILE_NAME);
}

// The scripts' callbacks, kept inside the manager's delegates so the
// property can hand the same function back.
struct LuaQuitCallback {
  // A named struct is used instead of a lambda because ScriptFunctionOf has to name the stored
  // type to find the function again.
  lua::FunctionRef function;
  void operator()() const { function.Call(); }
};
struct LuaPauseCallback {
  // Same idea for pause, with the paused flag handed on to the script.
  lua::FunctionRef function;
  void operator()(bool paused) const { function.Call(paused); }
};

// Asks the delegate for its stored callable, which is found only if its type is exactly Callback.
// After a script assigns f to onApplicationQuitCallback, reading the property finds a
// LuaQuitCallback and returns f. An empty delegate, or one holding a C++ callable, yields an empty
// reference instead.
template <class Callback, class Delegate>
lua::FunctionRef ScriptFunctionOf(const Delegate& delegate) {
  const Callback* callback = delegate.template target<Callback>();
  return callback != nullptr ? callback->function : lua::FunctionRef();
}

// An empty function clears the delegate rather than being wrapped. Otherwise the delegate would
// test as set and calling it would reach an empty reference.
template <class Callback, class Delegate>
void SetScriptFunction(Delegate& delegate, lua::FunctionRef function) {
  if (function) {
    delegate = Callback{std::move(function)};
  } else {
    delegate = nullptr;
  }
}

void BindGameManager(lua::State& state) {
  lua::ClassBuilder<GameManager>(state, "GameManager")
      .Inherits<engine::Component>()
      .Method("SetQualityLevel", &GameManager::SetQualityLevel)
      .Method("GCCollect", &GameManager::GCCollect)
      .Method("TestAction",
              [](GameManager& manager, lua::FunctionRef action) { manager.TestAction([&action] { action.Call(); }); })
      .Method("GCCount", &GameManager::GCCount)
      .Method("TestLuaFunc", [](GameManager&, lua::FunctionRef) {})
      .Method("FirstLoginInit", &GameManager::FirstLoginInit)
      .Property(
          "onApplicationQuitCallback",
          [](const GameManager& m) { return ScriptFunctionOf<LuaQuitCallback>(m.onApplicationQuitCallback); },
          [](GameManager& m, lua::FunctionRef f) {
            // The type named here must match the one in the getter above, or the getter would find
            // nothing and return an empty reference.
            SetScriptFunction<LuaQuitCallback>(m.onApplicationQuitCallback, std::move(f));
          })
      .Property(
          "onApplicationPauseCallback",
          [](const GameManager& m) { return ScriptFunctionOf<LuaPauseCallback>(m.onApplicationPauseCallback); },
          [](GameManager& m, lua::FunctionRef f) {
            SetScriptFunction<LuaPauseCallback>(m.onApplicationPauseCallback, std::move(f));
          });
}

void BindLevelManager(lua::State& state) {
  // Fields are bound by member pointer, so scripts work on the manager's own members and no method
  // runs when one of them changes.
  lua::ClassBuilder<LevelManager>(state, "LevelManager")
      .Inherits<engine::Component>()
      .Field("currentMapID", &LevelManager::currentMapID)
      .Field("_switchCount", &LevelManager::_switchCount)
      .Field("toPercent", &LevelManager::toPercent)
      .Field("m_tempo", &LevelManager::m_tempo)
      .Field("m_step", &LevelManager::m_step)
      .Field("m_eventStatus", &LevelManager::m_eventStatus)
      .Method("LoadLevel", &LevelManager::LoadLevel)
      .Method("AddLevel", &LevelManager::AddLevel)
      .Method("GetSceneName", &LevelManager::GetSceneName)
      .Method("SetToProgress", &LevelManager::SetToProgress)
      .Method("GetLoadingProgress", &LevelManager::GetLoadingProgress)
      .Method("SceneLoadSuccessNotify", &LevelManager::SceneLoadSuccessNotify)
      .Method("DoLuaString", &LevelManager::DoLuaString)
      .Method("UnDoLoading", &LevelManager::UnDoLoading)
      .Method("UnDoLoadingHandler", &LevelManager::UnDoLoadingHandler)
      .Method("RemoveLoadUi", &LevelManager::RemoveLoadUi)
      .Method("preLoadLoadingUiObj", &LevelManager::preLoadLoadingUiObj);
}

}  // namespace

// Called once per Lua state. GameManager and LevelManager name Component as their base, so this
// must run after RegisterEngineLua, as RegisterScriptModules does.
void RegisterStartupLua(lua::State& state) {
  BindAppConst(state);
  BindPathConst(state);
  BindGameManager(state);
  BindLevelManager(state);
  RegisterFrameworkLua(state);
}

}  // namespace Tarnwell
