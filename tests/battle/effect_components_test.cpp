// The components effect templates carry: arcs and lightning drawn by a line
// renderer, the beam between two transforms, the time switch of particle
// systems and animators, the warning action and the scripts' helpers.

#include "battle/effect_components.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "battle/battle_obj_mgr.h"
#include "engine/animator.h"
#include "engine/particle_system.h"
#include "engine/renderer.h"
#include "platform/engine/engine_fixture.h"
#include "tween/transform_tweens.h"

namespace {

using engine::Vector3;

// 0.1 s frames, with the process-wide tween manager driven as the start-up does.
class EffectComponentsTest : public enginetest::EngineTest {
 protected:
  // The virtual clock makes each frame last 0.1 s, and the tests count on it: StepFrames(11) plays
  // 1.1 s. The hook id is kept because the destructor needs it to stop driving the tweens.
  EffectComponentsTest() {
    RegisterBattleComponents();
    E().GetVirtualClock()->SetFrameSeconds(0.1);
    hook_ = tween::DriveWithEngine(E());
  }
  // The default tween manager outlives the test, so a tween left running would go on into the next
  // one with targets that are gone. They are killed before the hook is taken away.
  ~EffectComponentsTest() override {
    tween::Manager::Default().KillAll();
    E().RemoveFrameHook(hook_);
  }
  engine::Object* Make(const char* name) { return E().CreateObject(name); }

 private:
  engine::HookId hook_ = 0;
};

// With n points the samples lie at t = 1/n, 2/n and so on up to 1, so the start itself is never
// listed and the last point is the end. For n = 2 and t = 0.5 the curve gives a quarter of p0,
// half of p1 and a quarter of p2: {1, 1, 0}.
TEST(ArcPointsTest, PointsRunFromOneStepPastTheStartToTheEnd) {
  const Vector3 p0{0, 0, 0}, p1{1, 2, 0}, p2{2, 0, 0};
  EXPECT_TRUE(ArcPoints(p0, p1, p2, 0).empty());
  const std::vector<Vector3> two = ArcPoints(p0, p1, p2, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_TRUE(engine::Near(two[0], {1, 1, 0}));  // t = 0.5: the arc's top
  EXPECT_TRUE(engine::Near(two[1], p2));
}

// Step limits _detail to 1..100 and writes the limited value back into the field, so a caller
// reads back what was really drawn.
TEST_F(EffectComponentsTest, BezierDetailLevelsGiveTheirPointCounts) {
  auto* line = Make("Arc")->AddComponent<engine::LineRenderer>();
  auto* arc = line->GetObject().AddComponent<BeizerLine>();
  arc->_StartPos = {-4, 0, 2};
  arc->_EndPos = {4, 0, 6};
  arc->_hight = 3;
  struct Case {
    int detail;
    int points;
  };
  // Both sides of each limit are tried, and the largest int as well, which must be cut to 100 like
  // 500 is.
  for (const Case c : {Case{-5, 1}, Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{50, 50}, Case{100, 100}, Case{500, 100},
                       Case{2147483647, 100}}) {
    SCOPED_TRACE(c.detail);
    arc->_detail = c.detail;
    arc->Step(0.1f);
    EXPECT_EQ(line->PositionCount(), c.points);
    EXPECT_EQ(arc->_detail, c.points);
    // The end is reached at each detail level, even when a single point is all there is.
    EXPECT_TRUE(engine::Near(line->Positions().back(), arc->_EndPos));
  }
  // Two points: the middle one bends towards the control point above the
  // middle of the ends, at half its height.
  arc->_detail = 2;
  arc->Step(0.1f);
  // The control point has x 0, y 3 and z 4. At t = 0.5 it counts half, so y is 3 / 2 = 1.5, while
  // z is 2 / 4 + 4 / 2 + 6 / 4 = 4.
  EXPECT_TRUE(engine::Near(line->Positions()[0], {0, 1.5f, 4}));
}

// A speed of 2 moves the offset by 0.2 a step. It reaches 1.0 after five steps and 1.2 after six,
// goes on for the 0.5 s of loopDelay to about 2, and then returns to 0.
TEST_F(EffectComponentsTest, BezierTextureScrollsPastOneForItsDelayThenSnapsBack) {
  auto* line = Make("Arc")->AddComponent<engine::LineRenderer>();
  line->GetMaterial();
  auto* arc = line->GetObject().AddComponent<BeizerLine>();
  arc->offsetXSpeed = 2;
  arc->loopDelay = 0.5f;
  float passedAt = -1, snappedAt = -1, highest = 0;
  // The loop ends at the first snap; 20 frames are a bound, so an offset that never snaps fails
  // the checks below instead of looping for ever.
  for (int frame = 1; frame <= 20 && snappedAt < 0; ++frame) {
    const float before = arc->meshOffsetVec.x;
    arc->Step(0.1f);
    const float now = arc->meshOffsetVec.x;
    if (passedAt < 0 && now > 1) passedAt = frame * 0.1f;
    // With a positive speed the offset grows, so a smaller value than before can only be the snap.
    if (now < before) snappedAt = frame * 0.1f;
    highest = std::max(highest, now);
    // A frame of no time neither hangs nor moves anything.
    arc->Step(0);
    EXPECT_EQ(arc->meshOffsetVec.x, now);
  }
  EXPECT_NEAR(passedAt, 0.6f, 1e-4);  // 1.0 at 0.5 s is not yet beyond 1
  // The tolerances allow one frame either way, 0.1 s in time and 0.2 in offset, because adding up
  // 0.1f may cross the delay one step early or late.
  EXPECT_NEAR(snappedAt, 1.1f, 0.101f);
  EXPECT_NEAR(highest, 2.0f, 0.21f);
  EXPECT_EQ(arc->meshOffsetVec.x, 0);
  EXPECT_EQ(arc->meshOffsetVec.y, 0);  // no y speed: no scrolling on y
  // The snap has to reach the material too, not just the component's own field.
  EXPECT_EQ(line->GetMaterial().GetTextureOffset("_MainTex").x, 0);
}

TEST_F(EffectComponentsTest, ArcsStandStillWhileTheGameIsFrozenAndClearWhenShownAgain) {
  engine::Object* object = Make("Arc");
  auto* line = object->AddComponent<engine::LineRenderer>();
  auto* arc = object->AddComponent<BeizerLine>();
  arc->_EndPos = {3, 0, 0};
  StepFrames(1);
  // No detail was set, so 50 is the component's default.
  EXPECT_EQ(line->PositionCount(), 50);
  E().GetTime().SetTimeScale(0);
  arc->_EndPos = {6, 0, 0};
  StepFrames(2);
  // The new end at x = 6 is not picked up while the time scale is 0: the line still shows the
  // points of the last running frame.
  EXPECT_TRUE(engine::Near(line->Positions().back(), {3, 0, 0}));
  object->SetActive(false);
  // Hiding the object already empties both the renderer and the stored points, so nothing of the
  // old arc is there when it is shown again.
  EXPECT_EQ(line->PositionCount(), 0);
  EXPECT_TRUE(arc->_linePosList.empty());
}

TEST_F(EffectComponentsTest, LightningArcsBetweenItsTransformsAndEnablingForgetsThem) {
  engine::Object* object = Make("Lightning");
  auto* line = object->AddComponent<engine::LineRenderer>();
  auto* lightning = object->AddComponent<UVChainLightning>();
  engine::Transform& from = Make("From")->GetTransform();
  engine::Transform& to = Make("To")->GetTransform();
  from.SetPosition({-2, 0, 0});
  to.SetPosition({2, 1, 4});
  lightning->start = &from;
  lightning->target = &to;
  lightning->yOffset_Start = 1;
  lightning->yOffset_End = 0.5f;
  lightning->mOffsetEndPos = {0, 0, 1};
  StepFrames(1);
  ASSERT_EQ(line->PositionCount(), UVChainLightning::kPoints);
  // Each end is its transform's position plus its offsets: y 0 + 1 at the start; y 1 + 0.5 and z 4
  // + 1 at the end.
  const Vector3 begin{-2, 1, 0}, end{2, 1.5f, 5};
  EXPECT_TRUE(engine::Near(line->Positions().back(), end));
  // The control point: above the middle at start y + end y + 10.
  const Vector3 control{0, begin.y + end.y + UVChainLightning::kArcHeight, 2.5f};
  // ArcPoints begins one step past the start, so of 100 points index 49 is t = 50 / 100. There the
  // control point weighs most, and a wrong arc height shows best.
  EXPECT_TRUE(engine::Near(line->Positions()[49], ArcPoints(begin, control, end, 100)[49]));

  object->SetActive(false);
  EXPECT_EQ(line->PositionCount(), 0);
  // Enabling empties both references, so whoever reuses the object must set start and target after
  // showing it, not before.
  object->SetActive(true);
  EXPECT_FALSE(lightning->start);
  EXPECT_FALSE(lightning->target);
  // Without transforms the fixed points are the ends.
  lightning->mStartPos = {0, 0, 0};
  lightning->mEndPos = {8, 0, 0};
  StepFrames(1);
  // The end offsets given earlier, 0.5 up and 1 along z, do not appear here: the line ends exactly
  // at mEndPos.
  EXPECT_TRUE(engine::Near(line->Positions().back(), {8, 0, 0}));
}

TEST_F(EffectComponentsTest, ABeamRunsFromItsTargetToItsParentUntilItEnds) {
  engine::Object* source = Make("Source");
  engine::Object* beam = E().CreateObject("Beam", &source->GetTransform());
  engine::Object* ray = E().CreateObject("Ray", &beam->GetTransform());
  auto* line = ray->AddComponent<engine::LineRenderer>();
  auto* particleLine = beam->AddComponent<ParticleLine>();
  ASSERT_EQ(particleLine->LineRenderers.size(), 1u);  // found below the object
  engine::Transform& target = Make("Target")->GetTransform();
  target.SetPosition({5, 1, 0});
  // StartLine is given the target alone; the other end, Attack, is the parent of the beam's
  // object, so the beam must hang below its source.
  particleLine->StartLine(&target);
  EXPECT_EQ(particleLine->Attack.Get(), &source->GetTransform());
  // The source moves after StartLine, which shows that the ends are read while the beam runs and
  // not fixed at the start.
  source->GetTransform().SetPosition({-1, 0, 2});
  StepFrames(1);
  ASSERT_EQ(line->PositionCount(), 2);
  EXPECT_TRUE(engine::Near(line->GetPosition(0), {5, 1, 0}));
  EXPECT_TRUE(engine::Near(line->GetPosition(1), {-1, 0, 2}));

  // Ending drops the target but leaves the line as last drawn, so the target's later move no
  // longer changes point 0.
  particleLine->EndLine();
  EXPECT_FALSE(particleLine->Target);
  target.SetPosition({9, 9, 9});
  StepFrames(1);
  EXPECT_TRUE(engine::Near(line->GetPosition(0), {5, 1, 0}));
}

TEST_F(EffectComponentsTest, TheTimeControllerSwitchesOnceAndForgetsWhatItChangedWhenDisabled) {
  engine::Object* effect = Make("Effect");
  engine::Object* spark = E().CreateObject("Spark", &effect->GetTransform());
  auto* particles = spark->AddComponent<engine::ParticleSystem>();
  auto* animator = spark->AddComponent<engine::Animator>();
  auto* controller = effect->AddComponent<ParticleTimeController>();

  // The controller sits on the parent and reaches the particle system and the animator on the
  // child.
  controller->SetParticleSpeedAndScaled(true, 0.5f);
  EXPECT_TRUE(particles->useUnscaledTime);
  EXPECT_EQ(particles->simulationSpeed, 0.5f);
  EXPECT_EQ(animator->UpdateMode(), engine::AnimatorUpdateMode::UnscaledTime);
  EXPECT_EQ(animator->Speed(), 0.5f);
  particles->simulationSpeed = 3;  // a change of its own, to see whether the second call writes
  controller->SetParticleSpeedAndScaled(true, 0.5f);
  // The same pair of values as last time is skipped, so the 3 written in between survives.
  EXPECT_EQ(particles->simulationSpeed, 3);

  // Back in its pool: reset, and remembered as reset, so the next use
  // switches again.
  effect->SetActive(false);
  // Disabling writes the defaults, scaled time and speed 1, even over the 3 that the controller
  // did not set.
  EXPECT_FALSE(particles->useUnscaledTime);
  EXPECT_EQ(particles->simulationSpeed, 1);
  EXPECT_EQ(animator->UpdateMode(), engine::AnimatorUpdateMode::Normal);
  EXPECT_FALSE(controller->p_UseUnscaledTime);
  effect->SetActive(true);
  // These are the same arguments as before the disable. Had the controller reset the effect but
  // not its memory of the last call, it would skip this one as a repeat and the effect would run
  // in scaled time.
  controller->SetParticleSpeedAndScaled(true, 0.5f);
  EXPECT_TRUE(particles->useUnscaledTime);
  EXPECT_EQ(particles->simulationSpeed, 0.5f);
}

TEST_F(EffectComponentsTest, AWarningReplaysItsActionEachTimeItIsShown) {
  engine::Object* warning = Make("Warning");
  // The object is hidden first, so the action has its fields before it is shown for the first
  // time; showing is what starts it.
  warning->SetActive(false);
  auto* action = static_cast<Tarnwell::WarnningEffectAC*>(warning->AddComponent(
      "WarnningEffectAC",
      {{"mEffectActionsType", 1}, {"mFromV3", {0, 0, 0}}, {"mToV3", {4, 4, 4}}, {"mActionTime", 3}}));
  ASSERT_NE(action, nullptr);
  warning->SetActive(true);
  EXPECT_EQ(action->mActionTime, 1);  // showing always plays one second
  // Eleven frames are 1.1 s, one frame more than the one-second action needs to reach its end
  // value.
  StepFrames(11);
  EXPECT_TRUE(engine::Near(warning->GetTransform().LocalScale(), {4, 4, 4}));
  // Shown again half-way through a showing: it starts over, and one tween
  // alone drives the scale.
  warning->SetActive(false);
  warning->SetActive(true);
  StepFrames(6);
  warning->SetActive(false);
  warning->SetActive(true);
  StepFrames(1);
  // One frame into a new showing the scale is still below 1 of 4. A tween that had carried on
  // would be 0.7 s into its second and far above that.
  EXPECT_LT(warning->GetTransform().LocalScale().x, 1.0f);
  // A tween left over from an earlier showing would make this more than one, and both would write
  // the same scale.
  EXPECT_EQ(tween::Manager::Default().ActiveCount(), 1u);
}

TEST_F(EffectComponentsTest, AWarningScrollsTheTextureOfItsMeshes) {
  engine::Object* warning = Make("Warning");
  warning->SetActive(false);
  engine::Object* ground = E().CreateObject("Ground", &warning->GetTransform());
  auto* mesh = ground->AddComponent<engine::MeshRenderer>();
  mesh->GetMaterial();
  auto* action = warning->AddComponent<Tarnwell::WarnningEffectAC>();
  // This type tweens between the two-component values mFromV2 and mToV2, where the test above used
  // the three-component ones.
  action->mEffectActionsType = Tarnwell::EffectActionsType::ETextureOffsetTo;
  action->mFromV2 = {0, 0};
  action->mToV2 = {0, 2};
  warning->SetActive(true);
  StepFrames(5);
  // Five frames are half of the one second a showing lasts, so y stands half-way between 0 and 2.
  // The mesh is on a child, so the action looks below its own object.
  EXPECT_NEAR(mesh->GetMaterial().GetTextureOffset("_MainTex").y, 1.0f, 1e-4f);
}

TEST_F(EffectComponentsTest, ParticleSwitchShowsTheEntriesOfItsKeyOnly) {
  engine::Object* root = Make("Switch");
  engine::Object* fire = E().CreateObject("Fire", &root->GetTransform());
  engine::Object* ice = E().CreateObject("Ice", &root->GetTransform());
  auto* switcher = root->AddComponent<ParticleSwitch>();
  // A key may occur more than once, and an entry without an object must be passed over when the
  // others are switched.
  switcher->ParticleSwitchDatas = {{1, fire}, {2, ice}, {1, nullptr}};
  switcher->SwitchTarget(2);
  EXPECT_FALSE(fire->ActiveSelf());
  EXPECT_TRUE(ice->ActiveSelf());
  // A key that no entry has hides everything that was showing.
  switcher->SwitchTarget(7);
  EXPECT_FALSE(ice->ActiveSelf());
}

// Gives the guide a skinned mesh on a child object, and keeps that mesh's material so the tests
// can read what the guide writes to it. The guideObject initializer runs before the constructor
// body, and after the base class has set the engine up.
class ParticleGuideTest : public EffectComponentsTest {
 protected:
  ParticleGuideTest() {
    engine::Object* body = E().CreateObject("Body", &guideObject->GetTransform());
    auto* skin = body->AddComponent<engine::SkinnedMeshRenderer>();
    skin->GetMaterial();
    material = skin->Materials().front();
    guide = guideObject->AddComponent<ParticleGuide>();
    StepFrames(1);  // it collects the materials when it starts
  }
  engine::Object* guideObject = Make("Guide");
  ParticleGuide* guide = nullptr;
  std::shared_ptr<engine::Material> material;
};

TEST_F(ParticleGuideTest, IceTurnsRedAndGreenThenWhiteAndIsUndoneWhenDisabled) {
  guide->Play();
  EXPECT_TRUE(material->IsKeywordEnabled("_ENABLEDICE_ON"));
  EXPECT_EQ(material->GetFloat("_EnabledIce"), 1);
  // After 1.5 s the ice is red and the mask green; by 2.1 s the ice has turned white.
  StepFrames(15);
  EXPECT_EQ(material->GetColor("_IceColor"), (engine::Color{1, 0, 0, 1}));
  EXPECT_EQ(material->GetColor("_MaskColor"), (engine::Color{0, 0.85f, 0, 1}));
  StepFrames(6);
  EXPECT_EQ(material->GetColor("_IceColor"), engine::Color::White());
  // The second run is cut off after 0.3 s. The 20 frames that follow the disable are long enough
  // for anything still scheduled to write again, and the reset values must hold through them.
  guide->Play();
  StepFrames(3);
  guideObject->SetActive(false);
  StepFrames(20);
  EXPECT_FALSE(material->IsKeywordEnabled("_ENABLEDICE_ON"));
  EXPECT_EQ(material->GetFloat("_EnabledIce"), 0);
  EXPECT_EQ(material->GetColor("_IceColor"), engine::Color::Clear());
  EXPECT_EQ(material->GetColor("_MaskColor"), engine::Color::Clear());
}

TEST_F(ParticleGuideTest, ADissolveCutShortLeavesTheClipOpen) {
  // 10 is the open value: Play1 moves the clip from here towards -10, and disabling has to bring
  // it back.
  material->SetFloat("_Clip", 10);
  guide->Play1();
  StepFrames(10);
  // One second in, the clip is strictly between its two ends, so the tween is really running when
  // it is cut.
  const float halfWay = material->GetFloat("_Clip");
  EXPECT_LT(halfWay, 10);
  EXPECT_GT(halfWay, -10);
  guideObject->SetActive(false);
  StepFrames(15);  // the clip tween would have reached -10 by now
  EXPECT_EQ(material->GetFloat("_Clip"), 10);
  EXPECT_EQ(material->GetColor("_ShadowColor"), (engine::Color{0, 0, 0, 0.79f}));
}

}  // namespace
