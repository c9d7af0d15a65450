/*
 * Fills the engine's component registry with name and class pairs, directly for the start-up's own
 * classes and through one call each for other subsystems. It then gives LuaManager two functions
 * to call later, so the script host can reach subsystems above it without including them. No
 * component is created here.
 */
#include "startup/startup_components.h"

#include "audio/audio_components.h"
#include "battle/battle_obj_mgr.h"
#include "engine/component.h"
#include "logging/qlog.h"
#include "resources/object_pool_manager.h"
#include "resources/prefab_lm_data.h"
#include "scripthost/lua_manager.h"
#include "setpieces/setpieces.h"
#include "startup/app_view.h"
#include "startup/game_manager.h"
#include "startup/download_view.h"
#include "startup/health_tips_view.h"
#include "startup/level_manager.h"
#include "startup/main.h"
#include "startup/placeholders.h"
#include "startup/script_modules.h"
#include "video/video_components.h"

namespace Tarnwell {

void RegisterStartupComponents() {
  engine::ComponentClasses::Register<Main>("Main");
  engine::ComponentClasses::Register<HealthTipsView>("HealthTipsView");
  engine::ComponentClasses::Register<GameManager>("GameManager");
  engine::ComponentClasses::Register<DebugManager>("DebugManager");
  engine::ComponentClasses::Register<AppView>("AppView");
  engine::ComponentClasses::Register<ObjectPoolManager>("ObjectPoolManager");
  engine::ComponentClasses::Register<ResManager::PrefabLMData>("PrefabLMData");
  engine::ComponentClasses::Register<DownloadView>("DownloadView");
  engine::ComponentClasses::Register<LevelManager>("LevelManager");
  RegisterAudioComponents();
  RegisterVideoComponents();
  // A placeholder yields to a name registered before this point, and a real class registered after
  // it replaces the placeholder, so either order ends with the real class.
  Placeholder::RegisterPlaceholderComponents();
  RegisterLoggingComponents();
  RegisterBattleComponents();
  RegisterSetpiecesComponents();
  // Script hosts made from the start-up scene bind every subsystem's classes.
  LuaManager::SetScriptModules(&RegisterScriptModules);
  // Passed as a function, so the settings aren't read during registration.
  LuaManager::SetAllowedScriptLibraries(&AllowedScriptLibrariesFromSettings);
}

}  // namespace Tarnwell
