#pragma once

// Which units of which battles are paused. A battle can be paused for a
// presentation beat while chosen units keep acting: those units are "unscaled"
// (they run in real time while the rest of the battle stands still). Summon
// motion, effect timing and skill bar countdowns ask this registry; several
// battles can be registered at once, each under its own id.
//
// Main thread only. An unregistered battle makes every operation do nothing
// or answer false.

#include <map>

class BattlePauseCtrl {
 public:
  // The registered units of one battle: uid -> exempt from the pause.
  struct BattlePauseData {
    bool Pause = false;
    std::map<int, bool> UnitUnscale;

    // Registers the unit, not exempt; a registered unit keeps its exemption.
    void AddUID(int uid);
    // Only for a registered unit.
    void SetUnitUnscale(int uid, bool unscale);
    // uid -1 asks about the battle as a whole.
    bool CheckPause(int uid) const;
  };

  // The one process-wide registry.
  static BattlePauseCtrl& Instance();

  void AddBattle(int bfId);
  void RemoveBattle(int bfId);
  void AddBattleUnit(int bfId, int uid);
  void SetPause(int bfId, bool bPause);
  void SetUnitUnscale(int bfId, int uid, bool unscale);
  bool CheckPause(int bfId, int uid) const;
  // True only while the battle is paused and the unit is registered and exempt.
  bool CheckUnscale(int bfId, int uid) const;

  // Whether the battle has a record (for callers that must tell "not paused"
  // from "not registered").
  bool HasBattle(int bfId) const { return m_BattlefieldPasue.count(bfId) != 0; }

 private:
  const BattlePauseData* Find(int bfId) const;
  BattlePauseData* Find(int bfId);

  std::map<int, BattlePauseData> m_BattlefieldPasue;
};
