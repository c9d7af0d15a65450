#pragma once

// The hub of the SDK bridge, created on first use and kept until the process
// ends. Creating it initialises the native account, so whatever touches it
// first (scripts, the update screen, the start-up's device checks) does that.

#include <memory>

#include "sdk/account.h"
#include "sdk/device.h"
#include "sdk/game_analysis.h"

namespace Vrox {

class SDKCenter {
 public:
  static SDKCenter& GetInstance();
  static Account& GetAccount();
  static std::shared_ptr<GameAnalysis> GetGameAnalysis();
  // Replaces the analytics service (a null pointer is ignored).
  static void SetGameAnalysis(std::shared_ptr<GameAnalysis> gameAnalysis);
  static Device& GetDevice();

 private:
  SDKCenter();

  static SDKCenter* s_instance;

  Account m_account;
  std::shared_ptr<GameAnalysis> m_gameAnalysis;
  Device m_device;
};

}  // namespace Vrox
