// Colliders, trigger contacts, ray casts, the pointer feed and the pointer
// event trigger of the engine stand-in.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/event_trigger.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "platform/engine/engine_fixture.h"

namespace {

using engine::BoxCollider;
using engine::Collider;
using engine::SphereCollider;
using engine::Vector3;

// Writes every contact it hears of as "enter:Other" / "exit:Other".
class ContactLog final : public engine::Component {
 public:
  // Has to be set before the first contact, as the handlers use it without a check.
  std::vector<std::string>* lines = nullptr;
  bool destroyOnEnter = false;
  void OnTriggerEnter(Collider& other) override {
    lines->push_back(GetObject().Name() + " enter:" + other.GetObject().Name());
    // Asks for destruction from inside the contact callback, while the other side may still be
    // waiting for its own.
    if (destroyOnEnter) GetObject().Destroy();
  }
  void OnTriggerExit(Collider& other) override {
    lines->push_back(GetObject().Name() + " exit:" + other.GetObject().Name());
  }
};

class PhysicsTest : public enginetest::EngineTest {
 protected:
  // Each sphere carries its own log, so a contact between two of them shows up as one line per
  // side.
  engine::Object* Sphere(const std::string& name, Vector3 at, bool trigger) {
    engine::Object* o = E().CreateObject(name);
    o->GetTransform().SetPosition(at);
    o->AddComponent<SphereCollider>()->isTrigger = trigger;
    o->AddComponent<ContactLog>()->lines = &lines_;
    return o;
  }
  // Frames of 1/60 s: every second frame holds a fixed step of 0.033 s.
  void UntilFixedSteps(int steps) {
    // The target counts from the present fixed time, so it doesn't matter how far the current
    // frame is from its next step. The small margin keeps float rounding from costing an extra
    // step.
    const float until = E().GetTime().FixedTime() + steps * E().GetTime().FixedDeltaTime() - 1e-4f;
    while (E().GetTime().FixedTime() < until) E().Step();
  }
  std::vector<std::string> lines_;
};

TEST_F(PhysicsTest, TriggerContactsBeginAndEndOnceEachOnBothSides) {
  engine::Object* bullet = Sphere("Bullet", {-3, 0, 0}, true);
  Sphere("Cube", {0, 0, 0}, false);
  Sphere("Far", {0, 10, 0}, false);
  UntilFixedSteps(1);
  EXPECT_TRUE(lines_.empty());
  bullet->GetTransform().SetPosition({-0.9f, 0, 0});  // radii 0.5 + 0.5 reach 1
  // The contact lasts through several steps, yet each side hears of its beginning once.
  UntilFixedSteps(3);
  EXPECT_EQ(lines_, (std::vector<std::string>{"Bullet enter:Cube", "Cube enter:Bullet"}));
  bullet->GetTransform().SetPosition({5, 0, 0});
  UntilFixedSteps(1);
  EXPECT_EQ(lines_.size(), 4u);
  EXPECT_EQ(lines_[2], "Bullet exit:Cube");
  EXPECT_EQ(lines_[3], "Cube exit:Bullet");
}

TEST_F(PhysicsTest, NoContactWithoutATriggerOrWithADisabledCollider) {
  Sphere("A", {0, 0, 0}, false);
  // A and B overlap, at 0.2 apart with radii of 0.5, but neither is a trigger. The third sphere is
  // one, but its collider is off.
  Sphere("B", {0.2f, 0, 0}, false);
  engine::Object* off = Sphere("Off", {0, 0, 0.2f}, true);
  off->GetComponent<SphereCollider>()->SetEnabled(false);
  UntilFixedSteps(2);
  EXPECT_TRUE(lines_.empty());
  off->GetComponent<SphereCollider>()->SetEnabled(true);
  UntilFixedSteps(1);
  EXPECT_EQ(lines_.size(), 4u);  // Off with A and with B, both sides
}

TEST_F(PhysicsTest, AHandlerThatDestroysItsObjectEndsTheOtherSideQuietly) {
  engine::Object* a = Sphere("A", {0, 0, 0}, true);
  a->GetComponent<ContactLog>()->destroyOnEnter = true;
  Sphere("B", {0.5f, 0, 0}, false);
  UntilFixedSteps(3);
  // Only A's line and its disappearance are fixed here; what B hears is left open.
  EXPECT_EQ(lines_.front(), "A enter:B");
  EXPECT_EQ(E().Find("A"), nullptr);
}

TEST_F(PhysicsTest, BoxAgainstSphereUsesTheScaledBox) {
  engine::Object* box = E().CreateObject("Box");
  box->GetTransform().SetLocalScale({4, 1, 1});  // reaches x = 2
  box->AddComponent<BoxCollider>()->isTrigger = true;
  box->AddComponent<ContactLog>()->lines = &lines_;
  // The ball reaches back to 2.4 - 0.5 = 1.9, just inside the scaled box. Without the scale the
  // box would end at 0.5 and never touch it.
  Sphere("Ball", {2.4f, 0, 0}, false);
  UntilFixedSteps(2);
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0], "Box enter:Ball");
}

TEST_F(PhysicsTest, RaycastFindsTheNearestHitOnTheMaskedLayers) {
  engine::Object* nearBox = E().CreateObject("Near");
  nearBox->GetTransform().SetPosition({0, 0, 5});
  nearBox->GetTransform().SetEulerAngles({0, 45, 0});
  nearBox->AddComponent<BoxCollider>()->size = {2, 2, 2};
  engine::Object* farBall = E().CreateObject("Far");
  farBall->GetTransform().SetPosition({0, 0, 10});
  farBall->AddComponent<SphereCollider>()->radius = 1;
  const engine::Ray ray{{0, 0, 0}, {0, 0, 1}};

  auto hit = engine::Physics::Raycast(E(), ray);
  ASSERT_TRUE(hit);
  EXPECT_EQ(&hit->collider->GetObject(), nearBox);
  // Half the diagonal of a 2 by 2 square is 1.41421, so the edge that faces the ray lies at about
  // 3.586.
  EXPECT_NEAR(hit->distance, 5 - 1.41421f, 1e-3f);  // the turned box shows its edge

  // A ray cast without a mask passes through this layer and goes on to the ball, whose near side
  // is at 10 - 1 = 9.
  nearBox->SetLayer(engine::kIgnoreRaycastLayer);
  hit = engine::Physics::Raycast(E(), ray);
  ASSERT_TRUE(hit);
  EXPECT_EQ(&hit->collider->GetObject(), farBall);
  EXPECT_NEAR(hit->point.z, 9, 1e-4f);
  // The limit of 8.5 ends the ray before the ball's surface at 9.
  EXPECT_FALSE(engine::Physics::Raycast(E(), ray, 8.5f));
  EXPECT_FALSE(engine::Physics::Raycast(E(), {{0, 0, 0}, {0, 0, -1}}));
}

TEST_F(PhysicsTest, FedInputShowsForOneFrameAndHeldButtonsStay) {
  engine::Input& input = E().GetInput();
  input.SetMousePosition({100, 200, 0});
  input.PressButton(1);
  input.Scroll(0.5f);
  input.PressButton(7);  // no such button
  // What was fed above is read after this step, which makes it the input of that frame.
  E().Step();
  EXPECT_EQ(input.MousePosition(), (Vector3{100, 200, 0}));
  EXPECT_TRUE(input.GetMouseButton(1) && input.GetMouseButtonDown(1));
  EXPECT_FLOAT_EQ(input.GetAxis("Mouse ScrollWheel"), 0.5f);
  E().Step();
  // Without new input the button counts as held, but its down event and the scroll amount lasted
  // for one frame only.
  EXPECT_TRUE(input.GetMouseButton(1));
  EXPECT_FALSE(input.GetMouseButtonDown(1));
  EXPECT_EQ(input.ScrollWheel(), 0);
  input.ReleaseButton(1);
  E().Step();
  EXPECT_FALSE(input.GetMouseButton(1));
  EXPECT_TRUE(input.GetMouseButtonUp(1));
}

TEST_F(PhysicsTest, AnInputScriptPlaysAtItsTimesAndABadLineKeepsNothing) {
  engine::Input& input = E().GetInput();
  std::string problem;
  // An unknown command refuses the whole script, and the message gives the line, counted from 1. A
  // button number of 3 is refused as well, and the problem argument may be left out.
  EXPECT_FALSE(input.LoadScript("0.1 move 1 2\n0.2 jump 3\n", &problem));
  EXPECT_NE(problem.find("line 2"), std::string::npos);
  EXPECT_FALSE(input.LoadScript("0.1 press 3\n"));
  // The entries are out of order on purpose: they play by time, not by line, and the comment and
  // the blank line are skipped. At 60 frames a second, 0.1, 0.3 and 0.5 s fall on frames 6, 18 and
  // 30.
  ASSERT_TRUE(input.LoadScript("# drag\n0.5 release 0\n0.1 move 10 20\n0.1 press 0\n\n0.3 wheel -1\n", &problem));
  std::vector<std::string> seen;
  for (int frame = 0; frame < 40; ++frame) {
    E().Step();
    if (input.GetMouseButtonDown(0)) seen.push_back("down@" + std::to_string(E().GetTime().FrameCount()));
    if (input.ScrollWheel() != 0) seen.push_back("wheel@" + std::to_string(E().GetTime().FrameCount()));
    if (input.GetMouseButtonUp(0)) seen.push_back("up@" + std::to_string(E().GetTime().FrameCount()));
  }
  // Frame n ends at n/60 s: entries land in the first frame at or after their time.
  EXPECT_EQ(seen, (std::vector<std::string>{"down@6", "wheel@18", "up@30"}));
  EXPECT_EQ(input.MousePosition(), (Vector3{10, 20, 0}));
}

TEST_F(PhysicsTest, AnEventTriggerCallsItsEntriesAsThePointerCrossesItsRect) {
  auto* trigger = E().CreateObject("Window")->AddComponent<engine::EventTrigger>();
  trigger->rect = {100, 100, 200, 200};
  std::vector<std::string> calls;
  trigger->AddEntry(engine::EventTriggerType::PointerEnter, [&] { calls.push_back("enter"); });
  trigger->AddEntry(engine::EventTriggerType::PointerExit, [&] { calls.push_back("exit"); });
  E().Step();
  EXPECT_TRUE(calls.empty());
  E().GetInput().SetMousePosition({150, 150, 0});
  // The pointer stays inside for two frames, but entering is reported once. At x = 350 it is
  // outside the rect again.
  StepFrames(2);
  E().GetInput().SetMousePosition({350, 150, 0});
  StepFrames(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"enter", "exit"}));
}

}  // namespace
