/*
 * Drives a Lua state from C++ through chunks, script files, dotted names and function references,
 * and checks both the results and the reported error texts. Script sources come from the fixture's
 * `scripts` map, which stands behind DoFile, dofile, loadfile and require alike. Failures do not
 * throw into the tests: calls return something false and the text lands in `errors`. The later
 * tests cover the limits of a state's use, which are the owning thread, the stack size, and
 * closing it during or before a call.
 */
#include "lua_fixture.h"

#include <atomic>
#include <thread>

namespace lua::testing {
namespace {

using ::testing::HasSubstr;

using StateTest = LuaTest;

TEST_F(StateTest, OpensStandardLibrariesWithTheJitOn) {
  EXPECT_TRUE(state.JitEnabled());
  for (const char* library : {"string", "table", "math", "io", "os", "debug", "package", "bit", "jit"}) {
    EXPECT_TRUE(Eval<bool>(std::string("type(") + library + ") == 'table'")) << library;
  }
  EXPECT_TRUE(Eval<bool>("require('ffi') ~= nil"));
  EXPECT_TRUE(errors.empty());
}

TEST_F(StateTest, LoadsTheInstalledCModules) {
  struct Case {
    const char* module;
    // An expression over `m`, the loaded module. For example, lpeg's match returns the position
    // after the match, so 'ab' against 'abc' gives 3.
    const char* probe;  // true when the module works
  };
  const Case cases[] = {
      {"cjson", "m.encode({1, 2}) == '[1,2]'"},
      {"cjson.safe", "m.decode('{bad') == nil"},
      {"lpeg", "m.match(m.P('ab'), 'abc') == 3"},
      {"socket.core", "type(m.gettime()) == 'number'"},
  };
  for (const Case& c : cases) {
    // Wraps the probe in a function whose argument is the required module, so `m` is a local and
    // no global is left behind for the next case.
    EXPECT_TRUE(Eval<bool>(std::string("(function(m) return ") + c.probe + " end)(require('" + c.module + "'))"))
        << c.module;
  }
}

TEST_F(StateTest, ModulesMissingFromThisBuildFailClearly) {
  for (const char* module : {"pb", "sproto.core", "protobuf.c"}) {
    const std::string error = RunFailing(std::string("require('") + module + "')");
    EXPECT_THAT(error, HasSubstr(std::string("module '") + module + "' is not available in this build"));
  }
}

TEST_F(StateTest, ErrorsAreReportedWithTraceback) {
  const std::string error = RunFailing("local function inner() error('boom') end\ninner()");
  EXPECT_THAT(error, HasSubstr("chunk:1: boom"));
  EXPECT_THAT(error, HasSubstr("stack traceback:"));
  EXPECT_THAT(error, HasSubstr("inner"));
  EXPECT_THAT(RunFailing("this is not lua"), HasSubstr("chunk:1:"));
}

TEST_F(StateTest, RunsFilesAndModulesThroughTheLoader) {
  // The script requires 'common.util' while the map holds "common/util": dots in a module name
  // become slashes before the loader is asked. DoFile names are looked up as they are, so
  // "Main.lua.txt" keeps its dots.
  scripts["Main.lua.txt"] = "local util = require('common.util')\nfunction Main() return util.twice(21) end";
  scripts["common/util"] = "return { twice = function(x) return 2 * x end }";
  scripts["broken"] = "error('from file')";
  ASSERT_TRUE(state.DoFile("Main.lua.txt"));
  EXPECT_EQ(state.CallFunction<int>("Main"), 42);

  EXPECT_FALSE(state.DoFile("Missing.lua.txt"));
  EXPECT_THAT(errors.back(), HasSubstr("cannot open Missing.lua.txt"));
  EXPECT_FALSE(state.DoFile("broken"));
  EXPECT_THAT(errors.back(), HasSubstr("broken:1: from file"));
  EXPECT_EQ(Eval<int>("dofile('common/util').twice(2)"), 4);
  EXPECT_TRUE(Eval<bool>("loadfile('nope') == nil"));
  EXPECT_THAT(RunFailing("require('nope')"), HasSubstr("no script 'nope' from the script loader"));
}

TEST_F(StateTest, CallsGlobalsByDottedName) {
  Run("GlobalFunc = { Sum = function(a, b, c) return a + b + c end }\nfunction Echo(s) return s end");
  // Integer and float arguments mix freely, as each becomes a Lua number: 1 + 2.5 + 3 = 6.5.
  EXPECT_EQ(state.CallFunction<double>("GlobalFunc.Sum", 1, 2.5f, 3), 6.5);
  EXPECT_EQ(state.CallFunction<std::string>("Echo", "hi"), "hi");
  EXPECT_TRUE(state.GetFunction("GlobalFunc.Sum"));

  errors.clear();
  // These are a missing field, a missing root table, a path that runs through a function, and an
  // empty name. None of them may raise or report.
  for (const char* missing : {"GlobalFunc.Nope", "Nope.Deeper.Still", "GlobalFunc.Sum.x", ""}) {
    EXPECT_FALSE(state.CallFunction(missing)) << missing;
    EXPECT_FALSE(state.GetFunction(missing)) << missing;
  }
  EXPECT_TRUE(errors.empty()) << "a missing function is skipped silently";
}

TEST_F(StateTest, SetsAndGetsDottedGlobals) {
  // Config does not exist yet, so the setter has to create both Config and Config.net on the way
  // to the last name.
  EXPECT_TRUE(state.SetGlobal("Config.net.port", 8080));
  EXPECT_EQ(Eval<int>("Config.net.port"), 8080);
  EXPECT_EQ(state.GetGlobal<int>("Config.net.port"), 8080);
  EXPECT_EQ(state.GetGlobal<int>("Config.none"), std::nullopt);
  Run("Plain = 1");
  // A number in the middle of the path is reported and not replaced by a table.
  EXPECT_FALSE(state.SetGlobal("Plain.x", 1));
  EXPECT_THAT(errors.back(), HasSubstr("'Plain' is not a table"));
}

TEST_F(StateTest, CallsFromAnotherThreadAreRefused) {
  Run("calls = 0\nfunction Count() calls = calls + 1 end");
  FunctionRef count = state.GetFunction("Count");
  // Counts on the worker and is compared after the join. The four operations cover calling by
  // name, calling through a reference, running a chunk and looking up a function.
  std::atomic<int> refused{0};
  std::thread worker([&] {
    refused += state.CallFunction("Count") ? 0 : 1;
    refused += count.Call() ? 0 : 1;
    refused += state.DoString("calls = 100") ? 0 : 1;
    refused += state.GetFunction("Count") ? 0 : 1;
  });
  worker.join();
  EXPECT_EQ(refused, 4);
  ASSERT_EQ(errors.size(), 4u);  // the worker is joined, so its reports are visible here
  EXPECT_THAT(errors.front(), HasSubstr("does not own the Lua state"));
  // Still 0, so neither Count nor the assignment of 100 ran. The reference itself survives the
  // refusal and works again on the owning thread.
  EXPECT_EQ(Eval<int>("calls"), 0);
  EXPECT_TRUE(count.Call());
}

TEST_F(StateTest, StackGrowthFailureIsStackOverflow) {
  EXPECT_TRUE(state.EnsureStack(100));
  errors.clear();
  EXPECT_FALSE(state.EnsureStack(10'000'000));
  ASSERT_FALSE(errors.empty());
  EXPECT_THAT(errors.back(), HasSubstr("stack overflow"));
  // A refused growth must leave nothing behind on the stack.
  EXPECT_EQ(lua_gettop(state.L()), 0);
}

TEST_F(StateTest, CollectsGarbage) {
  Run("junk = {} for i = 1, 100000 do junk[i] = { i } end");
  // Measured while the global still holds 100,000 small tables. Clearing it makes them
  // unreachable, and the explicit collection then has to bring the figure down.
  const std::size_t before = state.MemoryBytes();
  Run("junk = nil");
  state.CollectGarbage();
  EXPECT_LT(state.MemoryBytes(), before);
}

TEST_F(StateTest, CloseIsRefusedWhileAScriptRuns) {
  ClassBuilder<State>(state, "Host").Static("Close", [this] { state.Close(); });
  // The assignment after Host.Close() shows that the refusal is reported without raising a Lua
  // error: the chunk runs on to its end, and Run's own assertion holds.
  Run("Host.Close() still = 'running'");
  EXPECT_THAT(errors.back(), HasSubstr("Close refused: a Lua call is still running"));
  EXPECT_EQ(Eval<std::string>("still"), "running");
}

TEST_F(StateTest, ClosedStateRefusesCalls) {
  // Outlives the closed state on purpose: both calling and releasing it must cope with a state
  // that is gone.
  FunctionRef f;
  Run("function F() end");
  f = state.GetFunction("F");
  state.Close();
  EXPECT_EQ(state.L(), nullptr);
  EXPECT_FALSE(state.DoString("x = 1"));
  EXPECT_FALSE(f.Call());
  f.Reset();  // releasing after close is a no-op
}

}  // namespace
}  // namespace lua::testing
