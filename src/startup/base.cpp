/*
 * Gives framework classes access to the shared managers and to message registration. The manager
 * getters go through Cached, which looks a manager up by its registry name and remembers it in a
 * handle. Registration and removal of messages are passed on to the Controller.
 */
#include "startup/base.h"

#include "audio/sound_manager.h"
#include "net/network_manager.h"
#include "resources/object_pool_manager.h"
#include "scripthost/lua_manager.h"
#include "scripthost/thread_manager.h"
#include "scripthost/timer_manager.h"
#include "startup/app_const.h"
#include "startup/facade.h"

namespace Tarnwell {

AppFacade& Base::GetFacade() {
  if (m_Facade == nullptr) m_Facade = &AppFacade::Instance();
  return *m_Facade;
}

// The template is defined in this source file, so its uses belong here too, as in the getters
// below.
template <class T>
T* Base::Cached(engine::Handle<T>& cache, std::string_view registryName) {
  // An empty handle is looked up again on the next call, so a miss is not remembered and a manager
  // added later is still found.
  if (!cache) cache = GetFacade().GetManager<T>(registryName);
  return cache.Get();
}

LuaManager* Base::GetLuaManager() { return Cached(m_LuaMgr, ManagerName::Lua); }

NetworkManager* Base::GetNetManager() { return Cached(m_NetMgr, ManagerName::Network); }

SoundManager* Base::GetSoundManager() { return Cached(m_SoundMgr, ManagerName::Sound); }

TimerManager* Base::GetTimerManager() { return Cached(m_TimerMgr, ManagerName::Timer); }

ThreadManager* Base::GetThreadManager() { return Cached(m_ThreadMgr, ManagerName::Thread); }

ObjectPoolManager* Base::GetObjPoolManager() {
  return Cached(m_ObjectPoolMgr, ManagerName::ObjectPool);
}

void Base::RegisterMessage(View& view, const std::vector<std::string>& names) {
  Controller::Instance().RegisterViewCommand(view, names);
}

void Base::RemoveMessage(View& view, const std::vector<std::string>& names) {
  Controller::Instance().RemoveViewCommand(view, names);
}

}  // namespace Tarnwell
