// The HUD over battle units: floating texts with their real-time timelines,
// their reuse from the manager's own idle lists, and the HP and skill bars
// with shields, the damage trail, dividers and the countdown. The templates
// carry the battle content's own UI package.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "battle/battle_obj_mgr.h"
#include "battle/battle_pause_ctrl.h"
#include "battle/hp_render.h"
#include "battle/hud_text_render.h"
#include "engine/object.h"
#include "framework/facade.h"
#include "resources/object_pool_manager.h"
#include "resources/resources_fixture.h"
#include "support/files.h"
#include "tween/tween.h"
#include "ui/component.h"
#include "ui/panel.h"
#include "ui/toolkit.h"

namespace {

using resources_test::PoolRegistry;
using resources_test::Res;
using Tarnwell::ObjectPoolManager;
using Kind = BattleObjMgr::HudTextKind;

constexpr int kBattle = 73;
constexpr const char* kHudPackage = "Assets/ResSource/VELL/BattleHud/BattleHud";
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

std::string Prefab(const std::string& component, const std::string& render, const std::string& fields = "{}") {
  return R"({"name": ")" + component + R"(", "components": [
    {"class": "UIPanel", "fields": {"packageName": "资源_战斗", "componentName": ")" +
         component + R"(", "worldSpace": true}},
    {"class": ")" +
         render + R"(", "fields": )" + fields + "}]}";
}

std::string ContentFile(const std::string& assetName) {
  return testsupport::ReadFile(std::filesystem::path(TARNWELL_CONTENT_DIR) / "battle" / "package" / assetName);
}

class BattleHudTest : public resources_test::ResourcesTest {
 protected:
  BattleHudTest()
      : ResourcesTest(
            {{"Hud/HurtA.prefab", Prefab("HurtText", "HurtTextRender")},
             {"Hud/HurtB.prefab", Prefab("HurtText", "HurtTextRender")},
             {"Hud/SkillHurt.prefab", Prefab("HurtText", "HurtTextRender", R"({"isSkill": true})")},
             {"Hud/StateA.prefab", Prefab("StateText", "StateTextRender")},
             {"Hud/StateB.prefab", Prefab("StateText", "StateTextRender")},
             {"Hud/Skill.prefab", Prefab("SkillName", "SkillNameRender")},
             {"Hud/HpBar.prefab", Prefab("HpBar", "HpRender")},
             {"Hud/SkillBar.prefab", Prefab("SkillBar", "SkillBarRender")},
             {"Hud/Pips.prefab", Prefab("SkillBar1", "SkillBar1Render")},
             {"Hud/Plain.prefab", R"({"name": "Plain"})"},
             {"Units/Unit.prefab", R"({"name": "Unit", "children": [{"name": "Head", "position": [0, 2, 0]}]})"}}),
        pools(*E().CreateObject("GameManager")->AddComponent<ObjectPoolManager>()),
        registry(pools),
        mgr(*E().CreateObject("Battle")->AddComponent<BattleObjMgr>()) {
    ui::RegisterPanelClass();
    RegisterBattleComponents();
    ui::Toolkit::Default().AddPackage(kHudPackage, [](std::string_view name) -> std::optional<std::string> {
      return ContentFile(std::string(name));
    });
    E().GetVirtualClock()->SetFrameSeconds(1.0 / 60);
    // The tweens and the toolkit's timers, as the shipped start-up drives them.
    hook_ = E().AddFrameHook(engine::FramePhase::Update, [this] {
      const engine::Time& time = E().GetTime();
      tween::Manager::Default().Update(time.DeltaTime(), time.UnscaledDeltaTime());
      ui::Toolkit::Default().Update(time.UnscaledDeltaTime());
    });
    mgr.SetRoot(&E().CreateObject("Units")->GetTransform(), &E().CreateObject("Effects")->GetTransform());
    mgr.InitBattle(kBattle);
  }
  ~BattleHudTest() override {
    E().RemoveFrameHook(hook_);
    tween::Manager::Default().KillAll();
    BattlePauseCtrl::Instance().RemoveBattle(kBattle);
    ui::Toolkit::Default().RemovePackage("资源_战斗");
  }

  void Ready(const std::string& name, const std::string& file) {
    auto pool = pools.CreatePool(name, Res(file), 10, false, 1);
    ASSERT_TRUE(StepUntil([&] { return pool->PoolIsReady(); }));
  }
  int InUse(const std::string& name) { return pools.GetPool(name)->GetPoolAciveSize(); }
  int Made(const std::string& name) { return pools.GetPool(name)->GetPoolCurAllSize(); }
  // A unit at x with its render (and its bind point "Head") in place.
  void Unit(int uid, float x) {
    mgr.CreateAndGetUnitGO(uid, 1, x, 0, 0, 0, 1, 0);
    mgr.CreateUnitRenderNormalize(uid, 1, "unit", Res("Units/Unit.prefab"));
    ASSERT_TRUE(StepUntil([&] { return mgr.GetUnitRenderTra(uid) != nullptr; }));
  }
  void Hurt(int uid, const std::string& pool, int type, int isCrit, const std::string& value, float duration = 1) {
    mgr.CreateBattleHurtText(uid, pool, Res("Hud/" + pool + ".prefab"), "Head", 0.02f, duration, type, isCrit, value, 0,
                             0.5f, 0);
  }
  static ui::Component& UiOf(engine::Object& go) { return *go.GetComponent<ui::Panel>()->Content(); }
  static std::string TextOf(engine::Object& go, const char* field) {
    return UiOf(go).GetChild<ui::TextField>(field)->Text();
  }
  static int Page(ui::Component& ui, const char* controller) { return ui.GetController(controller)->SelectedIndex(); }
  void RealSeconds(double seconds) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds * 60)); ++i) E().Step();
  }

  ObjectPoolManager& pools;
  PoolRegistry registry;
  BattleObjMgr& mgr;
  engine::HookId hook_ = 0;
};

// ---- texts ----

struct Sample {
  double at;                 // seconds of real time after the text was shown
  float x, y, alpha, scale;  // kNone: not checked
};
struct Timeline {
  const char* name;
  const char* pool;
  int type, isCrit;
  std::vector<Sample> samples;
};

TEST_F(BattleHudTest, TextTimelinesRunInRealTimeWhateverTheTimeScaleAndDurationOnlyRetires) {
  const std::vector<Timeline> timelines = {
      {"normal",
       "HurtA",
       0,
       0,
       {{5 / 60.0, 30, 0, 1, 1}, {0.3, kNone, kNone, 1, 1}, {0.45, kNone, kNone, kNone, 1}, {0.6, 0, 0, 0, 1}}},
      {"skill pop",
       "SkillHurt",
       0,
       0,
       {{11 / 60.0, kNone, kNone, 1, 1.55f}, {0.35, kNone, kNone, 1, 1.4f}, {0.6, 0, 0, 0, 1.4f}}},
      {"crit", "HurtA", 5, 1, {{0.2, 0, 0, 1, 1.5f}, {0.6, 0, 0, kNone, 1.5f}, {0.85, 0, 0, 0, 1.5f}}},
      {"heal", "HurtA", 2, 0, {{0.2, kNone, kNone, 1, 1}, {0.7, 0, 0, 0, 1}}},
  };
  for (const float timeScale : {1.0f, 0.0f}) {
    for (const Timeline& line : timelines) {
      SCOPED_TRACE(std::string(line.name) + " at time scale " + std::to_string(timeScale));
      Ready(line.pool, std::string("Hud/") + line.pool + ".prefab");
      Unit(1, 0);
      mgr.ClearAllUI();
      E().GetTime().SetTimeScale(timeScale);
      Hurt(1, line.pool, line.type, line.isCrit, "12", 0.5f);
      engine::Object* go = mgr.ShownHudText(Kind::Hurt, 1);
      ASSERT_NE(go, nullptr);
      ui::Component& ui = UiOf(*go);
      double now = 0;
      for (const Sample& sample : line.samples) {
        RealSeconds(sample.at - now);
        now = sample.at;
        SCOPED_TRACE("at " + std::to_string(sample.at) + " s");
        const auto near = [](float seen, float expected, float within) {
          return std::isnan(expected) || std::fabs(seen - expected) <= within;
        };
        EXPECT_TRUE(near(ui.X(), sample.x, 1.5f)) << ui.X();
        EXPECT_TRUE(near(ui.Y(), sample.y, 1.5f)) << ui.Y();
        EXPECT_TRUE(near(ui.Alpha(), sample.alpha, 0.02f)) << ui.Alpha();
        EXPECT_TRUE(near(ui.ScaleX(), sample.scale, 0.02f)) << ui.ScaleX();
      }
      // Retired after its duration of game time; at time scale 0 it stays.
      EXPECT_EQ(mgr.ShownHudText(Kind::Hurt, 1) != nullptr, timeScale == 0);
      E().GetTime().SetTimeScale(1);
      mgr.DestroyUnit(1, 1);
    }
  }
}

TEST_F(BattleHudTest, TheStateTextRisesAndFadesInRealTime) {
  Ready("StateA", "Hud/StateA.prefab");
  E().GetTime().SetTimeScale(0);
  mgr.CreateBattleStateText(9, "StateA", Res("Hud/StateA.prefab"), "Head", 0.02f, 2, "Stunned", 0, 0, 0);
  engine::Object* go = mgr.ShownHudText(Kind::State, 1);
  ASSERT_NE(go, nullptr);
  ui::Component& ui = UiOf(*go);
  EXPECT_EQ(TextOf(*go, "txt_0"), "Stunned");
  RealSeconds(0.25);
  EXPECT_NEAR(ui.Alpha(), 1, 0.02);
  EXPECT_GT(ui.Y(), 0);
  EXPECT_LT(ui.Y(), 200);
  RealSeconds(0.7);
  EXPECT_NEAR(ui.Alpha(), 0, 0.02);
  EXPECT_NEAR(ui.Y(), 0, 0.5);
}

TEST_F(BattleHudTest, TheKindDecidesTheAnimationAndUnknownKindsChangeNothing) {
  Ready("HurtA", "Hud/HurtA.prefab");
  Unit(1, 0);
  struct Case {
    int type, isCrit;
    float startY, startScale;  // the first state of the animation played
    const char* field;         // the text field that shows the value
    int typePage, critPage;    // controller pages afterwards (-1: kept from before)
  };
  const Case cases[] = {
      {0, 1, 0, 0, "txt_0", -1, 1},    // crit
      {5, 1, 0, 0, "txt_0", -1, 1},    // crit
      {1, 1, 100, 1, "txt_1", 1, -1},  // the crit pop is only for types 0 and 5
      {4, 0, 100, 1, "txt_4", 4, -1}, {0, 0, 100, 1, "txt_0", 0, 0},
      {5, 0, 100, 1, "txt_0", -1, 0}, {2, 1, 200, 1, "txt_2", 2, 1},  // heal
      {3, 0, 200, 1, "txt_3", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + ", isCrit " + std::to_string(c.isCrit));
    mgr.ClearAllUI();
    Hurt(1, "HurtA", 3, 0, "");  // a known state: Ctrl_Type 3, Ctrl_Crit 0
    engine::Object* go = mgr.ShownHudText(Kind::Hurt, 1);
    ASSERT_NE(go, nullptr);
    ui::Component& ui = UiOf(*go);
    go->GetComponent<HurtTextRender>()->ShowRender("HurtA", c.type, c.isCrit, "77");
    EXPECT_FLOAT_EQ(ui.Y(), c.startY);
    EXPECT_FLOAT_EQ(ui.ScaleX(), c.startScale);
    EXPECT_EQ(TextOf(*go, c.field), "77");
    EXPECT_EQ(Page(ui, "Ctrl_Type"), c.typePage < 0 ? 3 : c.typePage);
    EXPECT_EQ(Page(ui, "Ctrl_Crit"), c.critPage < 0 ? 0 : c.critPage);
  }

  // Types outside 0 to 5: placed, recorded and retired, nothing else changes.
  for (const int type : {6, -1}) {
    SCOPED_TRACE("type " + std::to_string(type));
    mgr.ClearAllUI();
    Hurt(1, "HurtA", 0, 0, "5", 0.2f);
    engine::Object* go = mgr.ShownHudText(Kind::Hurt, 1);
    ASSERT_NE(go, nullptr);
    RealSeconds(0.7);  // the first text's animation is over
    ASSERT_EQ(mgr.ShownHudText(Kind::Hurt, 1), nullptr);
    ui::Component& ui = UiOf(*go);
    const float x = ui.X(), y = ui.Y(), alpha = ui.Alpha();
    Hurt(1, "HurtA", type, 1, "99", 0.2f);
    ASSERT_EQ(mgr.ShownHudText(Kind::Hurt, 2), go);  // the idle one, reused
    EXPECT_EQ(go->GetComponent<HurtTextRender>()->PoolName(), "HurtA");
    RealSeconds(0.1);
    EXPECT_EQ(TextOf(*go, "txt_0"), "5");
    EXPECT_EQ(ui.X(), x);
    EXPECT_EQ(ui.Y(), y);
    EXPECT_EQ(ui.Alpha(), alpha);
    EXPECT_TRUE(go->ActiveSelf());
    RealSeconds(0.2);
    EXPECT_EQ(mgr.ShownHudText(Kind::Hurt, 2), nullptr);
    EXPECT_FALSE(go->ActiveSelf());
  }
}

TEST_F(BattleHudTest, ARetiredTextIsReusedForItsOwnPoolNameWithoutAskingThePoolAgain) {
  Ready("HurtA", "Hud/HurtA.prefab");
  Ready("HurtB", "Hud/HurtB.prefab");
  Unit(1, 4);
  // Two in one frame: consecutive ids, retired each after its own duration.
  Hurt(1, "HurtA", 0, 0, "1", 0.5f);
  Hurt(1, "HurtA", 0, 0, "2", 1.0f);
  engine::Object* first = mgr.ShownHudText(Kind::Hurt, 1);
  engine::Object* second = mgr.ShownHudText(Kind::Hurt, 2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // At the bind point plus the offset, in world coordinates.
  EXPECT_TRUE(engine::Near(first->GetTransform().Position(), {4, 2.5f, 0}));
  EXPECT_TRUE(engine::Near(first->GetTransform().LocalScale(), {0.02f, 0.02f, 0.02f}));
  RealSeconds(0.6);
  EXPECT_EQ(mgr.ShownHudText(Kind::Hurt, 1), nullptr);
  EXPECT_EQ(mgr.ShownHudText(Kind::Hurt, 2), second);
  EXPECT_EQ(mgr.IdleHudTexts(Kind::Hurt, "HurtA"), 1u);
  EXPECT_FALSE(first->ActiveSelf());

  // B's request never gets A's idle text.
  Hurt(1, "HurtB", 0, 0, "3");
  engine::Object* fromB = mgr.ShownHudText(Kind::Hurt, 3);
  ASSERT_NE(fromB, nullptr);
  EXPECT_NE(fromB, first);
  EXPECT_EQ(mgr.IdleHudTexts(Kind::Hurt, "HurtA"), 1u);

  // A's next request takes the idle one: the pool made no more.
  Hurt(1, "HurtA", 0, 0, "4");
  EXPECT_EQ(mgr.ShownHudText(Kind::Hurt, 4), first);
  EXPECT_TRUE(first->ActiveSelf());
  EXPECT_EQ(Made("HurtA"), 2);
  EXPECT_EQ(Made("HurtB"), 1);

  // The same holds for state texts: each name has its own idle list.
  Ready("StateA", "Hud/StateA.prefab");
  Ready("StateB", "Hud/StateB.prefab");
  mgr.CreateBattleStateText(1, "StateA", Res("Hud/StateA.prefab"), "Head", 0.02f, 0.2f, "A", 0, 0, 0);
  RealSeconds(0.3);
  EXPECT_EQ(mgr.IdleHudTexts(Kind::State, "StateA"), 1u);
  mgr.CreateBattleStateText(1, "StateB", Res("Hud/StateB.prefab"), "Head", 0.02f, 0.2f, "B", 0, 0, 0);
  EXPECT_EQ(mgr.IdleHudTexts(Kind::State, "StateA"), 1u);
  EXPECT_EQ(Made("StateB"), 1);

  // Clearing hands every text back at once, each to its own pool.
  mgr.ClearAllUI();
  EXPECT_EQ(mgr.HudTextsOnScreen(), 0u);
  EXPECT_EQ(InUse("HurtA"), 0);
  EXPECT_EQ(InUse("HurtB"), 0);
  EXPECT_EQ(InUse("StateA"), 0);
  EXPECT_EQ(InUse("StateB"), 0);
  EXPECT_EQ(mgr.IdleHudTexts(Kind::Hurt, "HurtA"), 0u);
}

TEST_F(BattleHudTest, TextsThatCannotBeShownTakeNoIdAndLateOnesGoBackToTheirPool) {
  // An object without a text component goes back to its pool.
  Ready("Plain", "Hud/Plain.prefab");
  const resources_test::Problems problems;
  mgr.CreateBattleHurtText(1, "Plain", Res("Hud/Plain.prefab"), "Head", 1, 1, 0, 0, "1", 0, 0, 0);
  EXPECT_EQ(mgr.HudTextsOnScreen(), 0u);
  EXPECT_EQ(InUse("Plain"), 0);
  EXPECT_TRUE(problems.Mention("no text component"));

  // A text of a unit without a render stays where its object was.
  Ready("HurtA", "Hud/HurtA.prefab");
  Unit(1, 4);
  Hurt(1, "HurtA", 0, 0, "1", 0.1f);
  RealSeconds(0.2);
  Hurt(42, "HurtA", 0, 0, "2");
  ASSERT_NE(mgr.ShownHudText(Kind::Hurt, 2), nullptr);
  EXPECT_TRUE(engine::Near(mgr.ShownHudText(Kind::Hurt, 2)->GetTransform().Position(), {4, 2.5f, 0}));

  // A request still loading when the texts are cleared goes back on arrival.
  mgr.CreateBattleSkillName(1, "Skill", Res("Hud/Skill.prefab"), "Head", 0.02f, 1, "Fireball", 0, "", 0, 0, 0);
  mgr.ClearAllUI();
  ASSERT_TRUE(StepUntil([&] { return pools.GetPool("Skill") && pools.GetPool("Skill")->PoolIsReady(); }));
  Frames(2);
  EXPECT_EQ(mgr.HudTextsOnScreen(), 0u);
  EXPECT_EQ(InUse("Skill"), 0);
}

TEST_F(BattleHudTest, ASkillNamePlaysTheTransitionOfItsKind) {
  Ready("Skill", "Hud/Skill.prefab");
  mgr.CreateBattleSkillName(1, "Skill", Res("Hud/Skill.prefab"), "Head", 0.02f, 1, "Fireball", 1, "ui://x/icon", 0, 0,
                            0);
  engine::Object* go = mgr.ShownHudText(Kind::SkillName, 1);
  ASSERT_NE(go, nullptr);
  ui::Component& ui = UiOf(*go);
  EXPECT_EQ(TextOf(*go, "txt_0"), "Fireball");
  EXPECT_EQ(ui.GetChild<ui::Loader>("icon")->Url(), "ui://x/icon");
  EXPECT_TRUE(ui.GetTransition("critical")->Playing());
  EXPECT_FALSE(ui.GetTransition("show")->Playing());
  EXPECT_EQ(Page(ui, "Ctrl_Type"), 1);
  go->GetComponent<SkillNameRender>()->ShowRender("Skill", "Heal", 0, "");
  EXPECT_EQ(TextOf(*go, "txt_1"), "Heal");
  EXPECT_TRUE(ui.GetTransition("show")->Playing());
  EXPECT_FALSE(ui.GetTransition("critical")->Playing());
  EXPECT_EQ(Page(ui, "Ctrl_Type"), 0);
}

// ---- bars ----

class BattleHudBarTest : public BattleHudTest {
 protected:
  HpRender& Bar(int uid, float curHp, float maxHp, float shield, int uType = 0, int anger = 0) {
    mgr.CreateBattleHpUI(uid, "HpBar", Res("Hud/HpBar.prefab"), "Head", 0.02f, 1, curHp, maxHp, 10, 20, shield, uType,
                         anger);
    HpRender* bar = mgr.GetBattleHpRender(uid);
    EXPECT_NE(bar, nullptr);
    return *bar;
  }
  static ui::ProgressBar& Progress(HudRender& bar, const char* name) {
    return *bar.UI()->GetChild<ui::ProgressBar>(name);
  }
};

TEST_F(BattleHudBarTest, AShieldWidensTheBarSoHpAndShieldFitSideBySide) {
  Ready("HpBar", "Hud/HpBar.prefab");
  Unit(1, 0);
  HpRender& bar = Bar(1, 80, 100, 30);
  EXPECT_FLOAT_EQ(Progress(bar, "Shield").Value(), 110);
  EXPECT_FLOAT_EQ(Progress(bar, "Shield").Max(), 110);
  EXPECT_FLOAT_EQ(Progress(bar, "Hp").Value(), 80);
  EXPECT_FLOAT_EQ(Progress(bar, "Hp").Max(), 110);
  EXPECT_EQ(Page(*bar.UI(), "Ctrl_ShieldShow"), 1);
  // Hung inactive at the bind point until shown.
  EXPECT_FALSE(bar.GetObject().ActiveSelf());
  EXPECT_EQ(bar.GetTransform().Parent(), mgr.GetUnitRenderBind(1, "Head"));
  EXPECT_TRUE(bar.CheckParent);

  // A shield within the maximum leaves the scale alone.
  mgr.ShowBattleHp(1, 0, 50, 100, 0, 0, 20, false);
  EXPECT_FLOAT_EQ(Progress(bar, "Shield").Value(), 70);
  EXPECT_FLOAT_EQ(Progress(bar, "Hp").Max(), 100);
  EXPECT_TRUE(bar.GetObject().ActiveSelf());
  mgr.ShowBattleHp(1, 0, 50, 100, 0, 0, 0, false);
  EXPECT_EQ(Page(*bar.UI(), "Ctrl_ShieldShow"), 0);

  // A dead unit's bar is neither shown nor updated.
  mgr.HideBattleHp(1);
  mgr.ShowBattleHp(1, 2, 0, 100, 0, 0, 0, false);
  EXPECT_FALSE(bar.GetObject().ActiveSelf());
  EXPECT_FLOAT_EQ(Progress(bar, "Hp").Value(), 50);
}

TEST_F(BattleHudBarTest, TheTrailSlidesAfterAHitInRealTimeAndOnlyWithMp) {
  Ready("HpBar", "Hud/HpBar.prefab");
  Unit(1, 0);
  HpRender& bar = Bar(1, 100, 100, 0);
  mgr.ShowBattleHp(1, 0, 100, 100, 0, 0, 0, false);
  E().GetTime().SetTimeScale(0);
  mgr.ShowBattleHp(1, 0, 60, 100, 0, 0, 0, true);
  EXPECT_FLOAT_EQ(Progress(bar, "Hp").Value(), 60);
  EXPECT_FLOAT_EQ(Progress(bar, "HpEase").Value(), 100);
  EXPECT_EQ(Page(*bar.UI(), "Ctrl_ShowEase"), 1);
  RealSeconds(0.25);
  EXPECT_GT(Progress(bar, "HpEase").Value(), 60);
  EXPECT_LT(Progress(bar, "HpEase").Value(), 100);
  EXPECT_FLOAT_EQ(Progress(bar, "HpEaseBg").Value(), Progress(bar, "HpEase").Value());
  RealSeconds(0.3);
  EXPECT_FLOAT_EQ(Progress(bar, "HpEase").Value(), 60);
  EXPECT_EQ(Page(*bar.UI(), "Ctrl_ShowEase"), 0);

  // With curMp -1 the trail stays where it is.
  mgr.ShowBattleHp(1, 0, 30, 100, -1, 0, 0, true);
  RealSeconds(0.6);
  EXPECT_FLOAT_EQ(Progress(bar, "Hp").Value(), 30);
  EXPECT_FLOAT_EQ(Progress(bar, "HpEase").Value(), 60);
}

TEST_F(BattleHudBarTest, MpIsKeptOnlyForItsUnitTypes) {
  Ready("HpBar", "Hud/HpBar.prefab");
  struct Case {
    int uType, anger;
    bool kept;
  };
  const Case cases[] = {{2, 0, true}, {1, 1, true}, {1, 0, false}, {0, 1, false}, {3, 1, false}};
  int uid = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE("uType " + std::to_string(c.uType) + ", anger " + std::to_string(c.anger));
    HpRender& bar = Bar(++uid, 50, 100, 0, c.uType, c.anger);
    EXPECT_EQ(bar.UpdatesMp(), c.kept);
    EXPECT_FLOAT_EQ(Progress(bar, "Mp").Value(), c.kept ? 10 : 0);
  }
}

TEST_F(BattleHudBarTest, OneRequestPerUnitWhileLoadingAndALateBarGoesBackToItsPool) {
  // Not ready: the bar arrives on a later frame.
  mgr.CreateBattleHpUI(1, "HpBar", Res("Hud/HpBar.prefab"), "Head", 0.02f, 1, 50, 100, 0, 0, 0, 0, 0);
  mgr.CreateBattleHpUI(1, "HpBar", Res("Hud/HpBar.prefab"), "Head", 0.02f, 1, 50, 100, 0, 0, 0, 0, 0);
  EXPECT_EQ(mgr.GetBattleHpUI(1), nullptr);
  ASSERT_TRUE(StepUntil([&] { return mgr.GetBattleHpUI(1) != nullptr; }));
  Frames(2);
  EXPECT_EQ(InUse("HpBar"), 1);
  // Without a render it waits unattached, and attaches on the first show after it comes.
  HpRender& bar = *mgr.GetBattleHpRender(1);
  EXPECT_FALSE(bar.CheckParent);
  Unit(1, 3);
  mgr.ShowBattleHp(1, 1, 50, 100, 0, 0, 0, false);
  EXPECT_EQ(bar.GetTransform().Parent(), mgr.GetUnitRenderBind(1, "Head"));
  EXPECT_TRUE(engine::Near(bar.GetTransform().Position(), {3, 2, 0}));
  // Shown for one second of game time.
  RealSeconds(0.9);
  EXPECT_TRUE(bar.GetObject().ActiveSelf());
  RealSeconds(0.2);
  EXPECT_FALSE(bar.GetObject().ActiveSelf());

  // The unit's render going back to its pool leaves the bar behind.
  mgr.DestroyUnitRender(1, 1);
  EXPECT_FALSE(bar.GetTransform().IsChildOf(*mgr.GetUnitTra(1)));
  EXPECT_FALSE(bar.CheckParent);

  // Destroyed before it arrives: the late bar goes back to the pool it came from.
  mgr.CreateBattleHpUI(2, "HpBar", Res("Hud/HpBar.prefab"), "Head", 0.02f, 1, 50, 100, 0, 0, 0, 0, 0);
  mgr.DestroyBattleUI(1);
  EXPECT_EQ(InUse("HpBar"), 1);  // unit 2's, served at once by the ready pool
  mgr.DestroyBattleUI(2);
  EXPECT_EQ(InUse("HpBar"), 0);
  EXPECT_EQ(mgr.GetBattleHpUI(2), nullptr);
}

TEST_F(BattleHudBarTest, TheSegmentedBarHasItsDividersAndDrainsInGameTimeHoldingWhilePaused) {
  Ready("HpBar", "Hud/HpBar.prefab");
  Unit(1, 0);
  mgr.AddUnitPauseCtrl(1);
  HpRender& hp = Bar(1, 50, 100, 0);
  mgr.ShowBattleHp(1, 0, 50, 100, 0, 0, 0, false);
  // Two calls in one frame on a fresh bar: the second is dropped.
  mgr.ShowBattleSkillBar(1, "SkillBar", Res("Hud/SkillBar.prefab"), 1, 2, 0, 4);
  mgr.ShowBattleSkillBar(1, "SkillBar", Res("Hud/SkillBar.prefab"), 1, 2, 0, 4);
  EXPECT_EQ(hp.BarRender1CreatTag, HpRender::kFetching);
  ASSERT_TRUE(StepUntil([&] { return hp.BarRender1CreatTag == HpRender::kReady; }));
  Frames(2);
  EXPECT_EQ(InUse("SkillBar"), 1);
  SkillBarRender& bar = *hp.BarRender1();
  EXPECT_EQ(bar.PoolName, "SkillBar");
  ui::ProgressBar& progress = dynamic_cast<ui::ProgressBar&>(*bar.UI());
  EXPECT_FALSE(progress.Touchable());
  EXPECT_FLOAT_EQ(progress.Value(), 1);
  EXPECT_FLOAT_EQ(progress.Max(), 2);

  // Three dividers at a quarter, a half and three quarters of lineRoot.
  auto* lineRoot = progress.GetChild<ui::Component>("lineRoot");
  ASSERT_EQ(lineRoot->NumChildren(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(lineRoot->GetChildAt(i)->X(), lineRoot->Width() * (i + 1) / 4);
    EXPECT_FLOAT_EQ(lineRoot->GetChildAt(i)->Height(), lineRoot->Height());
  }
  // Hung under the HP bar's "OtherRoot".
  EXPECT_TRUE(bar.GetTransform().IsChildOf(hp.GetTransform()));
  EXPECT_EQ(bar.GetTransform().Parent()->GetObject().Name(), "OtherRoot");

  // Drains from 3 to 0 over 3 s of game time, holding while the unit is paused.
  mgr.HideBattleSkillBar(1, 1, 3);
  EXPECT_FLOAT_EQ(progress.Max(), 3);
  RealSeconds(1);
  EXPECT_NEAR(bar.HideTime(), 2, 0.05);
  mgr.SetBattleTimeScale(0);
  RealSeconds(1);
  EXPECT_NEAR(bar.HideTime(), 2, 0.05);
  mgr.SetBattleTimeScale(1);
  E().GetTime().SetTimeScale(0.5f);
  RealSeconds(2);
  EXPECT_NEAR(bar.HideTime(), 1, 0.05);
  E().GetTime().SetTimeScale(1);
  RealSeconds(1.5);
  EXPECT_FLOAT_EQ(bar.HideTime(), 0);
  EXPECT_FLOAT_EQ(progress.Value(), 0);
  mgr.HideBattleSkillBar(1, 0);
  EXPECT_FLOAT_EQ(progress.Max(), 0);

  // Clearing the HP bar hands the skill bar back, its dividers gone.
  mgr.DestroyBattleUI(1);
  EXPECT_EQ(InUse("SkillBar"), 0);
  EXPECT_EQ(lineRoot->NumChildren(), 0);
}

TEST_F(BattleHudBarTest, PipsFollowTheirCountAndALateSkillBarSkipsAClearedHpBar) {
  Ready("HpBar", "Hud/HpBar.prefab");
  Ready("Pips", "Hud/Pips.prefab");
  Unit(1, 0);
  HpRender& hp = Bar(1, 50, 100, 0);
  mgr.ShowBattleSkillBar2(1, "Pips", Res("Hud/Pips.prefab"), 3);
  ASSERT_EQ(hp.BarRender2CreatTag, HpRender::kReady);
  auto* list = hp.BarRender2()->UI()->GetChild<ui::List>("list");
  EXPECT_EQ(list->NumItems(), 3);
  EXPECT_FLOAT_EQ(list->GetChildAt(2)->X(), 2 * list->GetChildAt(0)->Width());
  mgr.ShowBattleSkillBar2(1, "Pips", Res("Hud/Pips.prefab"), 5);
  EXPECT_EQ(list->NumItems(), 5);
  mgr.HideBattleSkillBar2(1);
  EXPECT_EQ(list->NumItems(), 0);

  // A segmented bar still loading when the HP bar is cleared goes back.
  mgr.ShowBattleSkillBar(1, "SkillBar", Res("Hud/SkillBar.prefab"), 0, 1, 0, 2);
  mgr.DestroyBattleUI(1);
  EXPECT_EQ(InUse("Pips"), 0);
  ASSERT_TRUE(StepUntil([&] { return pools.GetPool("SkillBar") && pools.GetPool("SkillBar")->PoolIsReady(); }));
  Frames(2);
  EXPECT_EQ(InUse("SkillBar"), 0);
  EXPECT_EQ(hp.BarRender1CreatTag, HpRender::kNone);
}

}  // namespace
