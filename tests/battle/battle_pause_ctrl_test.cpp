#include "battle/battle_pause_ctrl.h"

#include <gtest/gtest.h>

namespace {

// The registry is process-wide: every test uses its own battle ids and
// removes them again.
class BattlePauseCtrlTest : public ::testing::Test {
 protected:
  ~BattlePauseCtrlTest() override {
    for (int id : {3, 4, 5}) pause.RemoveBattle(id);
  }
  BattlePauseCtrl& pause = BattlePauseCtrl::Instance();
};

TEST_F(BattlePauseCtrlTest, AnUnregisteredBattleIgnoresEverythingAndStartsUnpausedWhenAdded) {
  pause.SetPause(4, true);
  pause.AddBattleUnit(4, 7);
  pause.SetUnitUnscale(4, 7, true);
  EXPECT_FALSE(pause.CheckPause(4, -1));
  EXPECT_FALSE(pause.CheckPause(4, 7));
  EXPECT_FALSE(pause.CheckUnscale(4, 7));
  EXPECT_FALSE(pause.HasBattle(4));

  pause.AddBattle(4);
  EXPECT_FALSE(pause.CheckPause(4, -1));
  pause.SetPause(4, true);
  EXPECT_TRUE(pause.CheckPause(4, 7));  // 7 was never registered: it follows the battle
  pause.SetUnitUnscale(4, 7, true);
  EXPECT_TRUE(pause.CheckPause(4, 7)) << "an exemption for an unregistered unit registers nothing";
}

TEST_F(BattlePauseCtrlTest, APausedBattleFreezesAllButItsExemptUnits) {
  pause.AddBattle(3);
  pause.AddBattleUnit(3, 7);
  pause.AddBattleUnit(3, 8);
  pause.SetUnitUnscale(3, 7, true);

  struct Case {
    bool paused;
    int uid;
    bool checkPause;
    bool checkUnscale;
  };
  const Case cases[] = {
      {true, 7, false, true},    // exempt
      {true, 8, true, false},    // registered, not exempt
      {true, 9, true, false},    // unregistered
      {true, -1, true, false},   // the battle as a whole
      {false, 7, false, false},  // outside a pause nobody runs unscaled
      {false, 8, false, false}, {false, -1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "paused " << c.paused << " uid " << c.uid);
    pause.SetPause(3, c.paused);
    EXPECT_EQ(pause.CheckPause(3, c.uid), c.checkPause);
    EXPECT_EQ(pause.CheckUnscale(3, c.uid), c.checkUnscale);
  }
}

TEST_F(BattlePauseCtrlTest, RegisteringAgainKeepsStateAndRemovingForgetsIt) {
  pause.AddBattle(5);
  pause.AddBattleUnit(5, 7);
  pause.SetUnitUnscale(5, 7, true);
  pause.SetPause(5, true);

  pause.AddBattle(5);         // already there: nothing is reset
  pause.AddBattleUnit(5, 7);  // keeps the exemption
  EXPECT_TRUE(pause.CheckUnscale(5, 7));
  EXPECT_TRUE(pause.CheckPause(5, -1));

  // Battles are independent.
  pause.AddBattle(4);
  EXPECT_FALSE(pause.CheckPause(4, 7));

  pause.RemoveBattle(5);
  EXPECT_FALSE(pause.CheckPause(5, -1));
  pause.AddBattle(5);
  EXPECT_FALSE(pause.CheckPause(5, -1));
  pause.SetPause(5, true);
  EXPECT_FALSE(pause.CheckUnscale(5, 7)) << "the old record's units are gone";
}

}  // namespace
