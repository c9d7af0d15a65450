/*
 * Runs Lua snippets against the registered resource bindings and checks what they did from C++. A
 * snippet leaves its results in Lua globals, which Read fetches by evaluating an expression in the
 * same state. Callbacks of asynchronous calls are awaited by stepping engine frames, and the count
 * of live function references shows whether the bindings let go of a script's callback afterwards.
 */
#include "resources/resources_lua.h"

#include <gtest/gtest.h>

#include <string>

#include "lua/binding.h"
#include "resources/object_pool_manager.h"
#include "resources/resource_mgr_ex.h"
#include "resources_fixture.h"

namespace resources_test {
namespace {

// The scripts' view: a state with the subsystem registered, the pool
// manager in the global `pools` and the Hit template's path in `hitPath`.
class ResourcesLuaTest : public ResourcesTest {
 protected:
  // The base constructor has already started the engine, so E() can be used in the initializer
  // list.
  ResourcesLuaTest()
      : state({.errorSink = [this](std::string_view text) { errors += std::string(text) + "\n"; }}),
        pools(*E().CreateObject("GameManager")->AddComponent<Tarnwell::ObjectPoolManager>()) {
    ResManager::RegisterResourcesLua(state);
    state.SetGlobal("pools", engine::Handle<Tarnwell::ObjectPoolManager>(&pools));
    state.SetGlobal("hitPath", kHitPath);
  }
  bool Run(const std::string& code) { return state.DoString(code); }
  template <class T>
  T Read(const std::string& expression) {
    // An expression that fails reads as T{}, which is false, 0 or an empty string.
    return state.DoString<T>("return " + expression).value_or(T{});
  }

  lua::State state;
  std::string errors;
  Tarnwell::ObjectPoolManager& pools;
};

TEST_F(ResourcesLuaTest, ScriptsPreloadTakeAndReturnPooledObjects) {
  // calls is set before the preload starts, so a callback is counted however early it comes.
  ASSERT_TRUE(Run(R"(
    calls = 0
    pools:PreloadPool("battle", { a = { poolName = "hit", poolPath = hitPath, initSize = 2 } },
                      function(ready) calls = calls + 1; result = ready end)
  )")) << errors;
  ASSERT_TRUE(StepUntil([&] { return Read<int>("calls") > 0; }));
  EXPECT_TRUE(Read<bool>("result"));
  EXPECT_EQ(state.LiveFunctionRefCount(), 0);  // released after its call
  ASSERT_TRUE(Run(R"(
    local pool = pools:GetPool("hit")
    name, ready = pool.poolName, pool.PoolIsReady
    local o = pools:GetObject("hit")
    taken = o.Name
    active = o.ActiveSelf
    released = pools:Release("hit", o)
    idle = pools:GetPoolCurSize("hit")
    unknown = pools:Release("nowhere", o)
  )")) << errors;
  EXPECT_EQ(Read<std::string>("name"), "hit");
  EXPECT_TRUE(Read<bool>("ready"));
  EXPECT_EQ(Read<std::string>("taken"), "Hit");
  EXPECT_TRUE(Read<bool>("active"));
  EXPECT_TRUE(Read<bool>("released"));
  // The pool starts with 2 idle objects, taking one leaves 1, and the release brings it back to 2.
  EXPECT_EQ(Read<int>("idle"), 2);
  EXPECT_FALSE(Read<bool>("unknown"));
}

TEST_F(ResourcesLuaTest, AnAsynchronousGetCallsTheScriptOnceAndADestroyedPoolReadsAsNil) {
  ASSERT_TRUE(Run(R"(
    got = nil
    pools:GetObjectAsync(function(o) got = o end, "hit", hitPath, 1)
    pool = pools:GetPool("hit")
  )")) << errors;
  ASSERT_TRUE(StepUntil([&] { return Read<bool>("got ~= nil"); }));
  EXPECT_EQ(state.LiveFunctionRefCount(), 0);
  // The global pool still refers to the destroyed pool, so a fresh lookup gives nil while using
  // the old value raises a script error.
  ASSERT_TRUE(Run(R"(destroyed = pools:DestroyObject("hit"))"));
  EXPECT_TRUE(Read<bool>("destroyed"));
  EXPECT_TRUE(Read<bool>("pools:GetPool('hit') == nil"));
  EXPECT_FALSE(Run("return pool.poolName"));  // the script kept a pool that is gone
}

TEST_F(ResourcesLuaTest, ScriptsInstantiateReadTextAndWriteFiles) {
  // Instantiate gets a short path without folder prefix or extension, while the text and
  // asynchronous loads get full asset paths.
  ASSERT_TRUE(Run(R"(
    local res = ResourceMgrEx.Instance
    local o = res:Instantiate("Effects/Hit", false)
    made = o.Name
    res:Destroy(o)
    note = res:LoadTextAsset("Assets/ResSource/Text/Note.txt").Text
    saved = res:SaveFile("abc", "notes/n.txt")
    refused = res:SaveFile("abc", "../n.txt")
    async = nil
    res:InstantiateAsync(hitPath, function(o) async = o and o.Name end)
  )")) << errors;
  EXPECT_EQ(Read<std::string>("made"), "Hit");
  // Read before any frame is stepped: Destroy has already given back the first instance's
  // reference, and the pending load holds its own.
  EXPECT_EQ(References(kHitPath), 1);  // the asynchronous instance's
  EXPECT_EQ(Read<std::string>("note"), "a note");
  EXPECT_TRUE(Read<bool>("saved"));
  EXPECT_FALSE(Read<bool>("refused"));
  // The relative path given by the script ends up below the root's data folder.
  EXPECT_EQ(enginetest::ReadFile(root_.Path() / "data" / "notes" / "n.txt"), "abc");
  ASSERT_TRUE(StepUntil([&] { return Read<bool>("async ~= nil"); }));
  EXPECT_EQ(Read<std::string>("async"), "Hit");
  EXPECT_EQ(state.LiveFunctionRefCount(), 0);
}

}  // namespace
}  // namespace resources_test
