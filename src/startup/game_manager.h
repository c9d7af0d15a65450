#pragma once

// The game manager ("GameManager"): the application-wide hooks. It keeps
// its host object alive across scene loads and passes the application's
// pause, quit and low-memory notifications and the hardware back key on to
// the scripts (each Lua function only when the scripts define it) and to
// the callbacks the scripts set.
//
// The back key: the platform reports a release with `OnBackKeyReleased()`
// (or the message "OnBackKeyReleased" sent to the host object); the next
// update calls the Lua function `OnGoogleReturn`.
//
// Main thread only.

#include <any>
#include <cstdint>
#include <functional>
#include <string_view>

#include "framework/base.h"

namespace Tarnwell {

class GameManager : public Manager {
 public:
  using VoidDelegate = std::function<void()>;
  using VoidParamDelegate = std::function<void(bool)>;

  static constexpr std::string_view BACK_KEY_MESSAGE = "OnBackKeyReleased";

  // Set by the scripts.
  VoidDelegate onApplicationQuitCallback;
  VoidParamDelegate onApplicationPauseCallback;

  void SetQualityLevel(int level);
  // Hands memory the runtime has freed back to the system.
  void GCCollect();
  void TestAction(const std::function<void()>& action) const;
  void GCCount() const {}
  void FirstLoginInit() const {}

  void OnBackKeyReleased() { m_backKeyReleased = true; }
  bool OnMessage(std::string_view name, const std::any& argument) override;

  // Bytes the process has allocated and not freed, as the low-memory line
  // reports them.
  static std::int64_t AllocatedBytes();

 protected:
  void OnAwake() override;
  void OnUpdate() override;
  void OnApplicationPause(bool paused) override;
  void OnLowMemory() override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

 private:
  // Calls the global Lua function when the scripts define it.
  template <class... A>
  void CallLua(std::string_view name, A&&... args);

  bool m_backKeyReleased = false;
};

// A manager with no behaviour but its one setting ("DebugManager").
class DebugManager : public Manager {
 public:
  float updateInterval = 0.5f;
};

}  // namespace Tarnwell
