/*
 * Keeps one record per battle id, holding a pause flag and the exemption of each registered unit,
 * and answers from the two together whether a unit stands still. Every access to an existing
 * record goes through Find. Calls build on each other: a battle must be added before its units,
 * and a unit before its exemption can be set.
 */
#include "battle/battle_pause_ctrl.h"

void BattlePauseCtrl::BattlePauseData::AddUID(int uid) { UnitUnscale.try_emplace(uid, false); }

void BattlePauseCtrl::BattlePauseData::SetUnitUnscale(int uid, bool unscale) {
  auto it = UnitUnscale.find(uid);
  if (it != UnitUnscale.end()) it->second = unscale;
}

// In a paused battle with unit 7 exempt, 7 gets false, while a registered unit without exemption
// and the battle itself (-1) get true.
bool BattlePauseCtrl::BattlePauseData::CheckPause(int uid) const {
  if (uid == -1 || !Pause) return Pause;
  auto it = UnitUnscale.find(uid);
  if (it == UnitUnscale.end()) return Pause;  // an unregistered unit follows the battle
  return !it->second;
}

BattlePauseCtrl& BattlePauseCtrl::Instance() {
  static BattlePauseCtrl instance;
  return instance;
}

const BattlePauseCtrl::BattlePauseData* BattlePauseCtrl::Find(int bfId) const {
  auto it = m_BattlefieldPasue.find(bfId);
  return it == m_BattlefieldPasue.end() ? nullptr : &it->second;
}

BattlePauseCtrl::BattlePauseData* BattlePauseCtrl::Find(int bfId) {
  auto it = m_BattlefieldPasue.find(bfId);
  return it == m_BattlefieldPasue.end() ? nullptr : &it->second;
}

// Adding a known battle again does not reset its pause or its units.
void BattlePauseCtrl::AddBattle(int bfId) { m_BattlefieldPasue.try_emplace(bfId); }

void BattlePauseCtrl::RemoveBattle(int bfId) { m_BattlefieldPasue.erase(bfId); }

void BattlePauseCtrl::AddBattleUnit(int bfId, int uid) {
  if (BattlePauseData* data = Find(bfId)) data->AddUID(uid);
}

void BattlePauseCtrl::SetPause(int bfId, bool bPause) {
  if (BattlePauseData* data = Find(bfId)) data->Pause = bPause;
}

void BattlePauseCtrl::SetUnitUnscale(int bfId, int uid, bool unscale) {
  if (BattlePauseData* data = Find(bfId)) data->SetUnitUnscale(uid, unscale);
}

bool BattlePauseCtrl::CheckPause(int bfId, int uid) const {
  const BattlePauseData* data = Find(bfId);
  return data != nullptr && data->CheckPause(uid);
}

// Not the opposite of CheckPause: in a running battle both answer false.
bool BattlePauseCtrl::CheckUnscale(int bfId, int uid) const {
  const BattlePauseData* data = Find(bfId);
  if (data == nullptr || !data->Pause) return false;
  auto it = data->UnitUnscale.find(uid);
  return it != data->UnitUnscale.end() && it->second;
}
