// BattleObjMgr's units: roots placed by the scripts, renders taken from real
// object pools (templates loaded through the asset package), bind points and
// the animators of renders.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "battle/battle_obj_mgr.h"
#include "battle/battle_pause_ctrl.h"
#include "engine/animator.h"
#include "engine/debug_draw.h"
#include "engine/engine.h"
#include "resources/object_pool_manager.h"
#include "resources_fixture.h"
#include "startup/app_facade.h"

namespace {

using engine::Animator;
using engine::AnimatorUpdateMode;
using engine::Transform;
using engine::Vector3;
using Tarnwell::GameObjectPool;
using Tarnwell::ObjectPoolManager;

// Each state lasts 1 s, so at speed 1 the normalised time equals the seconds played. Idle is the
// default state and loops; the two parameters are the ones the animator tests write and read.
constexpr const char* kAnimatorFields = R"({"class": "Animator", "fields": {
  "layers": [{"name": "Base", "default": "Idle", "states": [
    {"name": "Idle", "length": 1, "loop": true}, {"name": "Attack", "length": 1}]}],
  "parameters": [{"name": "state", "type": "int"}, {"name": "blend", "type": "float"}]}})";

// The root, Weapon and Cape each have an animator, while Body has none and holds the nested Head.
// The tests use this for sub-animators, for failed registrations and for bind points given as a
// path.
std::string KnightTemplate() {
  const std::string animator = kAnimatorFields;
  return R"({"name": "Knight", "layer": 1, "components": [)" + animator + R"(], "children": [
    {"name": "Body", "layer": 1, "children": [{"name": "Head"}]},
    {"name": "Weapon", "components": [)" +
         animator + R"(]},
    {"name": "Cape", "components": [)" +
         animator + R"(]}]})";
}

const std::string kKnightPath = resources_test::Res("Units/Knight.prefab");
const std::string kArcherPath = resources_test::Res("Units/Archer.prefab");

class BattleUnitsTest : public resources_test::ResourcesTest {
 protected:
  BattleUnitsTest()
      : ResourcesTest({{"Units/Knight.prefab", KnightTemplate()}, {"Units/Archer.prefab", R"({"name": "Archer"})"}}) {
    E().CreateObject("GameManager");
    pools = AppFacade::Instance().AddManager<ObjectPoolManager>("ObjectPoolManager");
    units = &E().CreateObject("Units")->GetTransform();
    units->SetPosition({0, 0, 100});  // so world and local placement differ
    mgr = E().CreateObject("Battle")->AddComponent<BattleObjMgr>();
    mgr->SetRoot(units, nullptr);
    mgr->InitBattle(kBattle);
  }
  // The pause control and the facade are shared by the whole process, so this battle and the pool
  // manager must be taken out, or the next test would start with them.
  ~BattleUnitsTest() override {
    BattlePauseCtrl::Instance().RemoveBattle(kBattle);
    AppFacade::Reset();
  }

  // Once the template has loaded, a render request to this pool is served inside the call itself.
  // Tests that need a late render leave this step out.
  GameObjectPool& ReadyPool(const std::string& name, const std::string& path) {
    auto pool = pools->CreatePool(name, path, 10, false, 1);
    EXPECT_TRUE(StepUntil([&] { return pool->PoolIsReady(); }));
    return *pool;
  }
  GameObjectPool& Pool(const std::string& name) { return *pools->GetPool(name); }
  // Steps until the pool has filled and delivered what waited for it.
  void Deliver(const std::string& name) {
    // A name without a pool counts as not ready, so the null result is never followed.
    ASSERT_TRUE(StepUntil([&] { return pools->GetPool(name) && pools->GetPool(name)->PoolIsReady(); }));
  }
  // A unit 7 with a present knight render.
  Transform& Knight() {
    // The pool has to be ready first: only then is the render there when CreateUnitRender returns,
    // and a reference to it can be handed out.
    ReadyPool("knight", kKnightPath);
    mgr->CreateAndGetUnitGO(7, 1, 0, 0, 0, 0, 1, 0);
    mgr->CreateUnitRender(7, 1, "knight", kKnightPath, 0, 0, 0, 0, 1, 0);
    // EXPECT_NE is used because ASSERT_NE returns without a value and cannot stand in a function
    // that returns a reference.
    EXPECT_NE(mgr->GetUnitRenderTra(7), nullptr);
    return *mgr->GetUnitRenderTra(7);
  }
  // The animator is looked up afresh at each call, so the tests need not hold a pointer across a
  // destroyed render. Unit 7 must have a render.
  Animator& MainAnimator() { return *mgr->GetUnitRenderTra(7)->GetObject().GetComponent<Animator>(); }
  Animator& SubAnimator(const std::string& name) {
    return *mgr->GetUnitRenderTra(7)->Find(name)->GetObject().GetComponent<Animator>();
  }

  static constexpr int kBattle = 5;
  ObjectPoolManager* pools = nullptr;
  Transform* units = nullptr;
  BattleObjMgr* mgr = nullptr;
};

// Rotations and parent transforms bring small rounding errors, so each component gets a tolerance
// of 1e-4.
void ExpectNear(Vector3 actual, Vector3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4);
  EXPECT_NEAR(actual.y, expected.y, 1e-4);
  EXPECT_NEAR(actual.z, expected.z, 1e-4);
}

TEST_F(BattleUnitsTest, UnitRootsAreMadeOnceAndPlacedAgainOnEveryCall) {
  // The arguments after the uid and the type are the position, the angle in degrees, the scale and
  // the layer. A negative uid is an ordinary key, and its text becomes the object's name.
  Transform* root = mgr->CreateAndGetUnitGO(-3, 1, 1, 2, 3, 90, 2, 5);
  EXPECT_EQ(root->GetObject().Name(), "-3");
  EXPECT_EQ(root->Parent(), units);
  // The position is a world position: the parent stands at z = 100, and the root is still at z =
  // 3.
  ExpectNear(root->Position(), {1, 2, 3});
  ExpectNear(root->Forward(), {1, 0, 0});  // 90 degrees from +Z towards +X
  EXPECT_EQ(root->LocalScale(), (Vector3{2, 2, 2}));
  EXPECT_EQ(root->GetObject().Layer(), 5);

  // The second call returns the same root and applies each placement value again, the layer
  // included.
  EXPECT_EQ(mgr->CreateAndGetUnitGO(-3, 2, 4, 0, 0, 180, 0.5f, 6), root);
  ExpectNear(root->Position(), {4, 0, 0});
  ExpectNear(root->Forward(), {0, 0, -1});
  EXPECT_EQ(root->GetObject().Layer(), 6);
  EXPECT_EQ(mgr->CreateAndGetUnitGONormalize(-3, 1), root);
  // The normalised call puts the root at the world's origin, not at its parent's, and sets the
  // scale to 1, but leaves the layer at 6.
  ExpectNear(root->Position(), {0, 0, 0});
  EXPECT_EQ(root->LocalScale(), Vector3::One());
  EXPECT_EQ(root->GetObject().Layer(), 6);

  // Every setter on the root; the unused type and rt arguments change nothing.
  mgr->SetPosRotation(-3, 1, 9, 5, 0, 5, 270, 123);
  ExpectNear(root->Position(), {5, 0, 5});
  // 270 degrees from +Z towards +X ends at -X.
  ExpectNear(root->Forward(), {-1, 0, 0});
  mgr->SetPos(-3, 1, 9, 6, 1, 6);
  ExpectNear(root->Position(), {6, 1, 6});
  mgr->SetUnitDeg(-3, 1, 0);
  ExpectNear(root->Forward(), {0, 0, 1});
  mgr->SetGOPosAndScale(-3, 1, 1, 1, 3);
  ExpectNear(root->Position(), {1, 1, 1});
  mgr->SetGOScale(-3, 4);
  EXPECT_EQ(root->LocalScale(), (Vector3{4, 4, 4}));
  // Unknown uids do nothing.
  mgr->SetUnitPosAndDeg(99, 1, 1, 1, 1, 1);
  mgr->SetGOScale(99, 2);
  EXPECT_EQ(mgr->GetUnitTra(99), nullptr);

  // The uid is forgotten at once, but the object is only marked and goes at the end of the frame,
  // so the pointer can still be read below.
  mgr->DestroyUnit(-3, 1);
  EXPECT_EQ(mgr->GetUnitTra(-3), nullptr);
  EXPECT_TRUE(root->GetObject().IsDestroying());
}

TEST_F(BattleUnitsTest, AReadyPoolPlacesTheRenderBeforeTheCallReturnsAndASecondRequestChangesNothing) {
  ReadyPool("knight", kKnightPath);
  ReadyPool("archer", kArcherPath);
  Transform* root = mgr->CreateAndGetUnitGO(7, 1, 0, 0, 0, 90, 2, 0);
  // The root is turned by 90 degrees and scaled by 2, so a position taken as local would end up
  // somewhere other than {3, 0, 4}.
  mgr->CreateUnitRender(7, 1, "knight", kKnightPath, 3, 0, 4, 45, 1.5f, 6);
  Transform* render = mgr->GetUnitRenderTra(7);
  ASSERT_NE(render, nullptr);
  EXPECT_TRUE(render->GetObject().ActiveSelf());
  EXPECT_EQ(render->Parent(), root);
  ExpectNear(render->Position(), {3, 0, 4});
  // The 45 passed above leaves no trace in the local rotation: the render faces the way its root
  // does.
  EXPECT_EQ(render->LocalRotation(), engine::Quaternion::Identity());
  // The scale is set locally and multiplies with the root's 2.
  EXPECT_EQ(render->LocalScale(), (Vector3{1.5f, 1.5f, 1.5f}));
  EXPECT_EQ(render->GetObject().Layer(), 6);
  EXPECT_EQ(render->Find("Body")->GetObject().Layer(), 1);  // the children keep theirs
  EXPECT_EQ(Pool("knight").GetPoolAciveSize(), 1);

  mgr->CreateUnitRender(7, 1, "archer", kArcherPath, 0, 0, 0, 0, 1, 0);
  EXPECT_EQ(mgr->GetUnitRenderTra(7), render);
  // The archer pool was ready and could have delivered, but with a render in place no object is
  // even taken from it.
  EXPECT_EQ(Pool("archer").GetPoolAciveSize(), 0);

  mgr->DestroyUnitRender(7, 1);
  EXPECT_EQ(mgr->GetUnitRenderTra(7), nullptr);
  EXPECT_FALSE(mgr->HasUnitRenderRequest(7));
  // Destroying a render means handing it back: the same object lies idle in its pool, and the
  // request is forgotten.
  EXPECT_TRUE(Pool("knight").IsIdle(render->GetObject()));
}

TEST_F(BattleUnitsTest, ANormalisedRenderSitsAtTheOriginOfTheRootsRenderRoot) {
  ReadyPool("knight", kKnightPath);
  Transform* root = mgr->CreateAndGetUnitGO(8, 1, 10, 0, 0, 0, 1, 0);
  Transform* renderRoot = &E().CreateObject("RenderRoot", root)->GetTransform();
  renderRoot->SetLocalPosition({0, 1, 0});
  mgr->CreateUnitRenderNormalize(8, 1, "knight", kKnightPath, 3);
  Transform* render = mgr->GetUnitRenderTra(8);
  ASSERT_NE(render, nullptr);
  EXPECT_EQ(render->Parent(), renderRoot);
  // The root's x of 10 and the RenderRoot's y of 1 add up, so the render itself has no offset of
  // its own.
  ExpectNear(render->Position(), {10, 1, 0});
  EXPECT_EQ(render->LocalScale(), (Vector3{3, 3, 3}));
  EXPECT_EQ(render->GetObject().Layer(), 1);  // the template's layer stays

  // Without a RenderRoot child the render sits on the root itself.
  Transform* bare = mgr->CreateAndGetUnitGO(9, 1, -10, 0, 0, 0, 1, 0);
  mgr->CreateUnitRenderNormalize(9, 1, "knight", kKnightPath);
  EXPECT_EQ(mgr->GetUnitRenderTra(9)->Parent(), bare);
  // The scale argument was left out, which means 1.
  EXPECT_EQ(mgr->GetUnitRenderTra(9)->LocalScale(), Vector3::One());
}

// Every way a request can be withdrawn or overtaken before its pool has
// loaded: the late object must go back to the pool it came from, idle, and
// never be attached to the unit (or to a unit recreated under the same uid).
TEST_F(BattleUnitsTest, ALateRenderGoesBackToItsOwnPoolWhateverHappenedToItsRequest) {
  struct Case {
    const char* name;
    // It runs while the knight pool is still loading, between the request and the delivery.
    std::function<void(BattleObjMgr&)> meanwhile;  // runs after the knight request
    const char* expectedRender;                    // "" for none
  };
  const std::vector<Case> cases = {
      {"render destroyed", [](BattleObjMgr& m) { m.DestroyUnitRender(7, 1); }, ""},
      {"unit destroyed", [](BattleObjMgr& m) { m.DestroyUnit(7, 1); }, ""},
      {"unit recreated with another model",
       [](BattleObjMgr& m) {
         m.DestroyUnit(7, 1);
         m.CreateAndGetUnitGO(7, 1, 0, 0, 0, 0, 1, 0);
         m.CreateUnitRender(7, 1, "archer", kArcherPath, 0, 0, 0, 0, 1, 0);
       },
       "Archer"},
      {"render re-requested from another pool",
       [](BattleObjMgr& m) { m.CreateUnitRender(7, 1, "archer", kArcherPath, 0, 0, 0, 0, 1, 0); }, "Archer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the pools of the round before. A knight pool that was still ready would serve the
    // request inside the call, and nothing would arrive late.
    pools->DestroyAllObject();
    // The archer pool is ready, so a replacement render is already on the unit when the knight
    // arrives.
    ReadyPool("archer", kArcherPath);
    mgr->CreateAndGetUnitGO(7, 1, 0, 0, 0, 0, 1, 0);
    mgr->CreateUnitRender(7, 1, "knight", kKnightPath, 0, 0, 0, 0, 1, 0);
    EXPECT_EQ(mgr->GetUnitRenderTra(7), nullptr);  // the knight pool is still loading
    c.meanwhile(*mgr);
    Deliver("knight");
    // No knight may stay in use, whichever way its request ended.
    EXPECT_EQ(Pool("knight").GetPoolAciveSize(), 0);
    Transform* render = mgr->GetUnitRenderTra(7);
    if (std::string(c.expectedRender).empty()) {
      EXPECT_EQ(render, nullptr);
    } else {
      ASSERT_NE(render, nullptr);
      // Finding the name at position 0 is a prefix test, so whatever follows the template's name
      // in a pooled object's name does not matter.
      EXPECT_EQ(render->GetObject().Name().rfind(c.expectedRender, 0), 0u) << render->GetObject().Name();
      EXPECT_EQ(render->Parent(), mgr->GetUnitTra(7));
      mgr->DestroyUnitRender(7, 1);
      EXPECT_EQ(Pool("archer").GetPoolAciveSize(), 0);
    }
    // Each round must begin without unit 7. In the round that destroyed the unit already, this
    // call finds nothing to do.
    mgr->DestroyUnit(7, 1);
  }
}

// The withdrawn request's object arrives first (same pool, same frame): it
// must not stand in for the new request, which asked for another placement.
TEST_F(BattleUnitsTest, AUnitRecreatedWhileItsModelStillLoadsGetsTheNewRequestsRender) {
  mgr->CreateAndGetUnitGO(7, 1, 0, 0, 0, 0, 1, 0);
  // The two requests differ in x, 1 against 5, and in scale, 1 against 2, so the render's
  // placement shows which of them was served.
  mgr->CreateUnitRender(7, 1, "knight", kKnightPath, 1, 0, 0, 0, 1, 0);
  mgr->DestroyUnit(7, 1);
  mgr->CreateAndGetUnitGO(7, 1, 0, 0, 0, 0, 1, 0);
  mgr->CreateUnitRender(7, 1, "knight", kKnightPath, 5, 0, 0, 0, 2, 0);
  Deliver("knight");
  ASSERT_NE(mgr->GetUnitRenderTra(7), nullptr);
  ExpectNear(mgr->GetUnitRenderTra(7)->Position(), {5, 0, 0});
  EXPECT_EQ(mgr->GetUnitRenderTra(7)->LocalScale(), (Vector3{2, 2, 2}));
  // The pool delivers for both requests, and one object in use means the one for the withdrawn
  // request went back.
  EXPECT_EQ(Pool("knight").GetPoolAciveSize(), 1);
}

TEST_F(BattleUnitsTest, OfTwoLoadingRequestsTheFirstToArriveIsTheRenderAndEachObjectKnowsItsPool) {
  mgr->CreateAndGetUnitGO(7, 1, 0, 0, 0, 0, 1, 0);
  mgr->CreateUnitRender(7, 1, "knight", kKnightPath, 0, 0, 0, 0, 1, 0);
  // Neither pool has loaded, so this request is recorded beside the first and does not cancel it;
  // the first object to arrive becomes the render.
  mgr->CreateUnitRender(7, 1, "archer", kArcherPath, 0, 0, 0, 0, 1, 0);
  Deliver("knight");
  Deliver("archer");
  ASSERT_NE(mgr->GetUnitRenderTra(7), nullptr);
  engine::Object& render = mgr->GetUnitRenderTra(7)->GetObject();
  // Which pool finishes first is left open, so the render's own name tells which one it came from.
  GameObjectPool& owner = render.Name().rfind("Knight", 0) == 0 ? Pool("knight") : Pool("archer");
  GameObjectPool& other = &owner == &Pool("knight") ? Pool("archer") : Pool("knight");
  EXPECT_EQ(owner.GetPoolAciveSize(), 1);
  EXPECT_EQ(other.GetPoolAciveSize(), 0);
  mgr->DestroyUnitRender(7, 1);
  // The object returns to the pool that delivered it, even if the latest request named the other
  // one.
  EXPECT_TRUE(owner.IsIdle(render));
  EXPECT_EQ(other.GetPoolAciveSize(), 0);
}

TEST_F(BattleUnitsTest, ANormalisedRequestWithdrawnWhileLoadingAlsoHandsItsObjectBack) {
  mgr->CreateAndGetUnitGO(7, 1, 0, 0, 0, 0, 1, 0);
  // The normalised request is a call of its own, so taking it back while it loads is checked
  // separately.
  mgr->CreateUnitRenderNormalize(7, 1, "knight", kKnightPath);
  mgr->DestroyUnitRender(7, 1);
  Deliver("knight");
  EXPECT_EQ(mgr->GetUnitRenderTra(7), nullptr);
  EXPECT_EQ(Pool("knight").GetPoolAciveSize(), 0);
}

TEST_F(BattleUnitsTest, AnObjectArrivingAfterTheManagerIsGoneStaysWithItsPool) {
  mgr->CreateAndGetUnitGO(7, 1, 0, 0, 0, 0, 1, 0);
  mgr->CreateUnitRender(7, 1, "knight", kKnightPath, 0, 0, 0, 0, 1, 0);
  mgr->GetObject().Destroy();
  // Destruction takes effect at the end of the frame, so this frame has to pass before the
  // delivery for the manager to be really gone.
  Frames(1);
  Deliver("knight");
  // With no manager left to take the object, the delivery must neither reach into it nor leave the
  // object counted as in use.
  EXPECT_EQ(Pool("knight").GetPoolAciveSize(), 0);
}

TEST_F(BattleUnitsTest, DestroyingAUnitHandsItsRenderBackToThePoolAlive) {
  Transform& render = Knight();
  // The handle becomes empty once its object is destroyed, so it can be asked later whether the
  // render survived, which a plain reference cannot.
  engine::Handle<engine::Object> object(&render.GetObject());
  mgr->DestroyUnit(7, 1);
  Frames(1);  // destruction happens at the end of the frame
  // The render was a child of the destroyed root and would have gone with it, had it not been
  // taken off the root first.
  ASSERT_TRUE(object);
  EXPECT_TRUE(Pool("knight").IsIdle(*object));
  EXPECT_FALSE(mgr->HasUnitRenderRequest(7));
  mgr->DestroyUnitRender(7, 1);  // nothing left to forget
  EXPECT_TRUE(Pool("knight").IsIdle(*object));
}

TEST_F(BattleUnitsTest, APoolThatCannotLoadLeavesTheRequestRecordedForALaterTry) {
  mgr->CreateAndGetUnitGO(7, 1, 0, 0, 0, 0, 1, 0);
  mgr->CreateUnitRender(7, 1, "missing", resources_test::kMissPath, 0, 0, 0, 0, 1, 0);
  Frames(4);
  EXPECT_EQ(mgr->GetUnitRenderTra(7), nullptr);
  // A failed load does not clear the request, and that leftover entry must not block the next one,
  // which is served from a pool that works.
  EXPECT_TRUE(mgr->HasUnitRenderRequest(7));
  ReadyPool("knight", kKnightPath);
  mgr->CreateUnitRender(7, 1, "knight", kKnightPath, 0, 0, 0, 0, 1, 0);
  EXPECT_NE(mgr->GetUnitRenderTra(7), nullptr);
}

TEST_F(BattleUnitsTest, BindPointsAreCachedOnlyOnceTheRenderIsThereAndMissingOnesStayMissing) {
  mgr->CreateAndGetUnitGO(7, 1, 0, 0, 0, 0, 1, 0);
  EXPECT_EQ(mgr->GetUnitRenderBind(7, "Body/Head"), nullptr);  // no render yet: not cached
  // This makes the call for unit 7 a second time, which keeps the root and adds the render.
  Transform& render = Knight();
  Transform* head = mgr->GetUnitRenderBind(7, "Body/Head");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->GetObject().Name(), "Head");
  EXPECT_EQ(mgr->GetUnitRenderBind(7, "Weapon"), render.Find("Weapon"));
  EXPECT_EQ(mgr->GetUnitRenderBind(7, "Head"), nullptr);  // not a direct child

  // A bind point added after its first lookup stays missing until the
  // render is destroyed; the cache is the lookup.
  E().CreateObject("Head", &render);
  // The failed lookup above was stored as well, so the child added since is not seen.
  EXPECT_EQ(mgr->GetUnitRenderBind(7, "Head"), nullptr);
  // The private form shares the cache and searches the given object.
  EXPECT_EQ(mgr->GetUnitBind(7, "Head", &render), nullptr);
  // The cache is kept by uid: unit 8 has no entry yet, so the given object is searched.
  EXPECT_EQ(mgr->GetUnitBind(8, "Body", &render), render.Find("Body"));
  // Destroying the render empties the unit's cache. Kept entries would point into an object that
  // now lies idle in the pool or serves another unit.
  mgr->DestroyUnitRender(7, 1);
  mgr->CreateUnitRender(7, 1, "knight", kKnightPath, 0, 0, 0, 0, 1, 0);
  EXPECT_NE(mgr->GetUnitRenderBind(7, "Head"), nullptr);  // the same instance, looked up afresh
}

// The update mode each animation call leaves, from a given starting mode.
TEST_F(BattleUnitsTest, AnimationCallsSetTheUpdateModeByTheirTable) {
  Knight();
  using Call = std::function<void(BattleObjMgr&, int)>;
  // The calls agree that 0 means normal time and a positive value unscaled time. They part at -1:
  // PlayAniAction takes it as unscaled like any other value but 0, and the other three leave the
  // mode alone.
  const Call play = [](BattleObjMgr& m, int u) { m.PlayAniUnitRender(7, 1, "Attack", u, 0); };
  const Call action = [](BattleObjMgr& m, int u) { m.PlayAniAction(7, 1, "Attack", u, 0); };
  const Call status = [](BattleObjMgr& m, int u) { m.SetAniStatusUnitRender(7, 1, 2, u); };
  // The empty name and the -1 values switch the other changes off, so the update mode is the one
  // thing this call can alter.
  const Call all = [](BattleObjMgr& m, int u) { m.SetURAniPropertAll(7, 1, "", u, 0, -1, -1); };
  constexpr AnimatorUpdateMode N = AnimatorUpdateMode::Normal;
  constexpr AnimatorUpdateMode U = AnimatorUpdateMode::UnscaledTime;
  struct Case {
    const char* name;
    Call call;
    int iUnScale;
    AnimatorUpdateMode from, to;
  };
  const std::vector<Case> cases = {
      {"PlayAniUnitRender -1 keeps", play, -1, N, N},
      {"PlayAniUnitRender -1 keeps", play, -1, U, U},
      {"PlayAniUnitRender 0", play, 0, U, N},
      {"PlayAniUnitRender 5", play, 5, N, U},
      {"PlayAniAction -1 is unscaled", action, -1, N, U},
      {"PlayAniAction 0", action, 0, U, N},
      {"PlayAniAction 1", action, 1, N, U},
      {"SetAniStatusUnitRender -1 keeps", status, -1, U, U},
      {"SetAniStatusUnitRender 0", status, 0, U, N},
      {"SetAniStatusUnitRender 3", status, 3, N, U},
      {"SetURAniPropertAll -1 keeps", all, -1, U, U},
      {"SetURAniPropertAll 0", all, 0, U, N},
      {"SetURAniPropertAll 2", all, 2, N, U},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The starting mode is set for each case, so no case depends on the one before, and a kept
    // mode can be told from one that was set.
    MainAnimator().SetUpdateMode(c.from);
    c.call(*mgr, c.iUnScale);
    EXPECT_EQ(MainAnimator().UpdateMode(), c.to);
  }
}

TEST_F(BattleUnitsTest, TheUpdateModelSetsModeSpeedAndThePauseExemptionTogether) {
  Knight();
  // The unit is registered with the pause control before its exemption is switched and asked about
  // below.
  mgr->AddUnitPauseCtrl(7);
  mgr->SetTimeScale(0.5f);
  struct Case {
    int updateMode;
    AnimatorUpdateMode mode;
    float speed;
    bool exempt;
  };
  // Mode 2 comes first on purpose of the check: modes 0 and 1 must then take the exemption away
  // again. Mode 0 also returns the speed to 1, while 1 and 2 use the battle's 0.5.
  for (const Case& c :
       {Case{2, AnimatorUpdateMode::UnscaledTime, 0.5f, true}, Case{0, AnimatorUpdateMode::Normal, 1, false},
        Case{1, AnimatorUpdateMode::UnscaledTime, 0.5f, false}}) {
    SCOPED_TRACE(c.updateMode);
    mgr->SetUnitUpdateModel(7, c.updateMode);
    EXPECT_EQ(MainAnimator().UpdateMode(), c.mode);
    EXPECT_FLOAT_EQ(MainAnimator().Speed(), c.speed);
    mgr->SetBattleTimeScale(0);
    // A battle time scale of 0 pauses each unit that is not exempt; with 3, in the next step, no
    // unit is paused, exempt or not.
    EXPECT_EQ(BattlePauseCtrl::Instance().CheckPause(kBattle, 7), !c.exempt);
    mgr->SetBattleTimeScale(3);
    EXPECT_FALSE(BattlePauseCtrl::Instance().CheckPause(kBattle, 7));
  }

  // Unscaled, the unit plays through a stopped world at the battle's speed
  // as it was when the mode was set; a later battle time scale does not reach it.
  mgr->SetUnitUpdateModel(7, 2);
  // The speed was copied to the animator when the mode was set, so this 4 comes too late to change
  // it.
  mgr->SetTimeScale(4);
  E().GetTime().SetTimeScale(0);
  mgr->PlayAniUnitRender(7, 1, "Idle", -1, 0);
  Frames(1);  // 0.25 s of real time
  // 0.25 s at speed 0.5 over a state of 1 s gives 0.125. With the later 4 it would have run
  // through a whole loop.
  EXPECT_NEAR(MainAnimator().CurrentState().normalizedTime, 0.125f, 1e-4);
  E().GetTime().SetTimeScale(1);
}

TEST_F(BattleUnitsTest, PlayingStartsTheStateOverAndTheCombinedUpdateChangesOnlyWhatItIsGiven) {
  Knight();
  mgr->PlayAniUnitRender(7, 1, "Idle", -1, 0);
  Frames(2);
  EXPECT_GT(MainAnimator().CurrentState().normalizedTime, 0.4f);
  // Playing the state that is already running starts it again from 0 instead of letting it go on.
  mgr->PlayAniUnitRender(7, 1, "Idle", -1, 0);
  EXPECT_FLOAT_EQ(MainAnimator().CurrentState().normalizedTime, 0);
  mgr->PlayAniAction(7, 1, "", 0, 0);  // an empty name plays nothing
  EXPECT_TRUE(MainAnimator().CurrentState().IsName("Idle"));

  MainAnimator().SetSpeed(1.25f);
  MainAnimator().SetInteger("state", 4);
  // The empty name and -1 for the mode, the state parameter and the speed each mean "leave as it
  // is". The odd values set just before would show any write.
  mgr->SetURAniPropertAll(7, 1, "", -1, 0, -1, -1);
  EXPECT_FLOAT_EQ(MainAnimator().Speed(), 1.25f);
  EXPECT_EQ(MainAnimator().GetInteger("state"), 4);
  EXPECT_EQ(MainAnimator().UpdateMode(), AnimatorUpdateMode::Normal);
  EXPECT_TRUE(MainAnimator().CurrentState().IsName("Idle"));

  // The same call with real values: unscaled time, 2 for the state parameter and 0.5 for the
  // speed.
  mgr->SetURAniPropertAll(7, 1, "Attack", 1, 0, 2, 0.5f);
  EXPECT_FLOAT_EQ(MainAnimator().Speed(), 0.5f);
  EXPECT_EQ(MainAnimator().GetInteger("state"), 2);
  EXPECT_EQ(MainAnimator().UpdateMode(), AnimatorUpdateMode::UnscaledTime);
  EXPECT_TRUE(MainAnimator().CurrentState().IsName("Attack"));
  mgr->SetAniParameterStatusUR(7, 1, "blend", 0.75f);
  EXPECT_FLOAT_EQ(MainAnimator().GetFloat("blend"), 0.75f);

  // Pausing disables the animator for good: playing does not wake it.
  mgr->PauseAniAction(7, 1);
  // The call still goes through to the animator, but it does not switch it on again.
  mgr->PlayAniAction(7, 1, "Idle", 0, 0);
  EXPECT_FALSE(MainAnimator().Enabled());
  // A uid without a render is left alone.
  mgr->SetURAniPropertAll(99, 1, "Attack", 1, 0, 2, 0.5f);
  mgr->PlayAniUnitRender(99, 1, "Attack", 1, 0);
}

TEST_F(BattleUnitsTest, SubAnimatorsAnswerOnlyOnceTheScriptsRegisteredAnyForTheUnit) {
  Knight();
  // No CreateUnitSubAnimator yet: a matching child is not enough.
  mgr->PlayAniUnitRender(7, 1, "Attack", 1, 0, std::string("Weapon"));
  mgr->SetAniStatusUnitRender(7, 1, 3, 1, std::string("Weapon"));
  // The name matches a child with an animator, yet nothing is changed there, and the main animator
  // is not used in its place for this check either.
  EXPECT_TRUE(SubAnimator("Weapon").CurrentState().IsName("Idle"));
  EXPECT_EQ(SubAnimator("Weapon").GetInteger("state"), 0);
  EXPECT_EQ(SubAnimator("Weapon").UpdateMode(), AnimatorUpdateMode::Normal);

  // The result tells whether a new entry was made: true the first time, false for a repeat, for a
  // child without an animator and for a child that does not exist.
  EXPECT_TRUE(mgr->CreateUnitSubAnimator(7, "Weapon"));
  EXPECT_FALSE(mgr->CreateUnitSubAnimator(7, "Weapon"));
  EXPECT_FALSE(mgr->CreateUnitSubAnimator(7, "Body"));  // no animator there
  EXPECT_FALSE(mgr->CreateUnitSubAnimator(7, "Nope"));

  mgr->PlayAniUnitRender(7, 1, "Attack", 1, 0, std::string("Weapon"));
  EXPECT_TRUE(SubAnimator("Weapon").CurrentState().IsName("Attack"));
  // A call that names a sub-animator leaves the main animator alone.
  EXPECT_TRUE(MainAnimator().CurrentState().IsName("Idle"));
  // With the table there, a new name is registered on first use.
  mgr->SetAniStatusUnitRender(7, 1, 3, -1, std::string("Cape"));
  EXPECT_EQ(SubAnimator("Cape").GetInteger("state"), 3);
  EXPECT_NE(mgr->GetUnitSubAnimator(7, "Cape"), nullptr);

  // No name is given for the animator here: the call goes to each one registered for the unit,
  // Weapon from the explicit call and Cape from its first use.
  mgr->SetURSubAniPropertAll(7, 1, "Attack", 0, 0, 6, 2);
  for (const char* sub : {"Weapon", "Cape"}) {
    SCOPED_TRACE(sub);
    EXPECT_EQ(SubAnimator(sub).GetInteger("state"), 6);
    EXPECT_FLOAT_EQ(SubAnimator(sub).Speed(), 2);
    EXPECT_TRUE(SubAnimator(sub).CurrentState().IsName("Attack"));
  }
  EXPECT_EQ(MainAnimator().GetInteger("state"), 0);

  mgr->DestroyUnitRender(7, 1);
  // The table goes with the render. Entries that stayed would lead to animators of an object that
  // is back in its pool.
  EXPECT_EQ(mgr->GetUnitSubAnimator(7, "Weapon"), nullptr);
  EXPECT_EQ(mgr->GetUnitAnimator(7), nullptr);
}

TEST_F(BattleUnitsTest, ScriptTablesOfRectanglesAreOutlinedInTheFlagsColour) {
  // The second entry has no x or y, and its height is text, so three of its four values must fall
  // back to 0.
  const nlohmann::json table = nlohmann::json::parse(R"([{"x": 1, "y": 2, "w": 3, "h": 4}, {"w": 2, "h": "tall"}])");
  struct Case {
    int flag;
    engine::Color color;
  };
  for (const Case& c : {Case{4, {1, 1, 0, 1}}, Case{3, {1, 0, 0, 1}}, Case{2, {0, 0, 1, 1}}, Case{7, {0, 1, 0, 1}}}) {
    SCOPED_TRACE(c.flag);
    // Lines pile up from one draw to the next, so they are cleared to keep the count and the
    // indices right for each flag.
    E().GetDebugDraw().Clear();
    mgr->OnDrawQuadTree(table, c.flag);
    const std::vector<engine::DebugLine> lines = E().GetDebugDraw().Lines();
    // Two rectangles with four edges each; the second one's edges begin at index 4.
    ASSERT_EQ(lines.size(), 8u);
    for (const engine::DebugLine& line : lines) EXPECT_EQ(line.color, c.color);
    // The table's y becomes the world's z, and the outline lies at a fixed height of 2.88. The far
    // corner below is {1 + 3, 2.88, 2 + 4}.
    EXPECT_EQ(lines[0].from, (Vector3{1, 2.88f, 2}));
    EXPECT_EQ(lines[1].to, (Vector3{4, 2.88f, 6}));
    // Missing and non-number fields read as 0: a flat line from the origin.
    EXPECT_EQ(lines[4].from, (Vector3{0, 2.88f, 0}));
    // The width of 2 is used, but the height reads as 0, so the corner stays at z = 0.
    EXPECT_EQ(lines[5].to, (Vector3{2, 2.88f, 0}));
  }
  E().GetDebugDraw().Clear();
  mgr->OnDrawQuadTree(nlohmann::json::object(), 1);  // an empty script table
  EXPECT_TRUE(E().GetDebugDraw().Lines().empty());
}

}  // namespace
