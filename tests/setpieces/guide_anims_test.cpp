// The guided animations: when each object's step starts, what the camera
// moves leave behind, and the pop-in's delays.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/camera.h"
#include "setpieces/guide_anims.h"
#include "setpieces/setpieces_fixture.h"
#include "support/log_recorder.h"

namespace {

using engine::Vector3;

class GuideAnimsTest : public setpiecestest::SetpiecesTest {
 protected:
  // Steps frame by frame until `seconds`, noting for each watched object the
  // first time its local scale differs from `rest`.
  std::vector<double> StartTimes(const std::vector<engine::Object*>& watched, Vector3 rest, double seconds) {
    std::vector<double> started(watched.size(), -1);
    while (Now() < seconds) {
      E().Step();
      for (std::size_t i = 0; i < watched.size(); ++i) {
        if (watched[i] && started[i] < 0 && !engine::Near(watched[i]->GetTransform().LocalScale(), rest, 1e-6f)) {
          started[i] = Now();
        }
      }
    }
    return started;
  }
  engine::Object* Animated(const std::string& name) {
    engine::Object* o = E().CreateObject(name);
    auto* animator = o->AddComponent<engine::Animator>();
    animator->ApplyFields(nlohmann::json::parse(R"({"layers": [{"name": "Base", "default": "Idle", "states": [
      {"name": "Idle"}, {"name": "Walk"}, {"name": "Dead"}, {"name": "Attack"}]}]})"));
    return o;
  }
};

TEST_F(GuideAnimsTest, BoardingStartsEachUnitAFifthOfASecondAfterTheLastAndAGapStillCounts) {
  auto* guide = E().CreateObject("Guide")->AddComponent<GuideBattleAnim>();
  guide->BoardingAniData._delayTime = 0.5f;
  guide->BoardingAniData._duration = 0.3f;
  guide->BoardingAniData._offsetPos = {0, 1, 0};
  guide->BoardingAniData._offsetScale = {0.5f, 0.5f, 0.5f};
  engine::Object* first = E().CreateObject("U1");
  engine::Object* gone = E().CreateObject("U2");
  engine::Object* third = E().CreateObject("U3");
  guide->AddUnitShowGo(first);
  guide->AddUnitShowGo(gone);
  guide->AddUnitShowGo(third);
  gone->Destroy();
  E().Step();
  guide->PlayUnitBoarding();
  const double playedAt = Now();
  const auto started = StartTimes({first, nullptr, third}, Vector3::One(), playedAt + 1.6);
  EXPECT_NEAR(started[0] - playedAt, 0.7, 1.0 / 60 + 1e-6);
  EXPECT_NEAR(started[2] - playedAt, 1.1, 1.0 / 60 + 1e-6);
  EXPECT_TRUE(engine::Near(third->GetTransform().LocalPosition(), {0, 1, 0}, 1e-4f));
  EXPECT_TRUE(engine::Near(third->GetTransform().LocalScale(), {0.5f, 0.5f, 0.5f}, 1e-4f));
}

TEST_F(GuideAnimsTest, TheRippleKillsThenAttacksOnItsBeatsAndSkipsObjectsWithoutAnimators) {
  engine::Object* row = E().CreateObject("Row");
  engine::Object* walker = Animated("Walker");
  walker->GetTransform().SetParent(&row->GetTransform());
  E().CreateObject("Plain", &row->GetTransform());  // no animator
  auto* spring = row->AddComponent<GuideBattleSpring>();
  std::vector<engine::Object*> dying = {Animated("D1"), Animated("D2")};
  std::vector<engine::Object*> attacking = {Animated("A1"), E().CreateObject("A2"), Animated("A3")};
  for (auto* o : dying) spring->unit_spring.emplace_back(o);
  for (auto* o : attacking) spring->unit_run.emplace_back(o);
  E().Step();
  EXPECT_EQ(walker->GetComponent<engine::Animator>()->CurrentState().name, "Walk");
  spring->PlayDeadAnim();
  const double t0 = Now();
  std::vector<std::pair<std::string, double>> changes;
  std::vector<engine::Object*> all = {dying[0], dying[1], attacking[0], attacking[2]};
  std::vector<std::string> last(all.size(), "Idle");
  while (Now() < t0 + 1.6) {
    E().Step();
    for (std::size_t i = 0; i < all.size(); ++i) {
      const std::string state = all[i]->GetComponent<engine::Animator>()->CurrentState().name;
      if (state != last[i]) changes.emplace_back(all[i]->Name() + ":" + state, Now() - t0);
      last[i] = state;
    }
  }
  ASSERT_EQ(changes.size(), 4u);
  const std::pair<const char*, double> expected[] = {{"D1:Dead", 0.2},
                                                     {"D2:Dead", 0.4},
                                                     {"A1:Attack", 0.9},
                                                     {"A3:Attack", 1.5}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(changes[i].first, expected[i].first);
    EXPECT_NEAR(changes[i].second, expected[i].second, 1.0 / 60 + 1e-6) << expected[i].first;
  }
}

class GuideCameraTest : public GuideAnimsTest {
 protected:
  GuideCameraTest() {
    rig_ = E().CreateObject("Rig");
    rig_->GetTransform().SetEulerAngles({0, 30, 0});
    camera_ = E().CreateObject("Cam", &rig_->GetTransform())->AddComponent<engine::Camera>();
    camera_->fieldOfView = 40;
    anim_ = rig_->AddComponent<GuideCameraAnim>();
    anim_->Cameras = {camera_};
    E().Step();
  }
  engine::Object* rig_ = nullptr;
  engine::Camera* camera_ = nullptr;
  GuideCameraAnim* anim_ = nullptr;
};

TEST_F(GuideCameraTest, AZoomAndLookComesBackToTheSavedView) {
  EXPECT_FLOAT_EQ(anim_->m_DefaultFov, 40);
  const engine::Quaternion before = rig_->GetTransform().Rotation();
  anim_->PlayAnimation_1({10, 0, 0});
  EXPECT_FLOAT_EQ(camera_->fieldOfView, 27);
  EXPECT_TRUE(engine::Near(rig_->GetTransform().Forward(), {1, 0, 0}, 1e-4f));
  StepUntil(Now() + 0.35);
  EXPECT_FLOAT_EQ(camera_->fieldOfView, 25);
  anim_->PlayAnimation_2();
  StepUntil(Now() + 2.6);
  EXPECT_FLOAT_EQ(camera_->fieldOfView, 40);
  EXPECT_TRUE(engine::Near(rig_->GetTransform().Rotation(), before));
}

TEST_F(GuideCameraTest, WithoutAnEarlierMoveTheRigTurnsToTheIdentity) {
  anim_->PlayAnimation_2();
  StepUntil(Now() + 2.6);
  EXPECT_TRUE(engine::Near(rig_->GetTransform().Rotation(), engine::Quaternion::Identity()));
}

TEST_F(GuideCameraTest, TheDelayedMoveLooksThenReturnsAndANewTurnEndsTheOld) {
  const engine::Quaternion before = rig_->GetTransform().Rotation();
  anim_->PlayAnimation_3({0, 0, -10});
  StepUntil(Now() + 0.6);
  EXPECT_FLOAT_EQ(camera_->fieldOfView, 40);  // still waiting
  StepUntil(Now() + 0.3);                     // 0.9 s: the look-at (0.65 to 0.85 s) is done
  EXPECT_TRUE(engine::Near(rig_->GetTransform().Forward(), {0, 0, -1}, 0.02f));  // the way back eases in slowly
  StepUntil(Now() + 0.6);
  EXPECT_FLOAT_EQ(camera_->fieldOfView, 40);
  EXPECT_TRUE(engine::Near(rig_->GetTransform().Rotation(), before));
  EXPECT_EQ(tween::Manager::Default().ActiveCount(), 0u);
}

TEST_F(GuideAnimsTest, PopInWaitsForEachObjectsDelayAndABadDelayTextIsZero) {
  engine::Object* holder = E().CreateObject("Show");
  auto* show = holder->AddComponent<ShowAni>();
  show->_offsetPosAni = {0.5f, 0.2f, {}, {0, -3, 0}};
  show->_scaleAni = {0.6f, 0, {}, {0.2f, 0.2f, 0.2f}};
  show->ApplyFields(nlohmann::json::object());
  EXPECT_FLOAT_EQ(show->GetAniTime(), 0.7f);
  engine::Object* a = E().CreateObject("A");
  engine::Object* b = E().CreateObject("B");
  a->GetTransform().SetLocalPosition({4, 4, 4});
  testsupport::LogRecorder log;
  show->AddShowGO({{a, "0.3"}, {nullptr, "1"}, {b, "soon"}});
  EXPECT_EQ(show->_showData.size(), 3u);
  EXPECT_EQ(show->_showData[2]._delayOffset, 0);
  EXPECT_TRUE(log.Contains("\"soon\""));
  show->PlayShow();
  const double t0 = Now();
  EXPECT_EQ(a->GetTransform().LocalScale(), Vector3::Zero());
  const auto started = StartTimes({a, b}, Vector3::Zero(), t0 + 0.25);
  EXPECT_LT(started[0], 0);                                          // a waits 0.3 s for its scale
  EXPECT_LT(started[1] - t0, 0.02);                                  // b scales at once
  EXPECT_EQ(a->GetTransform().LocalPosition(), (Vector3{4, 4, 4}));  // position starts at 0.5 s
  StepUntil(t0 + 1.5);
  EXPECT_TRUE(engine::Near(a->GetTransform().LocalPosition(), Vector3::Zero(), 1e-4f));
  EXPECT_TRUE(engine::Near(a->GetTransform().LocalScale(), Vector3::One(), 1e-4f));
}

TEST(ShowAniDelay, TextsParseAsNumbersOrNothing) {
  EXPECT_EQ(ParseDelay("0.25"), 0.25f);
  EXPECT_EQ(ParseDelay(" 2 "), 2.0f);
  EXPECT_EQ(ParseDelay("-1"), -1.0f);
  EXPECT_FALSE(ParseDelay(""));
  EXPECT_FALSE(ParseDelay("1.5s"));
  EXPECT_FALSE(ParseDelay("nan"));
}

}  // namespace
