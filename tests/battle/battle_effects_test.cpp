// Battle effects from named pools: where they are placed, how long they
// live in game time and in real time, and that every object goes back to
// the pool it came from whatever order requests, stops and arrivals take.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "battle/battle_obj_mgr.h"
#include "battle/battle_pause_ctrl.h"
#include "battle/effect_components.h"
#include "engine/particle_system.h"
#include "engine/renderer.h"
#include "framework/facade.h"
#include "resources/object_pool_manager.h"
#include "resources/resources_fixture.h"

namespace {

using engine::Vector3;
using resources_test::PoolRegistry;
using resources_test::Res;
using Tarnwell::ObjectPoolManager;

constexpr int kEffectsBattle = 74;
constexpr int kKnight = 1;  // a unit with a render
constexpr int kHero = 2;    // another one, exempt from pauses where a test says so

const char* const kSpark = R"({"name": "Spark", "components": [{"class": "ParticleTimeController"}],
  "children": [{"name": "Dots", "components": [{"class": "ParticleSystem"}]}]})";
const char* const kBeam = R"({"name": "Beam", "components": [{"class": "ParticleLine"}],
  "children": [{"name": "Ray", "components": [{"class": "LineRenderer"}]}]})";
const char* const kKnightModel = R"({"name": "Knight",
  "children": [{"name": "Hand", "position": [0.5, 1, 0]}, {"name": "Head", "position": [0, 2, 0]}]})";

class BattleEffectsTest : public resources_test::ResourcesTest {
 protected:
  BattleEffectsTest()
      : ResourcesTest({{"Effects/Spark.prefab", kSpark},
                       {"Effects/Flash.prefab", kSpark},
                       {"Effects/Beam.prefab", kBeam},
                       {"Effects/Slow.prefab", kSpark},
                       {"Units/Knight.prefab", kKnightModel}}),
        pools(*E().CreateObject("GameManager")->AddComponent<ObjectPoolManager>()),
        registry(pools),
        mgr(*E().CreateObject("Battle")->AddComponent<BattleObjMgr>()) {
    RegisterBattleComponents();
    E().GetVirtualClock()->SetFrameSeconds(kFrame);
    mgr.SetRoot(&E().CreateObject("Units")->GetTransform(), &E().CreateObject("Effects")->GetTransform());
    mgr.InitBattle(kEffectsBattle);
    Ready("knight", "Units/Knight.prefab");
    for (int uid : {kKnight, kHero}) {
      mgr.CreateAndGetUnitGO(uid, 1, uid * 4.0f, 0, 0, 0, 1, 0);
      mgr.CreateUnitRenderNormalize(uid, 1, "knight", Res("Units/Knight.prefab"));
      mgr.AddUnitPauseCtrl(uid);
    }
    Ready("spark", "Effects/Spark.prefab");
    Ready("flash", "Effects/Flash.prefab");
    Ready("beam", "Effects/Beam.prefab");
  }
  ~BattleEffectsTest() override { BattlePauseCtrl::Instance().RemoveBattle(kEffectsBattle); }

  static constexpr double kFrame = 0.1;
  // Frames for that long on the clock (game time only while the time scale is 1).
  void Run(double seconds) { Frames(static_cast<int>(std::lround(seconds / kFrame))); }
  void Ready(const std::string& name, const std::string& file) {
    auto pool = pools.CreatePool(name, Res(file), 10, false, 1);
    ASSERT_TRUE(StepUntil([&] { return pool->PoolIsReady(); }));
  }
  int InUse(const std::string& name) { return pools.GetPool(name)->GetPoolAciveSize(); }
  // A spark on the unit's hand, from the pool "spark" or "slow" (whose
  // template is loaded on first use, so its object comes frames later).
  void Spark(int effectID, int uid, float duration = 2, const std::string& pool = "spark") {
    const std::string file = pool == "slow" ? "Effects/Slow.prefab" : "Effects/Spark.prefab";
    mgr.PlayEffectOnUnit(effectID, pool, Res(file), duration, uid, "Hand", true, false, 1, 0);
  }
  bool Live(int effectID) { return mgr.EffectObjectOf(effectID) != nullptr; }
  engine::ParticleSystem& Dots(int effectID) {
    return *mgr.EffectObjectOf(effectID)->GetComponentInChildren<engine::ParticleSystem>();
  }
  void Freeze() { E().GetTime().SetTimeScale(0); }
  void PauseAllBut(int uid) {
    BattlePauseCtrl::Instance().SetUnitUnscale(kEffectsBattle, uid, true);
    mgr.SetBattleTimeScale(0);
  }

  ObjectPoolManager& pools;
  PoolRegistry registry;
  BattleObjMgr& mgr;
};

TEST_F(BattleEffectsTest, AUnitEffectIsPlacedOnItsBindPointAndGoesBackWhenStopped) {
  Spark(10, kKnight, -1);
  engine::Object* spark = mgr.EffectObjectOf(10);
  ASSERT_NE(spark, nullptr);
  EXPECT_EQ(spark->GetTransform().Parent(), mgr.GetUnitRenderBind(kKnight, "Hand"));
  EXPECT_TRUE(engine::Near(spark->GetTransform().Position(), {4.5f, 1, 0}));
  EXPECT_TRUE(mgr.CheckUnitEffectIDContainsKey(kKnight, 10));
  Run(30);  // duration -1: it never stops by itself
  EXPECT_TRUE(Live(10));
  mgr.StopSkillEffect(kKnight, 10);
  EXPECT_FALSE(mgr.HasEffect(10));
  EXPECT_FALSE(mgr.CheckUnitEffectIDContainsKey(kKnight, 10));
  EXPECT_EQ(InUse("spark"), 0);
  // A bind point the render lacks: the render itself. Placed, not bound.
  mgr.PlayEffectOnUnit(11, "spark", Res("Effects/Spark.prefab"), -1, kKnight, "Tail", false, false, 2, 0);
  engine::Transform& placed = mgr.EffectObjectOf(11)->GetTransform();
  EXPECT_NE(placed.Parent(), mgr.GetUnitRenderTra(kKnight));
  EXPECT_TRUE(engine::Near(placed.Position(), {4, 0, 0}));
  EXPECT_TRUE(engine::Near(placed.LocalScale(), {2, 2, 2}));
}

TEST_F(BattleEffectsTest, TimedStopsCountGameTimeUnlessTheUnitIsExemptFromAPause) {
  // A lowered engine time scale stretches game time: 2 s of it are 4 s.
  E().GetTime().SetTimeScale(0.5f);
  Spark(20, kKnight);
  Run(3.8);
  EXPECT_TRUE(Live(20));
  Run(0.4);
  EXPECT_FALSE(mgr.HasEffect(20));

  // Frozen game, paused battle, the hero exempt: the hero's effect counts
  // real time and plays on, unscaled at the battle's own time scale; the
  // knight's waits for the game to run again.
  E().GetTime().SetTimeScale(1);
  mgr.SetTimeScale(0.5f);
  PauseAllBut(kHero);
  Freeze();
  Spark(21, kHero);
  Spark(22, kKnight);
  EXPECT_TRUE(Dots(21).useUnscaledTime);
  EXPECT_EQ(Dots(21).simulationSpeed, 0.5f);
  EXPECT_FALSE(Dots(22).useUnscaledTime);
  Run(1.9);
  EXPECT_TRUE(Live(21));
  Run(0.3);
  EXPECT_FALSE(mgr.HasEffect(21));
  Run(10);
  EXPECT_TRUE(Live(22));
  E().GetTime().SetTimeScale(1);
  mgr.SetBattleTimeScale(1);
  Run(2.2);
  EXPECT_FALSE(mgr.HasEffect(22));
  EXPECT_EQ(InUse("spark"), 0);
}

TEST_F(BattleEffectsTest, AStopWhileTheObjectStillLoadsSendsItBackOnArrival) {
  // "slow" loads its template on first use, so its object comes frames later.
  Spark(30, kKnight, 5, "slow");
  EXPECT_TRUE(mgr.HasEffect(30));
  EXPECT_FALSE(Live(30));
  mgr.StopSkillEffect(kKnight, 30);
  ASSERT_TRUE(StepUntil([&] { return pools.GetPool("slow") && pools.GetPool("slow")->PoolIsReady(); }));
  Frames(2);
  EXPECT_FALSE(mgr.HasEffect(30));
  EXPECT_EQ(InUse("slow"), 0);
}

TEST_F(BattleEffectsTest, ReplacingALiveIdHandsTheOldEffectBackAndItsTimerStopsNothingElse) {
  Spark(40, kKnight, 1);
  engine::Object* first = mgr.EffectObjectOf(40);
  mgr.PlayEffectOnUnit(40, "flash", Res("Effects/Flash.prefab"), 3, kHero, "Head", true, false, 1, 0);
  EXPECT_EQ(InUse("spark"), 0) << "the first went back to its own pool";
  EXPECT_EQ(InUse("flash"), 1);
  EXPECT_NE(mgr.EffectObjectOf(40), first);
  EXPECT_FALSE(mgr.CheckUnitEffectIDContainsKey(kKnight, 40));
  EXPECT_TRUE(mgr.CheckUnitEffectIDContainsKey(kHero, 40));
  Run(2);  // the first effect's 1 s timer is gone with it
  EXPECT_TRUE(Live(40));
  Run(1.2);
  EXPECT_FALSE(mgr.HasEffect(40));

  // Replaced while the first object still loads: the late object goes back
  // to its own pool, not to the pool of the effect that replaced it.
  Spark(41, kKnight, -1, "slow");
  Spark(41, kKnight, -1, "spark");
  ASSERT_TRUE(StepUntil([&] { return pools.GetPool("slow")->PoolIsReady(); }));
  Frames(2);
  EXPECT_EQ(InUse("slow"), 0);
  EXPECT_EQ(mgr.EffectObjectOf(41)->Name(), "Spark");
  EXPECT_EQ(InUse("spark"), 1);

  // An id a unit still lists after its effect was removed, now used on
  // another unit: stopping the first unit's effects leaves the new one.
  Spark(43, kKnight, -1);
  mgr.RemoveEffectGo(43);
  EXPECT_TRUE(mgr.CheckUnitEffectIDContainsKey(kKnight, 43));
  Spark(43, kHero, -1);
  mgr.StopAllSkillEffect(kKnight);
  EXPECT_TRUE(Live(43));

  // The same skill effect asked for twice plays once.
  mgr.UseSkillEffectBind(42, kKnight, "flash", Res("Effects/Flash.prefab"), kKnight, "Hand", true, false, 0, 1);
  engine::Object* once = mgr.EffectObjectOf(42);
  mgr.UseSkillEffectBind(42, kKnight, "flash", Res("Effects/Flash.prefab"), kKnight, "Hand", true, false, 0, 1);
  EXPECT_EQ(mgr.EffectObjectOf(42), once);
  EXPECT_EQ(InUse("flash"), 1);
}

TEST_F(BattleEffectsTest, StopAllLeavesBuffsAndBeamsAndClearAllCancelsTimers) {
  Spark(50, kKnight, 2);
  mgr.UseBuffEffect(51, kKnight, "flash", Res("Effects/Flash.prefab"), "", "Head", true, 1, 45);
  mgr.UseLineEffect(52, kKnight, "beam", Res("Effects/Beam.prefab"), "", "Hand", kHero, "Head");
  EXPECT_TRUE(mgr.IsBuffEffect(51));
  EXPECT_TRUE(mgr.IsBuffEffect(52));
  EXPECT_TRUE(engine::Near(mgr.EffectObjectOf(51)->GetTransform().LocalRotation().EulerAngles(), {0, 45, 0}));

  // The beam runs from the target's bind point to the source's.
  Frames(1);
  auto* ray = mgr.EffectObjectOf(52)->GetComponentInChildren<engine::LineRenderer>();
  ASSERT_EQ(ray->PositionCount(), 2);
  EXPECT_TRUE(engine::Near(ray->GetPosition(0), {8, 2, 0}));
  EXPECT_TRUE(engine::Near(ray->GetPosition(1), {4.5f, 1, 0}));
  mgr.SetUnitPos(kHero, 1, 8, 0, 3);
  Frames(1);
  EXPECT_TRUE(engine::Near(ray->GetPosition(0), {8, 2, 3}));

  mgr.StopAllSkillEffect(kKnight);
  EXPECT_FALSE(mgr.HasEffect(50));
  EXPECT_TRUE(Live(51));
  EXPECT_TRUE(Live(52));

  Spark(53, kHero, 1);
  mgr.ClearAllEffect();
  EXPECT_EQ(mgr.LiveEffects(), 0u);
  EXPECT_EQ(InUse("spark") + InUse("flash") + InUse("beam"), 0);
  Spark(53, kHero, -1);  // a new effect under the id is not stopped by the cancelled timer
  Run(1.5);
  EXPECT_TRUE(Live(53));
}

TEST_F(BattleEffectsTest, SummonEffectsStopOnTheNextFrameForMinusOneAndNeedACarrier) {
  mgr.PlayEffectOnSummon(60, 99, kKnight, "spark", Res("Effects/Spark.prefab"), 5, true, false, 1);
  EXPECT_FALSE(mgr.HasEffect(60));  // no carrier: nothing
  engine::Transform* carrier = mgr.CreateSummonOnPos(7, 1, 3, 1, 2);
  mgr.PlayEffectOnSummon(61, 7, kKnight, "spark", Res("Effects/Spark.prefab"), -1, true, false, 1);
  ASSERT_TRUE(Live(61));
  EXPECT_EQ(mgr.EffectObjectOf(61)->GetTransform().Parent(), carrier);
  Frames(1);
  EXPECT_FALSE(mgr.HasEffect(61));
  // A bound effect goes back with its summon instead of riding the
  // recycled carrier into the next summon.
  mgr.PlayEffectOnSummon(62, 7, kKnight, "spark", Res("Effects/Spark.prefab"), 30, true, false, 1);
  mgr.DestroySummon(7);
  EXPECT_FALSE(mgr.HasEffect(62));
  EXPECT_EQ(InUse("spark"), 0);
}

TEST_F(BattleEffectsTest, UnscaledSwitchingReachesTheChosenEffectsOfAUnit) {
  mgr.SetTimeScale(0.25f);
  Spark(70, kKnight, -1);  // bound
  mgr.PlayEffectOnUnit(71, "flash", Res("Effects/Flash.prefab"), -1, kKnight, "Hand", false, false, 1, 0);
  mgr.SetUnitEffectUnscale(kKnight, true);
  EXPECT_TRUE(Dots(70).useUnscaledTime);
  EXPECT_EQ(Dots(70).simulationSpeed, 0.25f);
  EXPECT_FALSE(Dots(71).useUnscaledTime);
  mgr.SetUnitEffectUnscale(kKnight, false);
  EXPECT_TRUE(Dots(71).useUnscaledTime);
  mgr.SetUnitEffectNormal(kKnight);
  EXPECT_FALSE(Dots(70).useUnscaledTime);
  EXPECT_EQ(Dots(71).simulationSpeed, 1);
}

TEST_F(BattleEffectsTest, ARandomYawUnlessTheEffectLooksAtTheCamera) {
  engine::Transform& camera = E().CreateObject("CameraRoot")->GetTransform();
  camera.SetRotation(engine::Quaternion::Euler({30, 180, 0}));
  mgr.SetCameraRoot(&camera);
  E().GetRandom().InitState(3);
  mgr.PlayEffectOnUnit(80, "spark", Res("Effects/Spark.prefab"), -1, kKnight, "Hand", false, false, 1, 5);
  const Vector3 turned = mgr.EffectObjectOf(80)->GetTransform().LocalRotation().EulerAngles();
  EXPECT_NEAR(turned.x, 0, 1e-3);
  EXPECT_NEAR(turned.y, std::round(turned.y), 1e-2);  // whole degrees about the vertical axis
  mgr.PlayEffectOnUnit(81, "spark", Res("Effects/Spark.prefab"), -1, kKnight, "Hand", false, false, 1, 5, false, true);
  EXPECT_TRUE(engine::Near(mgr.EffectObjectOf(81)->GetTransform().Rotation(), camera.Rotation()));
}

TEST_F(BattleEffectsTest, ARenderGoingBackToItsPoolTakesItsEffectsOffFirst) {
  Spark(90, kKnight, -1);
  mgr.UseLineEffect(91, kHero, "beam", Res("Effects/Beam.prefab"), "", "Hand", kKnight, "Head");
  mgr.DestroyUnit(kKnight, 1);
  EXPECT_FALSE(mgr.HasEffect(90));
  EXPECT_EQ(InUse("spark"), 0);
  EXPECT_EQ(InUse("knight"), 1) << "only the hero's render is out";
  // The hero's beam aimed at the knight's render would point into the pool.
  EXPECT_FALSE(mgr.HasEffect(91));
  EXPECT_EQ(InUse("beam"), 0);
  // Effects on a unit without a render go back at once; the request stays
  // until it is stopped.
  Spark(92, kKnight, -1);
  EXPECT_TRUE(mgr.HasEffect(92));
  EXPECT_FALSE(Live(92));
  EXPECT_EQ(InUse("spark"), 0);
}

}  // namespace
