/*
 * Exercises ObjectPoolManager and its pools: filling, handing out, taking back, timed trimming,
 * destruction and preloading. Pools fill after their creation and run their checks at intervals,
 * so the tests move time on with Frames, Seconds and StepUntil between actions and expectations.
 * Objects are held as engine handles, which turn false once a destroyed object is gone at the end
 * of its frame, so a test can still ask about it. PoolTest supplies the manager and a loaded
 * template; PoolLayers adds a parameter and PreloadTest a record of callback results.
 */
#include "resources/object_pool_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/asset.h"
#include "engine/engine.h"
#include "resources_fixture.h"

namespace resources_test {
namespace {

using Tarnwell::GameObjectPool;
using Tarnwell::ObjectPoolManager;
using Tarnwell::PreloadPoolRecord;
using ObjectHandle = engine::Handle<engine::Object>;

// A pool manager on its host, with the Hit template kept loaded by the test
// so pools fill on the frame after their creation.
class PoolTest : public ResourcesTest {
 protected:
  // Members initialise in declaration order, so the template is loaded before the manager is made.
  // pools merely refers to the component and does not own it.
  PoolTest() : warm_(Warm(kHitPath)), pools(*E().CreateObject("GameManager")->AddComponent<ObjectPoolManager>()) {}

  // A ready pool of Hit (checks every 10 s).
  GameObjectPool& ReadyPool(const std::string& name, int initSize, bool restoreLayer = false) {
    // The returned reference relies on the manager keeping the pool under its name, so it must not
    // be used after that pool is destroyed.
    auto pool = pools.CreatePool(name, kHitPath, 10, restoreLayer, initSize);
    EXPECT_TRUE(StepUntil([&] { return pool->PoolIsReady(); }));
    return *pool;
  }
  // Handles in the order they were handed out. Results are not checked here, so a get that gave
  // nothing shows up where the caller uses the handle.
  std::vector<ObjectHandle> Take(const std::string& name, int count) {
    std::vector<ObjectHandle> taken;
    for (int i = 0; i < count; ++i) taken.emplace_back(pools.GetObject(name));
    return taken;
  }
  // Needs an existing pool, as the pointer is used unchecked. Where a pool may have destroyed
  // itself, the tests ask GetPool or GetPoolSize instead.
  int Idle(const std::string& name) { return pools.GetPool(name)->GetPoolAvailableSize(); }
  int Active(const std::string& name) { return pools.GetPool(name)->GetPoolAciveSize(); }

  std::shared_ptr<Strata::Asset> warm_;
  ObjectPoolManager& pools;
};

TEST_F(PoolTest, FillsOutOfSightThenHandsOutTheLastReturnedFirst) {
  GameObjectPool& pool = ReadyPool("hit", 3);
  std::vector<ObjectHandle> idle;
  // Lists the idle objects with the next one to be handed out at index 0; a later test relies on
  // that order.
  pool.GetOPoolObject(&idle, "hit");
  ASSERT_EQ(idle.size(), 3u);
  for (const ObjectHandle& object : idle) {
    EXPECT_FALSE(object->ActiveSelf());
    EXPECT_EQ(object->GetTransform().Parent(), pools.PoolRoot());
    // The template's own position is (1, 2, 3). Filled instances are parked 100 lower: y becomes 2
    // - 100 = -98, x and z stay.
    EXPECT_EQ(object->GetTransform().LocalPosition(), (engine::Vector3{1, -98, 3}));
  }
  EXPECT_EQ(pools.PoolRoot()->GetObject().Name(), "ObjectPool");
  EXPECT_EQ(pools.PoolRoot()->Parent(), &pools.GetTransform());

  std::vector<ObjectHandle> taken = Take("hit", 3);
  for (const ObjectHandle& object : taken) EXPECT_TRUE(object->ActiveSelf());
  EXPECT_EQ(Active("hit"), 3);
  EXPECT_TRUE(pools.Release("hit", taken[0]));
  // taken[1] goes back last and so lies on top; the two gets below must give taken[1], then
  // taken[0].
  EXPECT_TRUE(pools.Release("hit", taken[1]));
  EXPECT_FALSE(taken[1]->ActiveSelf());
  EXPECT_EQ(ObjectHandle(pools.GetObject("hit")), taken[1]);
  EXPECT_EQ(ObjectHandle(pools.GetObject("hit")), taken[0]);
}

TEST_F(PoolTest, GrowsPastItsResidentSizeThenTrimsOnePerIntervalOnlyWhileNothingIsInUse) {
  ReadyPool("hit", 1);
  // One of the three comes from the fill, the other two are made on demand because nothing idle is
  // left.
  std::vector<ObjectHandle> taken = Take("hit", 3);
  EXPECT_EQ(Active("hit"), 3);
  EXPECT_NE(taken[0], taken[1]);
  EXPECT_NE(taken[1], taken[2]);
  // Grown instances are made where the template puts them.
  EXPECT_EQ(taken[2]->GetTransform().LocalPosition(), (engine::Vector3{1, 2, 3}));
  for (const ObjectHandle& object : taken) pools.Release("hit", object);
  EXPECT_EQ(Idle("hit"), 3);
  EXPECT_TRUE(pools.HasInactiveCheck("hit"));

  // 9.5 s and then 0.5 s bracket the 10 s interval: nothing is trimmed before it ends, and a
  // single object at its end, 3 to 2.
  Seconds(9.5);
  EXPECT_EQ(Idle("hit"), 3);
  Seconds(0.5);
  EXPECT_EQ(Idle("hit"), 2);
  // Taking one of the two idle objects leaves 1 and ends the check, so the 20 s that follow trim
  // nothing.
  ObjectHandle inUse(pools.GetObject("hit"));  // something in use: the trim stops
  EXPECT_FALSE(pools.HasInactiveCheck("hit"));
  Seconds(20);
  EXPECT_EQ(Idle("hit"), 1);
  pools.Release("hit", inUse);
  // The return brings the pool to 2 objects against a resident size of 1. The next interval
  // removes one, and with nothing above the resident size the check ends.
  Seconds(10);
  EXPECT_EQ(Idle("hit"), 1);
  EXPECT_FALSE(pools.HasInactiveCheck("hit"));
  Seconds(20);
  EXPECT_EQ(Idle("hit"), 1);  // the resident size stays
}

TEST_F(PoolTest, PurgesHandedOutObjectsTheirUsersDestroyedOnePerIntervalAndNeverHandsThemOut) {
  ReadyPool("hit", 3);
  std::vector<ObjectHandle> taken = Take("hit", 3);
  taken[0]->Destroy();
  taken[1]->Destroy();
  Frames(1);
  // The pool is not told when a user destroys an object, so both dead entries still count as
  // active until the timed check finds them, one per interval: 3, 2, 1.
  EXPECT_EQ(Active("hit"), 3);
  Seconds(10);
  EXPECT_EQ(Active("hit"), 2);
  Seconds(10);
  EXPECT_EQ(Active("hit"), 1);
  EXPECT_TRUE(pools.HasActiveCheck("hit"));

  // Given back after its user destroyed it: the entry goes, nothing is parked.
  taken[2]->Destroy();
  // Destroy takes effect at the end of the frame, so this handle still reaches an object when it
  // is released. The pool has to notice the pending destruction, or it would park an object about
  // to vanish.
  pools.Release("hit", taken[2]);
  EXPECT_EQ(Active("hit"), 0);
  EXPECT_EQ(Idle("hit"), 0);
  Frames(1);
  // Nothing is idle, so this get has to make a new instance.
  ObjectHandle fresh(pools.GetObject("hit"));
  ASSERT_TRUE(fresh);
  for (const ObjectHandle& dead : taken) EXPECT_NE(fresh, dead);
}

TEST_F(PoolTest, AnIdleObjectDestroyedThisFrameIsNeverTaken) {
  GameObjectPool& pool = ReadyPool("hit", 2);
  std::vector<ObjectHandle> idle;
  pool.GetOPoolObject(&idle, "hit");
  idle[0]->Destroy();  // the top; still alive until the end of the frame
  ObjectHandle taken(pools.GetObject("hit"));
  // The pool passes over the dying object and gives the one beneath it.
  EXPECT_EQ(taken, idle[1]);
}

TEST_F(PoolTest, AnObjectIsNeverParkedTwiceNorAdoptedFromElsewhere) {
  ReadyPool("hit", 1);
  ObjectHandle taken(pools.GetObject("hit"));
  pools.Release("hit", taken);
  // Recording starts after the proper release, so it covers the two wrong ones.
  Problems problems;
  pools.Release("hit", taken);
  EXPECT_TRUE(problems.Mention("is already back in the pool"));
  ObjectHandle stranger(E().CreateObject("Stranger"));
  pools.Release("hit", stranger);
  EXPECT_TRUE(problems.Mention("was not handed out by this pool"));
  EXPECT_EQ(Idle("hit"), 1);
  // The refused object is left as it was, still active and not parked.
  EXPECT_TRUE(stranger->ActiveSelf());
  // Two gets reveal a double entry: had the object been parked twice, the second get would give it
  // to a second user. Instead the pool grows.
  EXPECT_EQ(ObjectHandle(pools.GetObject("hit")), taken);
  EXPECT_NE(ObjectHandle(pools.GetObject("hit")), taken);
}

// layerAfterReturn is what the root should have; the child's expected layer is worked out in the
// test from restore.
struct LayerCase {
  bool restore;
  int layerAfterReturn;
};

class PoolLayers : public PoolTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(PoolLayers, ReturningRestoresTheTemplatesLayerOnTheTreeOnlyWhenAsked) {
  ReadyPool("hit", 1, GetParam().restore);
  ObjectHandle taken(pools.GetObject("hit"));
  engine::Object& spark = taken->GetTransform().Find("Spark")->GetObject();
  // Root and child get different layers, 7 and 8. With restoring on, both must return to the
  // template's 3, so resetting the root alone would fail; with it off, each keeps its own.
  taken->SetLayer(7);
  spark.SetLayer(8);
  pools.Release("hit", taken);
  EXPECT_EQ(taken->Layer(), GetParam().layerAfterReturn);
  EXPECT_EQ(spark.Layer(), GetParam().restore ? 3 : 8);
}

// The empty first argument gives the test instances no name prefix.
INSTANTIATE_TEST_SUITE_P(, PoolLayers, ::testing::Values(LayerCase{true, 3}, LayerCase{false, 7}));

TEST_F(PoolTest, NormalisingWithAnIdleObjectDestroysTheReturnedOneAndKeepsOne) {
  ReadyPool("hit", 3);
  std::vector<ObjectHandle> taken = Take("hit", 2);
  // Before this call 1 object is idle and 2 are active. As an idle one exists, the returned object
  // is destroyed instead of parked: idle stays 1, active falls to 1, and the pool's size drops
  // from 3 to 1.
  pools.Release("hit", taken[0], /*isNormalize=*/true);
  Frames(1);
  EXPECT_FALSE(taken[0]);
  EXPECT_EQ(Idle("hit"), 1);
  EXPECT_EQ(Active("hit"), 1);  // the destroyed one's entry is gone at once
  EXPECT_EQ(pools.GetPoolSize("hit"), 1);
}

TEST_F(PoolTest, AnUnusedPoolDestroysItselfAndReleasesItsTemplate) {
  // The fixture keeps the template loaded, so the test compares with a starting count rather than
  // with zero.
  const int before = References(kHitPath);
  ReadyPool("hit", 0);
  EXPECT_EQ(References(kHitPath), before + 1);
  EXPECT_EQ(Idle("hit"), 1);  // an initial size of 0 still fills one
  ObjectHandle taken(pools.GetObject("hit"));
  pools.Release("hit", taken);
  // The resident size is 0, so nothing holds the last idle object. The check at 10 s removes it
  // and the pool with it, and the template reference goes back in the same step.
  Seconds(10);
  EXPECT_EQ(pools.GetPool("hit"), nullptr);
  EXPECT_EQ(References(kHitPath), before);
  // The pool and its reference are gone already, but the object itself lives until the frame ends.
  Frames(1);
  EXPECT_FALSE(taken);
  EXPECT_FALSE(pools.HasInactiveCheck("hit"));
}

TEST_F(PoolTest, DestroyingAPoolReleasesItsTemplateAndItsObjectsAlsoThoseInUse) {
  const int before = References(kHitPath);
  ReadyPool("hit", 2);
  ObjectHandle inUse(pools.GetObject("hit"));
  EXPECT_TRUE(pools.DestroyObject("hit"));
  // The name is no longer known, so a second destruction reports false.
  EXPECT_FALSE(pools.DestroyObject("hit"));
  EXPECT_EQ(References(kHitPath), before);
  EXPECT_FALSE(pools.HasActiveCheck("hit"));
  Frames(1);
  EXPECT_FALSE(inUse);
  EXPECT_EQ(pools.PoolRoot()->ChildCount(), 0);
}

TEST_F(PoolTest, APoolDestroyedWhileItsTemplateLoadsNeverFillsAndGivesTheTemplateBack) {
  const std::string path = Res("Effects/Other.prefab");  // not loaded yet: its bundle opens on a worker
  auto pool = pools.CreatePool("other", path);
  std::shared_ptr<Strata::Asset> asset = Cached(path);
  ASSERT_TRUE(asset);
  // The load must still be running here, otherwise the test would miss the window between request
  // and completion.
  ASSERT_FALSE(asset->isDone());
  int asked = 0;
  pools.GetObjectAsync(
      [&](engine::Object* object) {
        ++asked;
        EXPECT_EQ(object, nullptr);
      },
      "other");
  EXPECT_TRUE(pools.DestroyObject("other"));
  EXPECT_EQ(asked, 1);  // the waiting caller hears at once
  // The reference is given back inside DestroyObject, although the load goes on. It is driven to
  // its end below to show that a late completion does not fill the pool.
  EXPECT_EQ(asset->referenceCount(), 0);
  ASSERT_TRUE(StepUntil([&] { return asset->isDone(); }));
  Frames(3);
  // The test still holds its own pointer, so the pool can be asked after the manager has dropped
  // it.
  EXPECT_FALSE(pool->PoolIsReady());
  EXPECT_EQ(pool->GetPoolCurAllSize(), 0);
  EXPECT_EQ(pools.PoolRoot()->ChildCount(), 0);
  EXPECT_EQ(Cached(path), nullptr);  // unloaded by the sweep
}

TEST_F(PoolTest, AnAsynchronousGetWaitsForTheFillOrHearsThereIsNoPool) {
  std::vector<engine::Object*> got;
  // With a path the call creates the pool itself. Its fill makes 2 objects and the waiting caller
  // receives one, which leaves 1 idle and 1 active.
  pools.GetObjectAsync([&](engine::Object* object) { got.push_back(object); }, "other", Res("Effects/Other.prefab"), 2);
  EXPECT_TRUE(got.empty());
  ASSERT_TRUE(StepUntil([&] { return !got.empty(); }));
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(Idle("other"), 1);
  EXPECT_EQ(Active("other"), 1);

  Problems problems;
  pools.GetObjectAsync([&](engine::Object* object) { got.push_back(object); }, "nothing");
  // Without a pool or a path there is nothing to wait for, so the callback has run with null
  // before the call returns. The size is asserted first because got[1] is read next.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], nullptr);
  EXPECT_TRUE(problems.Mention("pool == null, poolName = nothing"));
}

TEST_F(PoolTest, GettingFromANewPoolWhoseTemplateIsLoadedGivesAnInstanceAtOnce) {
  // This instance is made ahead of the fill and not taken from it: the fill still adds its full 2,
  // so the pool ends with 2 idle and 1 active.
  ObjectHandle first(pools.GetObject("hit", kHitPath, 2));
  ASSERT_TRUE(first);
  EXPECT_EQ(Active("hit"), 1);
  ASSERT_TRUE(StepUntil([&] { return pools.GetPool("hit")->PoolIsReady(); }));
  EXPECT_EQ(Idle("hit"), 2);
}

TEST_F(PoolTest, ANewPoolWhoseTemplateHasNotLoadedGivesNothingWithoutFailing) {
  Problems problems;
  // The pool is registered before its template proves to be missing. The null result therefore
  // comes with two messages, and the name stays in the manager.
  EXPECT_EQ(pools.GetObject("miss", kMissPath), nullptr);
  EXPECT_TRUE(problems.Mention("No find asset " + kMissPath));
  EXPECT_TRUE(problems.Mention("No object available in pool. Consider setting fixedSize to false.: miss"));
  EXPECT_NE(pools.GetPool("miss"), nullptr);  // registered, never ready
  EXPECT_EQ(pools.GetObject("nowhere"), nullptr);
  EXPECT_TRUE(problems.Mention("Invalid pool name specified: nowhere"));
  EXPECT_FALSE(pools.Release("nowhere", nullptr));
  EXPECT_TRUE(problems.Mention("No pool available with name: nowhere"));
}

TEST_F(PoolTest, CreatingAnExistingPoolOnlyChangesItsSizes) {
  int finished = 0;
  auto first = pools.CreatePool("hit", kHitPath, 10, false, 2, 20, [&](GameObjectPool&) { ++finished; });
  ASSERT_TRUE(StepUntil([&] { return first->PoolIsReady(); }));
  auto second =
      pools.CreatePool("hit", Res("Effects/Other.prefab"), 10, false, 4, 3, [&](GameObjectPool&) { ++finished; });
  Frames(2);
  EXPECT_EQ(second, first);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(pools.GetPoolSize("hit"), 4);
  EXPECT_EQ(pools.GetPoolMaxSize("hit"), 4);
  EXPECT_EQ(pools.GetPoolCurSize("hit"), 2);
}

TEST_F(PoolTest, SizesAreSetRebasedAndReadAsZeroForUnknownPools) {
  ReadyPool("hit", 3);
  // A maximum below the size is raised to it: 5 and 2 become 5 and 5.
  pools.SetPoolLimit("hit", 5, 2);
  EXPECT_EQ(pools.GetPoolSize("hit"), 5);
  EXPECT_EQ(pools.GetPoolMaxSize("hit"), 5);

  GameObjectPool& rebased = ReadyPool("seven", 7);
  rebased.SetPoolLimit(3, 10);
  // Rebasing takes the 7 objects the pool holds as its new size and twice that, 14, as its
  // maximum, overriding the 3 and 10 set just before.
  rebased.UpdatePoolSize("seven");
  EXPECT_EQ(rebased.GetPoolInitSize(), 7);
  EXPECT_EQ(rebased.GetPoolMaxSize(), 14);

  for (auto query :
       {&ObjectPoolManager::GetPoolSize, &ObjectPoolManager::GetPoolCurSize, &ObjectPoolManager::GetPoolMaxSize}) {
    EXPECT_EQ((pools.*query)("unknown"), 0);
  }
}

TEST_F(PoolTest, FuzzyDestructionMatchesCaseSensitiveSubstrings) {
  // The text matches at the start of hit_a and at the end of big_hit; Hit differs in case and
  // survives.
  for (const char* name : {"hit_a", "big_hit", "Hit"}) pools.CreatePool(name, kHitPath);
  pools.FuzzyDestroyPools("hit");
  EXPECT_EQ(pools.GetPool("hit_a"), nullptr);
  EXPECT_EQ(pools.GetPool("big_hit"), nullptr);
  EXPECT_NE(pools.GetPool("Hit"), nullptr);
}

TEST_F(PoolTest, RebasingEverythingDestroysThePoolsLeftEmpty) {
  ReadyPool("hit", 1);
  ObjectHandle kept(pools.GetObject("hit"));
  kept->Destroy();
  pools.Release("hit", kept);  // no objects left
  ReadyPool("full", 2);
  // "hit" now counts 0 objects and is destroyed, while "full" is rebased to the 2 it holds.
  pools.UpdateObjectPoolSize();
  EXPECT_EQ(pools.GetPool("hit"), nullptr);
  EXPECT_EQ(pools.GetPoolSize("full"), 2);
}

TEST_F(PoolTest, CreatePoolAsyncCreatesNothing) {
  pools.CreatePoolAsync("hit", kHitPath);
  EXPECT_EQ(pools.PoolCount(), 0u);
}

// ---- preloading ----

class PreloadTest : public PoolTest {
 protected:
  static PreloadPoolRecord Record(const std::string& name, const std::string& path, int initSize = 1) {
    // Fields not named here, the check interval among them, keep the record's defaults.
    return PreloadPoolRecord{.poolName = name, .poolPath = path, .initSize = initSize, .maxSize = 10};
  }
  std::vector<bool> calls;
  // Each report appends its result, so a key that reports twice shows up as an extra element.
  Tarnwell::ObjectPoolManager::FinishCallback Recorder() {
    return [this](bool ready) { calls.push_back(ready); };
  }
};

TEST_F(PreloadTest, ATableOfPoolsReportsOnceWhenAllAreReady) {
  // The first template is loaded already and the second is not, so the single report has to wait
  // for the slower pool.
  pools.PreloadPool("battle", std::vector{Record("hit", kHitPath, 2), Record("other", Res("Effects/Other.prefab"))},
                    Recorder());
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(pools.PreloadPending("battle"));
  ASSERT_TRUE(StepUntil([&] { return !calls.empty(); }));
  EXPECT_EQ(calls, std::vector<bool>{true});
  EXPECT_TRUE(pools.GetPool("hit")->PoolIsReady());
  EXPECT_TRUE(pools.GetPool("other")->PoolIsReady());
  EXPECT_EQ(pools.GetPoolCurSize("hit"), 2);
  EXPECT_EQ(pools.GetPool("hit")->CheckTime(), 10);  // 0 in the table means the default
  // Further frames would expose a second report for the same key.
  Frames(3);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_FALSE(pools.PreloadPending("battle"));
}

TEST_F(PreloadTest, PoolsThatExistAlreadyReportAtOnceAndAMissingTableReportsFalse) {
  ReadyPool("hit", 1);
  pools.PreloadPool("again", std::vector{Record("hit", kHitPath)}, Recorder());
  // No frame was stepped in between: the callback ran inside PreloadPool.
  EXPECT_EQ(calls, std::vector<bool>{true});
  pools.PreloadPool("none", std::nullopt, Recorder());
  // An empty key, like the absent table above, reports false within the call and leaves nothing
  // waiting.
  pools.PreloadPool("", std::vector{Record("hit", kHitPath)}, Recorder());
  EXPECT_EQ(calls, (std::vector<bool>{true, false, false}));
}

TEST_F(PreloadTest, APoolStillLoadingIsWaitedForAndOneThatNeverLoadsReportsFalse) {
  pools.CreatePool("hit", kHitPath);  // fills on the next frame
  pools.PreloadPool("loading", std::vector{Record("hit", kHitPath)}, Recorder());
  EXPECT_TRUE(calls.empty());
  ASSERT_TRUE(StepUntil([&] { return !calls.empty(); }));
  EXPECT_EQ(calls, std::vector<bool>{true});

  pools.PreloadPool("broken", std::vector{Record("miss", kMissPath)}, Recorder());
  // A template that cannot load would never make its pool ready. The wait must end with false and
  // drop the key, or it would stay pending for good.
  Frames(2);
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  EXPECT_FALSE(pools.PreloadPending("broken"));
}

TEST_F(PreloadTest, TwoKeysReadyInOneFrameReportInConsecutiveSteps) {
  // In this test true and false tell the two keys apart; they do not say whether the pools are
  // ready.
  pools.PreloadPool("a", std::vector{Record("hit", kHitPath)}, [&](bool) { calls.push_back(true); });
  pools.PreloadPool("b", std::vector{Record("hit2", kHitPath)}, [&](bool) { calls.push_back(false); });
  Frames(1);  // both pools fill in this frame; the monitor reports one key
  EXPECT_EQ(calls.size(), 1u);
  Frames(1);
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(PreloadTest, DestroyingEverythingTellsTheWaitingKeys) {
  pools.PreloadPool("late", std::vector{Record("other", Res("Effects/Other.prefab"))}, Recorder());
  pools.DestroyAllObject();
  EXPECT_EQ(pools.PoolCount(), 0u);
  // The waiting key is told false exactly once, within two frames of its pool being destroyed.
  Frames(2);
  EXPECT_EQ(calls, std::vector<bool>{false});
}

}  // namespace
}  // namespace resources_test
