/*
 * Checks rotation and transform math against values worked out by hand, along with parent links
 * and the lookup of objects by name and path. The Rotation tests use quaternions alone; the others
 * create objects in the fixture's engine and go through their transforms. Results are compared
 * with engine::Near, because float trigonometry comes close to the expected numbers without
 * hitting them exactly.
 */
#include <cmath>

#include "engine_fixture.h"

using engine::Quaternion;
using engine::Vector3;

namespace {

class TransformTest : public enginetest::EngineTest {};

TEST(Rotation, EulerRoundTrip) {
  // Angles as they come back: each in [0, 360), pitch outside (90, 270).
  const Vector3 cases[] = {{0, 0, 0},      {30, 0, 0},     {0, 45, 0},   {0, 0, 60},     {10, 20, 30},
                           {45, 270, 350}, {300, 120, 15}, {89, 10, 20}, {271, 200, 100}};
  // Comparing the angles themselves works only in the range above, since outside it another triple
  // can describe the same rotation.
  for (const Vector3& degrees : cases) {
    const Vector3 back = Quaternion::Euler(degrees).EulerAngles();
    EXPECT_TRUE(engine::Near(back, degrees, 0.01f)) << degrees.x << "," << degrees.y << "," << degrees.z
                                                    << " came back as " << back.x << "," << back.y << "," << back.z;
  }
}

TEST(Rotation, EulerOutsideTheCanonicalRangeGivesTheSameRotation) {
  // Rotations are compared here, not angles: {120, 0, 0} is the same rotation as {60, 180, 180},
  // and 725 is two full turns plus 5. At a pitch of 90, yaw and roll turn about the same axis, so
  // only their combined effect can be recovered.
  const Vector3 cases[] = {{-30, -45, -60}, {120, 0, 0}, {90, 30, 0}, {180, 180, 180}, {725, -400, 10}};
  for (const Vector3& degrees : cases) {
    const Quaternion q = Quaternion::Euler(degrees);
    EXPECT_TRUE(engine::Near(Quaternion::Euler(q.EulerAngles()), q, 0.05f)) << degrees.x << "," << degrees.y;
  }
}

TEST(Rotation, AxesTurnTheWayTheEngineDoes) {
  // Y up, Z forward, X right; positive yaw turns forward towards +X.
  EXPECT_TRUE(engine::Near(Quaternion::Euler({0, 90, 0}) * Vector3::Forward(), Vector3::Right()));
  // Positive pitch tips forward down, and positive roll lifts the right side up.
  EXPECT_TRUE(engine::Near(Quaternion::Euler({90, 0, 0}) * Vector3::Forward(), {0, -1, 0}));
  EXPECT_TRUE(engine::Near(Quaternion::Euler({0, 0, 90}) * Vector3::Right(), Vector3::Up()));
}

TEST_F(TransformTest, WorldFromLocalThroughTwoParents) {
  engine::Object* grand = E().CreateObject("Grand");
  engine::Object* parent = E().CreateObject("Parent", &grand->GetTransform());
  engine::Object* child = E().CreateObject("Child", &parent->GetTransform());
  engine::Transform& g = grand->GetTransform();
  engine::Transform& p = parent->GetTransform();
  engine::Transform& c = child->GetTransform();
  g.SetLocalPosition({10, 0, 0});
  g.SetLocalEulerAngles({0, 90, 0});
  g.SetLocalScale({2, 2, 2});
  p.SetLocalPosition({0, 0, 1});  // 2 units along the grandparent's forward, which is world +X
  p.SetLocalEulerAngles({0, 90, 0});
  c.SetLocalPosition({0, 1, 1});

  // (0,0,1) scaled by 2 is (0,0,2); yaw 90 turns that into (2,0,0), and adding (10,0,0) gives
  // (12,0,0).
  EXPECT_TRUE(engine::Near(p.Position(), {12, 0, 0}));
  // Parent faces world -Z (yaw 180); the child is 2 up and 2 along it.
  EXPECT_TRUE(engine::Near(c.Position(), {12, 2, -2}));
  // The yaws share the Y axis and add up, 90 + 90 + 0, while the scales multiply, 2 * 1 * 1.
  EXPECT_TRUE(engine::Near(c.Rotation(), Quaternion::Euler({0, 180, 0})));
  EXPECT_TRUE(engine::Near(c.LossyScale(), {2, 2, 2}));
  // A transform's own position is the origin of its local space, so this also runs the whole chain
  // backwards.
  EXPECT_TRUE(engine::Near(c.InverseTransformPoint(c.Position()), Vector3::Zero()));

  // Setting world values writes the local ones that give them.
  c.SetPosition({0, 0, 0});
  EXPECT_TRUE(engine::Near(c.Position(), {0, 0, 0}));
  c.SetEulerAngles({0, 0, 0});
  // Under a parent with a world yaw of 180, a world yaw of 0 needs a local one of -180, the same
  // rotation as 180.
  EXPECT_TRUE(engine::Near(c.LocalRotation(), Quaternion::Euler({0, 180, 0})));
}

TEST_F(TransformTest, ReparentingKeepsWorldOrLocalAsAsked) {
  engine::Transform& a = E().CreateObject("A")->GetTransform();
  engine::Transform& b = E().CreateObject("B")->GetTransform();
  a.SetPosition({5, 0, 0});
  b.SetPosition({1, 2, 3});
  // Passing true keeps the world position, so the local one becomes (1,2,3) - (5,0,0) = (-4,2,3).
  ASSERT_TRUE(b.SetParent(&a, true));
  EXPECT_TRUE(engine::Near(b.Position(), {1, 2, 3}));
  EXPECT_TRUE(engine::Near(b.LocalPosition(), {-4, 2, 3}));
  // Passing false keeps the local (-4,2,3), which without a parent is the world position too.
  ASSERT_TRUE(b.SetParent(nullptr, false));
  EXPECT_TRUE(engine::Near(b.Position(), {-4, 2, 3}));
  // A transform cannot become its own ancestor.
  ASSERT_TRUE(b.SetParent(&a));
  // a is b's parent by now, so both calls would close a loop. They return false, and a stays a
  // root.
  EXPECT_FALSE(a.SetParent(&b));
  EXPECT_FALSE(a.SetParent(&a));
  EXPECT_EQ(a.Parent(), nullptr);
}

TEST_F(TransformTest, FindsChildrenByNameAndPath) {
  engine::Object* root = E().CreateObject("Unit");
  engine::Object* body = E().CreateObject("Body", &root->GetTransform());
  engine::Object* head = E().CreateObject("Head", &body->GetTransform());
  engine::Object* hat = E().CreateObject("Hat", &head->GetTransform());
  const engine::Transform& t = root->GetTransform();
  // Find walks down from the direct children: "Head" and "Body/Hat" skip a level and give null,
  // while a doubled slash counts as one.
  struct Case {
    const char* path;
    engine::Object* expected;
  } cases[] = {{"Body", body},        {"Body/Head", head}, {"Body/Head/Hat", hat}, {"Head", nullptr},
               {"Body/Hat", nullptr}, {"", nullptr},       {"Body//Head", head}};
  for (const Case& c : cases) {
    engine::Transform* found = t.Find(c.path);
    EXPECT_EQ(found ? &found->GetObject() : nullptr, c.expected) << c.path;
  }
  EXPECT_EQ(&t.FindDeep("Hat")->GetObject(), hat);
  EXPECT_EQ(E().Find("Unit/Body/Head"), head);
  EXPECT_EQ(E().Find("/Unit/Body"), body);
  // The engine's Find takes a bare name at any depth as well as a path from a root, with or
  // without the leading slash.
  EXPECT_EQ(E().Find("Hat"), hat);
  // Hat's own flag is not touched; it is hidden because its parent is inactive. Passing true
  // includes such objects.
  head->SetActive(false);
  EXPECT_EQ(E().Find("Hat"), nullptr);
  EXPECT_EQ(E().Find("Hat", true), hat);
}

TEST_F(TransformTest, LookAtPointsForwardAtTheTarget) {
  engine::Transform& t = E().CreateObject("Eye")->GetTransform();
  t.SetPosition({1, 1, 1});
  // The last target is straight above the eye, so forward lines up with world up and up alone
  // cannot settle the roll. Forward must still come out right.
  const Vector3 targets[] = {{1, 1, 5}, {5, 1, 1}, {-3, 4, 2}, {1, 9, 1}};
  for (const Vector3& target : targets) {
    t.LookAt(target);
    EXPECT_TRUE(engine::Near(t.Forward(), (target - t.Position()).Normalized())) << target.x << "," << target.y;
  }
}

}  // namespace
