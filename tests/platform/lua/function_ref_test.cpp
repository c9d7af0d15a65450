/*
 * Tests FunctionRef, which lets C++ hold and call a Lua function. Copies share one reference in
 * the state, which goes when the last copy is reset or when any copy is disposed. DisposeLater, or
 * a release on another thread, only queues it until the owner thread calls DrainReleases. Held
 * shows how many references the test has, and the Lua global hits shows which calls really ran.
 */
#include "lua_fixture.h"

#include <thread>

namespace lua::testing {
namespace {

using ::testing::HasSubstr;

class FunctionRefTest : public LuaTest {
 protected:
  FunctionRefTest() {
    Run("hits = 0\nfunction Hit(n) hits = hits + (n or 1) return hits end\n"
        "function Fail() error('callback failed') end");
    // Taken after the script has run, so references that existed before the test body are not
    // counted.
    baseRefs = state.LiveFunctionRefCount();
  }
  std::int64_t Held() const { return state.LiveFunctionRefCount() - baseRefs; }
  std::int64_t baseRefs = 0;
};

TEST_F(FunctionRefTest, CallsWithConvertedArgumentsAndResult) {
  FunctionRef hit = state.GetFunction("Hit");
  ASSERT_TRUE(hit);
  EXPECT_TRUE(hit.Call(2));
  // The first call made hits 2 and this one makes it 5. The call without arguments then adds the
  // default of 1, which gives 6.
  EXPECT_EQ(hit.Call<int>(3), 5);
  EXPECT_TRUE(hit());
  EXPECT_EQ(Eval<int>("hits"), 6);
}

TEST_F(FunctionRefTest, ErrorInsideIsReportedWithTraceback) {
  FunctionRef fail = state.GetFunction("Fail");
  EXPECT_FALSE(fail.Call());
  ASSERT_FALSE(errors.empty());
  EXPECT_THAT(errors.back(), HasSubstr("callback failed"));
  EXPECT_THAT(errors.back(), HasSubstr("stack traceback:"));
  // The untyped call reports failure as false, the typed one as an empty optional.
  EXPECT_EQ(fail.Call<int>(), std::nullopt);
}

TEST_F(FunctionRefTest, LastCopyReleasesTheFunction) {
  {
    FunctionRef a = state.GetFunction("Hit");
    FunctionRef b = a;
    EXPECT_EQ(Held(), 1);
    a.Reset();
    // Resetting a gives up only its own share; b still keeps the function alive.
    EXPECT_EQ(Held(), 1);
    EXPECT_TRUE(b.Call());
  }
  EXPECT_EQ(Held(), 0);
}

TEST_F(FunctionRefTest, DisposeReleasesEveryCopy) {
  FunctionRef a = state.GetFunction("Hit");
  FunctionRef b = a;
  a.Dispose();
  EXPECT_EQ(Held(), 0);
  // Unlike Reset, Dispose also empties the other copies. Calling one afterwards returns false and
  // does not crash.
  EXPECT_FALSE(b);
  EXPECT_FALSE(b.Call());
}

TEST_F(FunctionRefTest, DisposeLaterKeepsItCallableUntilTheNextDrain) {
  FunctionRef a = state.GetFunction("Hit");
  a.DisposeLater();
  EXPECT_TRUE(a.Call());
  EXPECT_EQ(Held(), 1);
  state.DrainReleases();
  EXPECT_EQ(Held(), 0);
  EXPECT_FALSE(a.Call());
  // Only the call before the drain reached Lua; the one after it was turned away.
  EXPECT_EQ(Eval<int>("hits"), 1);
}

TEST_F(FunctionRefTest, DroppedOnAnotherThreadIsReleasedOnTheOwnerThread) {
  FunctionRef ref = state.GetFunction("Hit");
  // The reference is moved into the thread, so the worker drops the last copy. The join makes sure
  // that has happened before the count is read.
  std::thread worker([moved = std::move(ref)]() mutable { moved.Reset(); });
  worker.join();
  EXPECT_EQ(Held(), 1) << "the worker must not touch the state";
  state.DrainReleases();
  EXPECT_EQ(Held(), 0);
  EXPECT_TRUE(errors.empty());
}

TEST_F(FunctionRefTest, DisposedOnAnotherThreadIsReleasedOnTheOwnerThread) {
  FunctionRef ref = state.GetFunction("Hit");
  FunctionRef copy = ref;
  std::thread worker([&ref] { ref.Dispose(); });
  worker.join();
  // The worker's Dispose has only queued the release, although a copy still exists here.
  EXPECT_EQ(Held(), 1);
  state.DrainReleases();
  EXPECT_EQ(Held(), 0);
  EXPECT_FALSE(copy);
}

TEST_F(FunctionRefTest, NativeCallbackParameters) {
  struct Keeper {
    FunctionRef kept;
    std::function<int(int)> adder;
  } keeper;
  ClassBuilder<Keeper>(state, "Keeper")
      .Method("Keep", [](Keeper& k, FunctionRef f) { k.kept = std::move(f); })
      .Method("KeepAdder", [](Keeper& k, std::function<int(int)> f) { k.adder = std::move(f); });
  // Pushed by pointer, so the local keeper stays owned by C++ and the script's callbacks end up in
  // its fields.
  lua::Push(state.L(), &keeper);
  lua_setglobal(state.L(), "keeper");
  Run("keeper:Keep(function(x) hits = hits + x end)\nkeeper:KeepAdder(function(x) return x + 1 end)");
  EXPECT_TRUE(keeper.kept.Call(5));
  EXPECT_EQ(keeper.adder(41), 42);
  // A nil argument arrives as an empty FunctionRef and replaces the callback kept before.
  Run("keeper:Keep(nil)");
  EXPECT_FALSE(keeper.kept);
  // Only the kept callback, called with 5, touches hits; the adder just returns its result.
  EXPECT_EQ(Eval<int>("hits"), 5);
}

}  // namespace
}  // namespace lua::testing
