#pragma once

// The base classes of the framework's components.
//
// `Tarnwell::Base` is the base of every manager and view component. It finds
// the facade and the common managers in the manager registry by their
// registry names on first use and keeps them through handles, so a manager
// destroyed later is looked up again instead of being reached through a
// dangling pointer. `Tarnwell::Manager` is the base of the managers; its
// hooks do nothing. `View` (no namespace, like the rest of the framework
// core) is the base of components that receive framework messages.
//
// Main thread only.
//
// The framework sits below every subsystem, so it cannot see the managers'
// classes: each typed getter is defined beside the manager's own class (the
// caller that asks for a manager links the layer that holds it), and
// `GetFacade` beside the application's facade at the top.

#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/tracked.h"

class AppFacade;
class IMessage;
class View;

namespace Tarnwell {

class LuaManager;
class ObjectPoolManager;
class NetworkManager;
class TimerManager;
class ThreadManager;
class SoundManager;

class Base : public engine::Component {
 public:
  AppFacade& GetFacade();
  // Registry "LuaManager", "NetworkManager", "SoundManager", "TimeManager",
  // "ThreadManager", "ObjectPoolManager"; null while not registered.
  LuaManager* GetLuaManager();
  NetworkManager* GetNetManager();
  SoundManager* GetSoundManager();
  TimerManager* GetTimerManager();
  ThreadManager* GetThreadManager();
  ObjectPoolManager* GetObjPoolManager();

  // Forward to the controller's view registration.
  void RegisterMessage(View& view, const std::vector<std::string>& names);
  void RemoveMessage(View& view, const std::vector<std::string>& names);

 protected:
  AppFacade* m_Facade = nullptr;
  engine::Handle<LuaManager> m_LuaMgr;
  engine::Handle<NetworkManager> m_NetMgr;
  engine::Handle<SoundManager> m_SoundMgr;
  engine::Handle<TimerManager> m_TimerMgr;
  engine::Handle<ThreadManager> m_ThreadMgr;
  engine::Handle<ObjectPoolManager> m_ObjectPoolMgr;

 private:
  // The live component registered under the name, or null.
  static engine::Component* FindRegistered(std::string_view registryName);

 protected:
  // Instantiated only where T is a complete type: beside T's class.
  template <class T>
  T* Cached(engine::Handle<T>& cache, std::string_view registryName) {
    if (!cache) cache = dynamic_cast<T*>(FindRegistered(registryName));
    return cache.Get();
  }
};

class Manager : public Base {};

}  // namespace Tarnwell

class IView {
 public:
  virtual ~IView() = default;
  virtual void OnMessage(const IMessage& message) = 0;
};

class View : public Tarnwell::Base, public IView {
 public:
  using engine::Component::OnMessage;  // messages sent by name to the object
  void OnMessage(const IMessage& message) override { (void)message; }
};
