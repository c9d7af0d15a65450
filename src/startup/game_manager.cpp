/*
 * Relays application events to the Lua host and to the callbacks. Pause goes to the callback, then
 * Lua, then the network client; quit goes to the callback alone. The back key is only flagged when
 * it arrives and is handled in the next update. Destroying the manager closes the Lua host.
 */
#include "startup/game_manager.h"

#include <malloc.h>

#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "net/mina_client.h"
#include "scripthost/lua_manager.h"

namespace Tarnwell {

// Does nothing when there is no Lua manager, so the hooks may fire before the scripts are up.
template <class... A>
void GameManager::CallLua(std::string_view name, A&&... args) {
  if (LuaManager* host = GetLuaManager()) host->CallFunction(name, std::forward<A>(args)...);
}

void GameManager::OnAwake() { GetObject().SetSurvivesSceneLoads(true); }

void GameManager::OnUpdate() {
  if (!m_backKeyReleased) return;
  // Cleared before the call, so a release reported while the script runs is kept for the next
  // update. Several releases between two updates give one call.
  m_backKeyReleased = false;
  CallLua("OnGoogleReturn");
}

bool GameManager::OnMessage(std::string_view name, const std::any&) {
  if (name != BACK_KEY_MESSAGE) return false;
  OnBackKeyReleased();
  return true;
}

void GameManager::OnApplicationPause(bool paused) {
  engine::Log::Info(std::string("OnApplicationPause = ") + (paused ? "True" : "False"));
  // A copy, so the callback may replace itself.
  if (const VoidParamDelegate callback = onApplicationPauseCallback) callback(paused);
  CallLua("OnApplicationPause", paused);
  if (Mina::MinaClient* client = Mina::MinaClient::app()) client->onApplicationPauseEvent(paused);
}

void GameManager::OnLowMemory() {
  engine::Log::Error("OnLowMemory() GetTotalAllocatedMemoryLong = " + std::to_string(AllocatedBytes()));
  CallLua("OnLowMemoryWarning");
}

void GameManager::OnApplicationQuit() {
  engine::Log::Info("OnApplicationQuit");
  // Called through a copy, as for pause, so the callback may replace itself.
  if (const VoidDelegate callback = onApplicationQuitCallback) callback();
}

void GameManager::OnDestroy() {
  if (LuaManager* host = GetLuaManager()) host->Close();
  engine::Log::Info("~GameManager was destroyed");
}

void GameManager::SetQualityLevel(int level) { GetEngine().GetDevice().SetQualityLevel(level); }

void GameManager::GCCollect() { malloc_trim(0); }

void GameManager::TestAction(const std::function<void()>& action) const {
  if (action) action();
}

// uordblks counts the bytes in use in the malloc arenas; blocks obtained by mmap are counted
// separately.
std::int64_t GameManager::AllocatedBytes() { return static_cast<std::int64_t>(mallinfo2().uordblks); }

}  // namespace Tarnwell
