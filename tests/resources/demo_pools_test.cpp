// The demo content's pooling script against the demo's templates, with the
// script host's helpers stood in by two small tables.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "lua/binding.h"
#include "resources/object_pool_manager.h"
#include "resources/resources_lua.h"
#include "resources_fixture.h"

namespace resources_test {
namespace {

namespace fs = std::filesystem;

// Not from __FILE__: the compiler cache makes that path relative to the
// build folder, which is not where the tests run.
const fs::path kDemo = fs::path(TARNWELL_CONTENT_DIR) / "demo";

std::map<std::string, std::string> DemoTemplates() {
  std::map<std::string, std::string> files;
  for (const char* name : {"DemoHit.prefab", "DemoDamageText.prefab"}) {
    files[std::string("Effects/") + name] = enginetest::ReadFile(kDemo / "package/Assets/ResSource/Effects" / name);
  }
  return files;
}

class DemoPoolsTest : public ResourcesTest {
 protected:
  DemoPoolsTest()
      : ResourcesTest(DemoTemplates()),
        state({.errorSink = [this](std::string_view text) { errors += std::string(text) + "\n"; }}),
        pools(*E().CreateObject("GameManager")->AddComponent<Tarnwell::ObjectPoolManager>()) {
    ResManager::RegisterResourcesLua(state);
    state.SetGlobal("demoPools", engine::Handle<Tarnwell::ObjectPoolManager>(&pools));
    state.DoString(R"(
      LuaHelper = {GetObjectPoolManager = function() return demoPools end}
      Util = {Log = function() end}
    )");
  }
  lua::State state;
  std::string errors;
  Tarnwell::ObjectPoolManager& pools;
};

TEST_F(DemoPoolsTest, TheDemoScriptPreloadsItsPoolsAndCyclesTheirObjects) {
  const std::string script = enginetest::ReadFile(kDemo / "Code/Tarnwell/Lua/PoolDemo.lua.txt");
  ASSERT_FALSE(script.empty()) << "cannot read the demo's PoolDemo.lua.txt under " << kDemo;
  ASSERT_TRUE(state.DoString(script)) << errors;
  ASSERT_TRUE(state.CallFunction("PoolDemo.Start")) << errors << state.LastCallProblem();
  ASSERT_TRUE(StepUntil([&] { return state.GetGlobal<bool>("PoolDemo.state.ready").has_value(); }));
  EXPECT_TRUE(state.GetGlobal<bool>("PoolDemo.state.ready").value_or(false));
  for (int frame = 0; frame < 40; ++frame) {
    ASSERT_TRUE(state.CallFunction("PoolDemo.Update")) << errors << state.LastCallProblem();
    E().Step();
  }
  EXPECT_EQ(state.GetGlobal<int>("PoolDemo.state.taken"), 50);
  EXPECT_GT(state.GetGlobal<int>("PoolDemo.state.returned").value_or(0), 40);
  // Three hit effects at a time at most: the pool never grew past them.
  EXPECT_LE(pools.GetPool("demo_hit")->GetPoolCurAllSize(), 4);
  EXPECT_TRUE(errors.empty()) << errors;
}

}  // namespace
}  // namespace resources_test
