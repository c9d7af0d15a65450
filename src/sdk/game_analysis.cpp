#include "sdk/game_analysis.h"

namespace Vrox {

// The library answers a status text that nothing needs.
void GameAnalysis::Prepare() { VROX_STRING(m_library, CGameAnalysisPrepare); }

std::string GameAnalysis::GetOtherInfo(const std::string& key) {
  return VROX_STRING(m_library, CGameAnalysisGetOtherInfo, key.c_str());
}

void GameAnalysis::SetOtherInfo(const std::string& key, const std::string& value) {
  VROX_VOID(m_library, CGameAnalysisSetOtherInfo, key.c_str(), value.c_str());
}

void GameAnalysis::Commit() { VROX_VOID(m_library, CGameAnalysisCommit); }

}  // namespace Vrox
