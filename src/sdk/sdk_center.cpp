#include "sdk/sdk_center.h"

#include <mutex>

namespace Vrox {

SDKCenter* SDKCenter::s_instance = nullptr;

SDKCenter::SDKCenter() : m_gameAnalysis(std::make_shared<GameAnalysis>()) {}

// Never destroyed: native callbacks stay registered, and may arrive, until
// the process has ended.
SDKCenter& SDKCenter::GetInstance() {
  static std::once_flag created;
  std::call_once(created, [] { s_instance = new SDKCenter(); });
  return *s_instance;
}

Account& SDKCenter::GetAccount() { return GetInstance().m_account; }

std::shared_ptr<GameAnalysis> SDKCenter::GetGameAnalysis() { return GetInstance().m_gameAnalysis; }

void SDKCenter::SetGameAnalysis(std::shared_ptr<GameAnalysis> gameAnalysis) {
  if (gameAnalysis) GetInstance().m_gameAnalysis = std::move(gameAnalysis);
}

Device& SDKCenter::GetDevice() { return GetInstance().m_device; }

}  // namespace Vrox
