/*
 * Binds the script classes of the subsystems into one Lua state and points the script host's
 * memory calls at the texture cache. The order starts with the engine, whose classes later ones
 * inherit, and ends with the memory hooks, which take no state and so are simply set again for
 * each new one.
 */
#include "startup/script_modules.h"

#include "assets/assets_lua.h"
#include "assets/player_settings.h"
#include "audio/audio_lua.h"
#include "battle/battle_lua.h"
#include "engine/engine_lua.h"
#include "net/http_lua.h"
#include "net/net_lua.h"
#include "resources/resources_lua.h"
#include "resources/ui_texture_manager.h"
#include "scripthost/scripthost_lua.h"
#include "scripthost/util.h"
#include "sdk/sdk_lua.h"
#include "setpieces/setpieces.h"
#include "startup/startup_lua.h"
#include "tween/tween_lua.h"
#include "ui/ui_lua.h"
#include "util/util_lua.h"
#include "video/video_lua.h"

namespace Tarnwell {

void RegisterScriptModules(lua::State& state) {
  // The stand-ins first: the runtime's classes inherit theirs ("Component").
  engine::RegisterEngineLua(state);
  ui::RegisterUiLua(state);
  tween::RegisterTweenLua(state);
  // One line per subsystem.
  RegisterStartupLua(state);
  RegisterScriptHostLua(state);
  Strata::RegisterAssetsLua(state);
  ResManager::RegisterResourcesLua(state);
  RegisterSoundLua(state);
  RegisterVideoLua(state);
  RegisterHttpLua(state);
  Mina::RegisterNetLua(state);
  Vrox::RegisterSdkLua(state);
  RegisterUtilLua(state);
  RegisterBattleLua(state);
  RegisterSetpiecesLua(state);
  InstallScriptMemoryHooks();
}

void InstallScriptMemoryHooks() {
  // What the scripts' memory calls (Util.ClearMemory, Util.RemoveUnusedTexture)
  // reach in the subsystems above the script host.
  Util::MemoryHooks hooks;
  // The manager is fetched when a script makes the call, not when the hook is installed.
  hooks.removeUnusedTextures = [] { ResManager::UiTextureManager::Instance().RemoveUnusedTexture(); };
  Util::SetMemoryHooks(std::move(hooks));
}

// The settings are asked for on each call, and the caller gets its own list.
std::vector<std::string> AllowedScriptLibrariesFromSettings() { return Strata::PlayerSettings::Load().scriptLibraries; }

}  // namespace Tarnwell
