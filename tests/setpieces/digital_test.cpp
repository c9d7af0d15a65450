// Digital bullets and cubes: their fixed-step motion, the contacts and limit
// reports they pass on, and the manager's tweened moves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics.h"
#include "engine/renderer.h"
#include "setpieces/digital.h"
#include "setpieces/setpieces_fixture.h"

namespace {

using engine::Vector3;

class DigitalTest : public setpiecestest::SetpiecesTest {
 protected:
  // Runs frames until `steps` more fixed steps of 0.033 s have run.
  void FixedSteps(int steps) {
    const double step = E().GetTime().FixedDeltaTime();
    const double until = E().GetTime().FixedTime() + steps * step - step / 2;
    while (E().GetTime().FixedTime() < until) E().Step();
  }
  DigitalBullet* Bullet(const std::string& name, Vector3 at) {
    engine::Object* o = E().CreateObject(name);
    o->GetTransform().SetPosition(at);
    o->AddComponent<engine::SphereCollider>()->isTrigger = true;
    auto* bullet = o->AddComponent<DigitalBullet>();
    bullet->enterFuc = [this](const std::string& self, const std::string& other, const std::string& tag) {
      calls_.push_back(self + "|" + other + "|" + tag);
    };
    return bullet;
  }
  engine::Object* Block(const std::string& name, const std::string& tag, Vector3 at) {
    engine::Object* o = E().CreateObject(name);
    o->SetTag(tag);
    o->GetTransform().SetPosition(at);
    o->AddComponent<engine::BoxCollider>();
    return o;
  }
  std::vector<std::string> calls_;
};

TEST_F(DigitalTest, ABulletFliesAlongItsOwnAxes) {
  DigitalBullet* bullet = Bullet("B", {0, 0, 0});
  bullet->GetTransform().SetEulerAngles({0, 90, 0});  // own forward is world +x
  FixedSteps(10);
  EXPECT_TRUE(engine::Near(bullet->GetTransform().Position(), {3.3f, 0, 0}, 1e-3f));
  bullet->dir = {1, 0, 0};  // own right is world -z
  FixedSteps(10);
  EXPECT_TRUE(engine::Near(bullet->GetTransform().Position(), {3.3f, 0, -3.3f}, 1e-3f));
  bullet->stopIndex = true;
  FixedSteps(5);
  EXPECT_TRUE(engine::Near(bullet->GetTransform().Position(), {3.3f, 0, -3.3f}, 1e-3f));
}

TEST_F(DigitalTest, OnlyTheTwoNamedTagsAreReported) {
  Block("Plain", "Untagged", {0, 0, 1});
  Block("Wall", "Respawn", {0, 0, 2});
  Block("Cube7", "DigitalCube", {0, 0, 3});
  Block("Edge", "DigitalDestroy", {0, 0, 4});
  Bullet("Shot", {0, 0, 0});
  FixedSteps(16);  // 5.28 units: through all four
  EXPECT_EQ(calls_, (std::vector<std::string>{"Shot|Cube7|DigitalCube", "Shot|Edge|DigitalDestroy"}));
}

TEST_F(DigitalTest, ACubeDriftsToTheLimitAndThenReportsEveryFixedStep) {
  engine::Object* parent = E().CreateObject("Lane");
  engine::Object* o = E().CreateObject("Cube1", &parent->GetTransform());
  auto* cube = o->AddComponent<DigitalCube>();
  int reports = 0;
  int firstReportStep = 0;
  int step = 0;
  cube->enterFuc = [&](const std::string& self, const std::string& tag) {
    EXPECT_EQ(self, "Cube1");
    EXPECT_EQ(tag, "DigitalDestroy");
    if (reports++ == 0) firstReportStep = step;
  };
  for (step = 1; step <= 53; ++step) FixedSteps(1);
  EXPECT_NEAR(o->GetTransform().LocalPosition().x, -17.49f, 1e-3f);  // 53 × 0.33: not yet past
  for (; step <= 54; ++step) FixedSteps(1);
  EXPECT_NEAR(o->GetTransform().LocalPosition().x, -17.82f, 1e-3f);
  EXPECT_EQ(reports, 0);
  for (; step <= 58; ++step) FixedSteps(1);
  EXPECT_EQ(firstReportStep, 55);
  EXPECT_EQ(reports, 4);
  EXPECT_NEAR(o->GetTransform().LocalPosition().x, -17.82f, 1e-3f);  // reporting, it stays
  cube->stopIndex = true;
  FixedSteps(3);
  EXPECT_EQ(reports, 4);
}

TEST_F(DigitalTest, ACubeWithoutItsRendererAnswersZeroTransparency) {
  auto* cube = E().CreateObject("Bare")->AddComponent<DigitalCube>();
  EXPECT_EQ(cube->GetTransparency(), 0);
  cube->SetTransparency(0.5f);
  cube->SetParticle(3);
  auto* renderer = E().CreateObject("Glow")->AddComponent<engine::ParticleSystemRenderer>();
  cube->Par = renderer;
  cube->SetTransparency(0.25f);
  cube->SetParticle(3);
  EXPECT_FLOAT_EQ(cube->GetTransparency(), 0.25f);
  EXPECT_EQ(renderer->SortingOrder(), 3);
}

class DigitalMgrTest : public DigitalTest {
 protected:
  DigitalMgrTest() {
    mgr_ = E().CreateObject("Digital")->AddComponent<DigitalMgr>();
    mgr_->bulletDestroyFuc = [this](const std::string& name) { done_.push_back("bullet " + name); };
    mgr_->cubeDestroyFuc = [this](const std::string& name) { done_.push_back("cube " + name); };
  }
  engine::Transform& Still(const std::string& name, Vector3 at) {
    engine::Object* o = E().CreateObject(name);
    o->GetTransform().SetPosition(at);
    return o->GetTransform();
  }
  DigitalMgr* mgr_ = nullptr;
  std::vector<std::string> done_;
};

TEST_F(DigitalMgrTest, ABulletMoveGoesSeventeenAlongXInTwoSecondsThenReports) {
  engine::Transform& bullet = Still("B1", {1, 2, 3});
  engine::Transform& bouncing = Still("B2", {0, 0, 0});
  mgr_->BulletDoMove(bullet);
  mgr_->BulletDoMove(bouncing, 17, 2, 1);
  StepUntil(Now() + 1.0);
  EXPECT_NEAR(bullet.Position().x, 9.5f, 0.2f);  // linear
  StepUntil(Now() + 1.05);
  EXPECT_TRUE(engine::Near(bullet.Position(), {18, 2, 3}, 1e-3f));
  EXPECT_EQ(done_, (std::vector<std::string>{"bullet B1"}));
}

TEST_F(DigitalMgrTest, ANewMoveReplacesTheOldAndADestroyedBulletReportsNothing) {
  engine::Transform& bullet = Still("B1", {0, 0, 0});
  mgr_->BulletDoMove(bullet, 10, 1);
  StepUntil(Now() + 0.5);
  mgr_->BulletDoMove(bullet, -4, 1);  // from where it is now
  const float from = bullet.Position().x;
  StepUntil(Now() + 1.1);
  EXPECT_NEAR(bullet.Position().x, from - 4, 1e-3f);
  EXPECT_EQ(done_, (std::vector<std::string>{"bullet B1"}));  // once: the first move was killed

  engine::Transform& doomed = Still("B2", {0, 0, 0});
  mgr_->BulletDoMove(doomed, 10, 0.5f);
  StepFrames(2);
  doomed.GetObject().Destroy();
  StepUntil(Now() + 1);
  EXPECT_EQ(done_.size(), 1u);
}

TEST_F(DigitalMgrTest, ACubeIsResetAndMovedAlongItsLocalX) {
  engine::Object* lane = E().CreateObject("Lane");
  lane->GetTransform().SetPosition({100, 0, 0});
  engine::Object* o = E().CreateObject("C1", &lane->GetTransform());
  o->GetTransform().SetLocalPosition({1, 2, 3});
  mgr_->CubeReset(o->GetTransform(), 2, 5);
  EXPECT_EQ(o->GetTransform().LocalScale(), (Vector3{2, 2, 2}));
  EXPECT_EQ(o->GetTransform().LocalPosition(), (Vector3{1, 2, 5}));
  mgr_->CubeDoMoveX(o->GetTransform(), -9, 0.5f);
  StepUntil(Now() + 0.6);
  EXPECT_TRUE(engine::Near(o->GetTransform().LocalPosition(), {-9, 2, 5}, 1e-3f));
  EXPECT_EQ(done_, (std::vector<std::string>{"cube C1"}));
}

}  // namespace
