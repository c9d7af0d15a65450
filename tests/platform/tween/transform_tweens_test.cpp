/*
 * Checks the tweens that write into transforms and materials while a real engine frame loop drives
 * them. The fixture hooks its own manager into the engine at 0.1 s a frame, so StepFrames(5) moves
 * an undelayed one-second tween to its middle, where linear easing gives values that are easy to
 * work out. Several tests destroy the target object while a tween still refers to it, and there
 * the order of the frame steps matters.
 */
#include "tween/transform_tweens.h"

#include "engine/renderer.h"
#include "tween/material_tweens.h"

#include <gtest/gtest.h>

#include "platform/engine/engine_fixture.h"

namespace tween {
namespace {

using engine::Vector3;

// An engine whose frame loop drives a manager of the test's own, 0.1 s per frame.
class TransformTweenTest : public enginetest::EngineTest {
 protected:
  TransformTweenTest() {
    E().GetVirtualClock()->SetFrameSeconds(0.1);
    hook_ = DriveWithEngine(E(), manager);
    object = E().CreateObject("Mover");
  }
  // The hook drives the manager, so it is removed here, before the members are destroyed.
  ~TransformTweenTest() override { E().RemoveFrameHook(hook_); }
  engine::Transform& T() { return object->GetTransform(); }

  Manager manager;
  engine::Object* object = nullptr;

 private:
  engine::HookId hook_ = 0;
};

TEST_F(TransformTweenTest, MoveToWorldPositionUnderAnOffsetParent) {
  engine::Object* parent = E().CreateObject("Parent");
  parent->GetTransform().SetPosition({10, 0, 0});
  T().SetParent(&parent->GetTransform(), false);
  // The parent's offset puts the object at world (10, 0, 0), so halfway to (20, 4, 0) is (15, 2,
  // 0). At the end the local position is the target less the parent's 10 in x.
  MoveTo(T(), {20, 4, 0}, 1.0f, Space::World, manager).SetEase(Ease::Linear);
  StepFrames(5);
  EXPECT_TRUE(engine::Near(T().Position(), {15, 2, 0}));
  StepFrames(5);
  EXPECT_TRUE(engine::Near(T().Position(), {20, 4, 0}));
  EXPECT_TRUE(engine::Near(T().LocalPosition(), {10, 4, 0}));
}

TEST_F(TransformTweenTest, MoveAxisToLeavesTheOtherCoordinatesToOthers) {
  T().SetLocalPosition({0, 1, 2});
  MoveAxisTo(T(), Axis::X, 4.0f, 1.0f, Space::Local, manager).SetEase(Ease::Linear);
  StepFrames(5);
  // Writes back the tween's own x. A tween that wrote the whole vector would return y to 1 on the
  // next frame.
  T().SetLocalPosition({T().LocalPosition().x, 7, 2});  // someone else moves y meanwhile
  StepFrames(5);
  EXPECT_TRUE(engine::Near(T().LocalPosition(), {4, 7, 2}));
}

TEST_F(TransformTweenTest, ScaleAndRotationReachTheirEnds) {
  ScaleTo(T(), {2, 2, 2}, 0.5f, manager);
  RotateTo(T(), engine::Quaternion::Euler({0, 90, 0}), 0.5f, Space::Local, manager);
  StepFrames(5);
  EXPECT_TRUE(engine::Near(T().LocalScale(), {2, 2, 2}));
  EXPECT_TRUE(engine::Near(T().LocalRotation(), engine::Quaternion::Euler({0, 90, 0})));
}

TEST_F(TransformTweenTest, RotateEulerToTurnsThroughTheAnglesBetween) {
  // At 180 degrees both ways round are equally long, so a blend of two rotations would have no
  // clear direction. Going through the angles gives 90 at the middle.
  RotateEulerTo(T(), {0, 180, 0}, 1.0f, Space::Local, manager).SetEase(Ease::Linear);
  StepFrames(5);
  EXPECT_NEAR(T().LocalEulerAngles().y, 90, 1e-3);
}

TEST_F(TransformTweenTest, KillByTheTransformStopsItsTweensOnly) {
  engine::Object* other = E().CreateObject("Other");
  Tweener mine = MoveTo(T(), {10, 0, 0}, 1.0f, Space::World, manager);
  Tweener theirs = MoveTo(other->GetTransform(), {10, 0, 0}, 1.0f, Space::World, manager);
  StepFrames(1);
  EXPECT_EQ(manager.Kill(TargetOf(T())), 1);
  EXPECT_FALSE(mine.IsActive());
  EXPECT_TRUE(theirs.IsActive());
}

TEST_F(TransformTweenTest, ADestroyedObjectStopsItsTweenWithoutCompleting) {
  bool completed = false, killed = false;
  MoveTo(T(), {10, 0, 0}, 1.0f, Space::World, manager).OnComplete([&] { completed = true; }).OnKill([&] {
    killed = true;
  });
  StepFrames(2);
  object->Destroy();
  // Two seconds, more than the 0.8 s the tween had left, so it would have completed here if it
  // were still running.
  StepFrames(20);
  EXPECT_FALSE(completed);
  EXPECT_TRUE(killed);
  EXPECT_EQ(manager.ActiveCount(), 0u);
}

TEST_F(TransformTweenTest, CompletingATweenOfADestroyedObjectTouchesNothing) {
  Tweener t = MoveTo(T(), {10, 0, 0}, 1.0f, Space::World, manager).SetDelay(5);
  object->Destroy();
  StepFrames(1);  // destruction happens at the end of this frame, before the tween notices
  // Completing a tween normally writes its end value, even during its delay, but here the
  // transform it would write to is gone.
  t.Kill(true);
  EXPECT_FALSE(t.IsActive());
}

TEST_F(TransformTweenTest, TheEngineTimeScaleHoldsScaledTweensOnly) {
  engine::Object* other = E().CreateObject("Other");
  MoveTo(T(), {10, 0, 0}, 1.0f, Space::World, manager).SetEase(Ease::Linear);
  MoveTo(other->GetTransform(), {10, 0, 0}, 1.0f, Space::World, manager)
      .SetEase(Ease::Linear)
      .SetUpdate(UpdateType::Unscaled);
  // Scaled tweens now get 0 s a frame and the unscaled one still gets 0.1 s, so five frames take
  // it to x = 5.
  E().GetTime().SetTimeScale(0);
  StepFrames(5);
  EXPECT_TRUE(engine::Near(T().Position(), {0, 0, 0}));
  EXPECT_TRUE(engine::Near(other->GetTransform().Position(), {5, 0, 0}));
}

TEST_F(TransformTweenTest, FromToTweensJumpToTheirStartWhenTheyBegin) {
  T().SetLocalScale({5, 5, 5});
  T().SetLocalPosition({9, 9, 9});
  ScaleFromTo(T(), {0, 0, 0}, {2, 2, 2}, 1.0f, manager).SetEase(Ease::Linear).SetDelay(0.2f);
  MoveFromTo(T(), {0, 0, 0}, {4, 0, 0}, 1.0f, Space::Local, manager).SetEase(Ease::Linear).SetDelay(0.2f);
  StepFrames(1);  // still in its delay: the value is left alone
  EXPECT_TRUE(engine::Near(T().LocalScale(), {5, 5, 5}));
  // Seven frames are 0.7 s; less the 0.2 s delay, both tweens are at their middle: scale 1 and x =
  // 2.
  StepFrames(6);
  EXPECT_TRUE(engine::Near(T().LocalScale(), {1, 1, 1}));
  EXPECT_TRUE(engine::Near(T().LocalPosition(), {2, 0, 0}));
}

TEST_F(TransformTweenTest, MaterialTweensRunFromTheCurrentValueAndStopWithTheirRenderer) {
  auto* renderer = object->AddComponent<engine::MeshRenderer>();
  renderer->GetMaterial();  // made on first use
  std::shared_ptr<engine::Material> material = renderer->Materials().front();
  material->SetFloat("_Clip", 10);
  ColorTo(material, "_IceColor", {1, 0, 0, 1}, 1.0f, manager).SetEase(Ease::Linear);
  FloatTo(material, "_Clip", -10, 1.0f, manager).SetEase(Ease::Linear);
  StepFrames(5);
  EXPECT_NEAR(material->GetFloat("_Clip"), 0, 1e-4);
  // An absent colour starts from black; alpha runs from 1 to 1.
  const engine::Color half = material->GetColor("_IceColor");
  EXPECT_NEAR(half.r, 0.5f, 1e-4);
  EXPECT_NEAR(half.a, 1.0f, 1e-4);
  // Kills by kind as well as by target: of the two tweens on this material only the colour one
  // goes, which the count of 1 shows.
  EXPECT_EQ(manager.KillKind(TargetOf(*material), Kind(MaterialTweenKind::Color)), 1);

  std::weak_ptr<engine::Material> weak = material;
  // Gives up the test's own reference, so that the weak pointer expires once the renderer and the
  // remaining tween let go too.
  material.reset();
  object->Destroy();
  StepFrames(2);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(manager.ActiveCount(), 0u);
}

}  // namespace
}  // namespace tween
