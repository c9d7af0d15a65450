// Summon renders from named pools: placed on their carrier when they arrive,
// handed back to the pool they came from, and never attached once their
// request is gone or superseded.

#include <gtest/gtest.h>

#include <string>

#include "battle/battle_obj_mgr.h"
#include "battle/battle_pause_ctrl.h"
#include "engine/animator.h"
#include "framework/facade.h"
#include "resources/object_pool_manager.h"
#include "resources/resources_fixture.h"

namespace {

using resources_test::PoolRegistry;
using resources_test::Res;
using Tarnwell::ObjectPoolManager;

constexpr int kSummonRenderBattle = 72;

class BattleSummonRenderTest : public resources_test::ResourcesTest {
 protected:
  BattleSummonRenderTest()
      : ResourcesTest({{"Effects/Arrow.prefab", R"({"name": "Arrow", "components": [{"class": "Animator"}]})"},
                       // One template per late-arrival case, each loaded for the first time there.
                       {"Effects/Late0.prefab", R"({"name": "Late"})"},
                       {"Effects/Late1.prefab", R"({"name": "Late"})"},
                       {"Effects/Late2.prefab", R"({"name": "Late"})"}}),
        pools(*E().CreateObject("GameManager")->AddComponent<ObjectPoolManager>()),
        registry(pools),
        mgr(*E().CreateObject("Battle")->AddComponent<BattleObjMgr>()) {
    mgr.SetRoot(nullptr, &E().CreateObject("Effects")->GetTransform());
    mgr.InitBattle(kSummonRenderBattle);
    mgr.AddUnitPauseCtrl(1);
  }
  ~BattleSummonRenderTest() override { BattlePauseCtrl::Instance().RemoveBattle(kSummonRenderBattle); }

  // A pool whose template has loaded, so requests are served inside the call.
  void Ready(const std::string& name, const std::string& file) {
    auto pool = pools.CreatePool(name, Res(file), 10, false, 1);
    ASSERT_TRUE(StepUntil([&] { return pool->PoolIsReady(); }));
  }
  int Idle(const std::string& name) { return pools.GetPool(name)->GetPoolAvailableSize(); }
  int InUse(const std::string& name) { return pools.GetPool(name)->GetPoolAciveSize(); }

  ObjectPoolManager& pools;
  PoolRegistry registry;
  BattleObjMgr& mgr;
};

TEST_F(BattleSummonRenderTest, AReadyPoolPlacesTheRenderOnTheCarrierAtOnceAndTakesItBack) {
  Ready("arrow", "Effects/Arrow.prefab");
  engine::Transform* carrier = mgr.CreateSummonToPos(5, 1, 1, 2, 0, 0, 9, 0, 0, 1);
  mgr.CreateSummonRender(5, 1, "arrow", Res("Effects/Arrow.prefab"), 2);
  engine::Transform* render = mgr.SummonRenderOf(5);
  ASSERT_NE(render, nullptr);
  EXPECT_EQ(render->Parent(), carrier);
  EXPECT_TRUE(engine::Near(render->LocalPosition(), {0, 0, 0}));
  EXPECT_TRUE(engine::Near(render->LocalScale(), {2, 2, 2}));
  EXPECT_TRUE(render->GetObject().ActiveInHierarchy());
  // Not paused: the render keeps the battle's ordinary time.
  EXPECT_EQ(render->GetObject().GetComponent<engine::Animator>()->UpdateMode(), engine::AnimatorUpdateMode::Normal);

  // A present render is never replaced, whatever pool the new request names.
  Ready("other", "Effects/Other.prefab");
  mgr.CreateSummonRender(5, 1, "other", Res("Effects/Other.prefab"), 1);
  EXPECT_EQ(mgr.SummonRenderOf(5), render);
  EXPECT_EQ(InUse("other"), 0);

  mgr.DestroySummonRender(5);
  EXPECT_EQ(mgr.SummonRenderOf(5), nullptr);
  EXPECT_EQ(InUse("arrow"), 0);
  EXPECT_EQ(Idle("arrow"), 1);
}

TEST_F(BattleSummonRenderTest, ARenderArrivingAfterItsRequestWasDroppedGoesBackToItsOwnPool) {
  struct Case {
    const char* name;
    void (*drop)(BattleObjMgr&);
  };
  const Case cases[] = {
      {"render destroyed", [](BattleObjMgr& m) { m.DestroySummonRender(6); }},
      {"summon destroyed", [](BattleObjMgr& m) { m.DestroySummon(6); }},
      // A second request supersedes the first; the first object must not
      // land in the second request's pool.
      {"superseded", [](BattleObjMgr& m) { m.CreateSummonRender(6, 1, "other", Res("Effects/Other.prefab"), 1); }},
  };
  Ready("other", "Effects/Other.prefab");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string late = "late" + std::to_string(n);
    mgr.CreateSummonOnPos(6, 1, 0, 0, 0);
    // Its template still loads, so the object comes on a later frame.
    mgr.CreateSummonRender(6, 1, late, Res("Effects/Late" + std::to_string(n++) + ".prefab"), 1);
    EXPECT_EQ(mgr.SummonRenderOf(6), nullptr);
    c.drop(mgr);
    ASSERT_TRUE(StepUntil([&] { return pools.GetPool(late)->PoolIsReady(); }));
    Frames(2);
    EXPECT_EQ(InUse(late), 0) << "back in its pool";
    EXPECT_EQ(Idle(late), 1);
    if (std::string(c.name) == "superseded") {
      ASSERT_NE(mgr.SummonRenderOf(6), nullptr);
      EXPECT_EQ(mgr.SummonRenderOf(6)->GetObject().Name(), "Other");
      EXPECT_EQ(InUse("other"), 1);
    } else {
      EXPECT_EQ(mgr.SummonRenderOf(6), nullptr);
    }
    mgr.DestroySummonRender(6);
    mgr.DestroySummon(6);
    EXPECT_EQ(InUse("other"), 0);
  }
}

TEST_F(BattleSummonRenderTest, AnExemptUnitsRenderPlaysInUnscaledTimeDuringAPause) {
  Ready("arrow", "Effects/Arrow.prefab");
  mgr.SetTimeScale(0.5f);
  BattlePauseCtrl::Instance().SetUnitUnscale(kSummonRenderBattle, 1, true);
  mgr.SetBattleTimeScale(0);
  mgr.CreateSummonOnPos(7, 1, 0, 0, 0);
  mgr.CreateSummonRender(7, 1, "arrow", Res("Effects/Arrow.prefab"), 1);
  ASSERT_NE(mgr.SummonRenderOf(7), nullptr);
  auto* animator = mgr.SummonRenderOf(7)->GetObject().GetComponent<engine::Animator>();
  EXPECT_EQ(animator->UpdateMode(), engine::AnimatorUpdateMode::UnscaledTime);
  EXPECT_FLOAT_EQ(animator->Speed(), 0.5f);
}

}  // namespace
