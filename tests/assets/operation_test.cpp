/*
 * Steps the engine frame by frame to check how operations and loadables advance under a time
 * budget, finish, fail and are released. Small test classes count the calls made on them, and the
 * Updater, created by the fixture before each test body, drives them as the engine steps. Time
 * comes from a virtual clock, so a test can use up the budget without waiting. Start and Load
 * deliver no completion themselves; it arrives with a later step, which is why the tests step
 * before they check.
 */
#include <gtest/gtest.h>

#include "asset_test_support.h"
#include "assets/loadable.h"
#include "assets/manifest_file.h"
#include "assets/operation.h"
#include "assets/updater.h"
#include "engine/engine.h"

using assets_test::LogCapture;
using assets_test::TempFolder;
using namespace Strata;

namespace {

// Counts its updates; finishes after `finishAfter` of them (never when 0),
// optionally spending `cost` seconds of (virtual) real time per update.
class CountingOperation final : public Operation {
 public:
  int updates = 0;
  int finishAfter = 0;
  double cost = 0;
  // Must be set whenever cost is above 0, since Update then reaches the clock through it.
  engine::Engine* engine = nullptr;
  void Update() override {
    ++updates;
    if (cost > 0) engine->GetVirtualClock()->Advance(cost);
    if (finishAfter > 0 && updates >= finishAfter) Finish();
  }
  std::string_view ClassName() const override { return "CountingOperation"; }
};

// Ends before its first Update. The base Start has to run first, so that the operation has been
// started normally when Finish marks it done.
class FinishingInStart final : public Operation {
 public:
  void Start() override {
    Operation::Start();
    Finish();
  }
};

// Finishes on its first update. An empty failWith means success; other text becomes the error.
class CountingLoadable final : public Loadable {
 public:
  int updates = 0;
  int completions = 0;
  int unusedCalls = 0;
  std::string failWith;
  void OnUpdate() override {
    ++updates;
    Finish(failWith);
  }
  void OnComplete() override { ++completions; }
  void OnUnused() override { ++unusedCalls; }
  std::string_view ClassName() const override { return "CountingLoadable"; }
};

class OperationTest : public testing::Test {
 protected:
  OperationTest() : engine_({.root = dir_.Path()}) { Updater::EnsureCreated(engine_); }
  // The engine is shut down here, while both members still exist.
  ~OperationTest() override { engine_.Shutdown(); }

  // Spends the frame's budget without ending the frame.
  void SpendBudget() { engine_.GetVirtualClock()->Advance(Updater::maxUpdateTimeSlice * 2); }

  // Declared before engine_, so the folder exists when the engine takes its path as root and is
  // removed only after the engine is destroyed.
  TempFolder dir_;
  engine::Engine engine_;
};

}  // namespace

TEST_F(OperationTest, TheDriverIsOnePersistentObject) {
  Updater* first = Updater::EnsureCreated(engine_);
  EXPECT_EQ(Updater::EnsureCreated(engine_), first);
  engine::Object* object = engine_.Find("Updater");
  ASSERT_NE(object, nullptr);
  // Scene changes must not destroy the driver, or work in progress would stop being updated.
  EXPECT_TRUE(object->SurvivesSceneLoads());
  EXPECT_EQ(object->GetComponent<Updater>(), first);
}

TEST_F(OperationTest, AnOperationFinishedInItsStartCompletesOnTheNextFrameOnce) {
  auto operation = std::make_shared<FinishingInStart>();
  int calls = 0;
  operation->completed.push_back([&](Operation& done) {
    ++calls;
    EXPECT_EQ(done.status, OperationStatus::Success);
  });
  operation->Start();
  // Finish alone does not call back. The next step delivers the completion and drops the operation
  // from the processing list, so the step after that finds nothing to repeat.
  EXPECT_EQ(calls, 0);
  engine_.Step();
  EXPECT_EQ(calls, 1);
  engine_.Step();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Operation::Processing().empty());
}

TEST_F(OperationTest, CancelFailsWithUserCancelAndLogsIt) {
  LogCapture log;
  auto operation = std::make_shared<CountingOperation>();
  operation->Start();
  engine_.Step();
  operation->Cancel();
  // Cancel sets status, error and progress at once; the log line is checked only after the next
  // step. Progress reaches 1 even on failure, so it tells that the operation ended, not that it
  // succeeded.
  EXPECT_EQ(operation->status, OperationStatus::Failed);
  EXPECT_EQ(operation->error, "User Cancel.");
  EXPECT_FLOAT_EQ(operation->progress, 1.0f);
  engine_.Step();
  EXPECT_TRUE(log.Contains("Unable to complete CountingOperation with error: User Cancel."));
  EXPECT_TRUE(Operation::Processing().empty());
}

TEST_F(OperationTest, WithTheBudgetSpentNothingIsUpdatedAndTheSweepsWait) {
  auto operation = std::make_shared<CountingOperation>();
  operation->Start();
  auto item = std::make_shared<CountingLoadable>();
  item->Load();
  // A released, finished manifest loader waits in the sweep's list.
  auto loader = ManifestFile::Create("qv", false);
  loader->status = LoadableStatus::SuccessToLoad;
  ManifestFile::Unused().push_back(loader);

  engine_.Step();  // the frame's work: each item updated once, the sweep run
  EXPECT_EQ(operation->updates, 1);
  EXPECT_EQ(item->updates, 1);
  EXPECT_EQ(loader->status, LoadableStatus::Unloaded);

  auto second = std::make_shared<CountingLoadable>();
  second->Load();
  auto waiting = ManifestFile::Create("qw", false);
  waiting->status = LoadableStatus::SuccessToLoad;
  ManifestFile::Unused().push_back(waiting);
  // Two slices now lie behind the frame's start, so the direct calls below find no time left and
  // must touch neither the items nor the sweep's list.
  SpendBudget();
  Loadable::UpdateLoadables();
  Operation::UpdateOperations();
  EXPECT_EQ(operation->updates, 1);
  EXPECT_EQ(second->updates, 0);
  EXPECT_EQ(waiting->status, LoadableStatus::SuccessToLoad);

  // A new step brings a new budget, and what was held back runs once: the operation goes from 1
  // update to 2, and the second item from 0 to 1.
  engine_.Step();
  EXPECT_EQ(operation->updates, 2);
  EXPECT_EQ(second->updates, 1);
  EXPECT_EQ(waiting->status, LoadableStatus::Unloaded);
}

TEST_F(OperationTest, OperationsThatIgnoreTheBudgetRunEvenBehindOrdinaryOnes) {
  auto expensive = std::make_shared<CountingOperation>();
  expensive->engine = &engine_;
  // The first operation alone uses two slices. The ordinary one behind it then gets no update in
  // this frame, while the urgent one, last in the queue, still gets its own.
  expensive->cost = Updater::maxUpdateTimeSlice * 2;
  auto ordinary = std::make_shared<CountingOperation>();
  auto urgent = std::make_shared<CountingOperation>();
  urgent->isIgnoreBusy = true;
  expensive->Start();
  ordinary->Start();
  urgent->Start();
  engine_.Step();
  EXPECT_EQ(expensive->updates, 1);
  EXPECT_EQ(ordinary->updates, 0);
  EXPECT_EQ(urgent->updates, 1);
}

TEST_F(OperationTest, TwoLoadsCountTwoAndOnlyTheLastReleaseMakesTheItemUnused) {
  auto item = std::make_shared<CountingLoadable>();
  item->Load();
  item->Load();
  EXPECT_EQ(item->referenceCount(), 2);
  EXPECT_EQ(item->status, LoadableStatus::Loading);
  engine_.Step();
  EXPECT_EQ(item->status, LoadableStatus::SuccessToLoad);
  EXPECT_EQ(item->completions, 2);  // listed twice: each load gets its completion

  item->Release();
  EXPECT_EQ(item->unusedCalls, 0);
  item->Release();
  EXPECT_EQ(item->unusedCalls, 1);
  // The capture begins only now, so the message can come from the third release alone. That
  // release leaves the count at 0 and does not make it negative.
  LogCapture log;
  item->Release();
  EXPECT_EQ(item->referenceCount(), 0);
  EXPECT_TRUE(log.Contains("Release CountingLoadable"));
}

TEST_F(OperationTest, ALateLoadOfAFinishedItemDeliversItsCompletionAgainNextFrame) {
  auto item = std::make_shared<CountingLoadable>();
  item->Load();
  engine_.Step();
  ASSERT_EQ(item->completions, 1);
  item->Load();
  EXPECT_EQ(item->completions, 1);
  engine_.Step();
  EXPECT_EQ(item->completions, 2);
  // The late load puts the finished item back in the list, so it is updated a second time before
  // its completion is delivered.
  EXPECT_EQ(item->updates, 2);
}

TEST_F(OperationTest, AFailedLoadLogsAndGivesUpItsReference) {
  LogCapture log;
  auto item = std::make_shared<CountingLoadable>();
  item->pathOrURL = "Assets/x.prefab";
  item->failWith = "broken";
  item->Load();
  engine_.Step();
  EXPECT_EQ(item->status, LoadableStatus::FailedToLoad);
  // The failure takes back the reference that Load added, from 1 to 0, so the item becomes unused
  // without a Release by the caller. The completion is still delivered once.
  EXPECT_EQ(item->referenceCount(), 0);
  EXPECT_EQ(item->unusedCalls, 1);
  EXPECT_EQ(item->completions, 1);
  EXPECT_TRUE(log.Contains("Unable to load CountingLoadable Assets/x.prefab with error: broken"));
}

TEST_F(OperationTest, KeptAliveItemsAreNeverReleased) {
  auto item = std::make_shared<CountingLoadable>();
  item->keepAliveOnLoad = true;
  item->Load();
  item->Release();
  // Release leaves the one reference from Load in place, so OnUnused is not reached.
  EXPECT_EQ(item->referenceCount(), 1);
  EXPECT_EQ(item->unusedCalls, 0);
}

TEST_F(OperationTest, ExtraUpdateCallbacksRunUntilRemoved) {
  int calls = 0;
  // The callback captures a local by reference, so it must be removed by its id before the test
  // returns. Two steps run before the removal and one after it, which leaves the count at 2.
  const auto id = Updater::AddUpdateCallback([&] { ++calls; });
  engine_.Step();
  engine_.Step();
  Updater::RemoveUpdateCallback(id);
  engine_.Step();
  EXPECT_EQ(calls, 2);
}
