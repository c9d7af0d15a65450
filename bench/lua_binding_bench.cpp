// Overhead of the Lua binding layer, each figure beside raw Lua C API baselines.
//
//   BM_LuaCallsBoundMethod    vs BM_LuaCallsCheckingCFunction: acc:Add(i) in a Lua loop;
//                                the baseline checks its arguments as a careful
//                                hand-written binding must (luaL_checkudata,
//                                luaL_checknumber); BM_LuaCallsRawCFunction
//                                checks nothing and is the floor
//   BM_CppCallsLuaThroughRef  vs BM_CppCallsLuaCareful: C++ calls f(a, b, c) -> number;
//                                the baseline does what a safe raw call needs
//                                (lua_checkstack, a traceback handler, a check
//                                of the result's type); BM_CppCallsLuaRaw is
//                                the bare floor
#include "lua/binding.h"

#include <benchmark/benchmark.h>

namespace {

struct Accumulator {
  double total = 0;
  double Add(double x) { return total += x; }
};

constexpr int kLoop = 1000;

// One state for the whole run, errors to stderr.
lua::State& SharedState() {
  static lua::State state;
  return state;
}

// The Lua loop both variants of the first pair run: `acc:Add(i)` kLoop times.
lua::FunctionRef MakeLoop(lua::State& state, const char* accumulatorGlobal) {
  const std::string source =
      std::string("local acc = ") + accumulatorGlobal + "\nreturn function(n) for i = 1, n do acc:Add(i) end end";
  return state.DoString<lua::FunctionRef>(source, "bench loop").value_or(lua::FunctionRef());
}

void BM_LuaCallsBoundMethod(benchmark::State& bench) {
  lua::State& state = SharedState();
  static const bool registered = [&] {
    lua::ClassBuilder<Accumulator>(state, "Accumulator").Method("Add", &Accumulator::Add);
    return true;
  }();
  benchmark::DoNotOptimize(registered);
  Accumulator acc;
  state.SetGlobal("boundAcc", &acc);
  lua::FunctionRef loop = MakeLoop(state, "boundAcc");
  for (auto _ : bench) loop.Call(kLoop);
  benchmark::DoNotOptimize(acc.total);
  bench.SetItemsProcessed(bench.iterations() * kLoop);
}
BENCHMARK(BM_LuaCallsBoundMethod);

// The hand-written equivalent: a full userdata holding the pointer, a
// metatable whose __index table has a plain lua_CFunction.
int RawAdd(lua_State* L) {
  auto* acc = *static_cast<Accumulator**>(lua_touserdata(L, 1));
  lua_pushnumber(L, acc->Add(lua_tonumber(L, 2)));
  return 1;
}

void BM_LuaCallsRawCFunction(benchmark::State& bench) {
  lua::State& state = SharedState();
  lua_State* L = state.L();
  Accumulator acc;
  *static_cast<Accumulator**>(lua_newuserdata(L, sizeof(Accumulator*))) = &acc;
  lua_newtable(L);  // metatable
  lua_newtable(L);  // methods
  lua_pushcfunction(L, RawAdd);
  lua_setfield(L, -2, "Add");
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setglobal(L, "rawAcc");
  lua::FunctionRef loop = MakeLoop(state, "rawAcc");
  for (auto _ : bench) loop.Call(kLoop);
  benchmark::DoNotOptimize(acc.total);
  bench.SetItemsProcessed(bench.iterations() * kLoop);
}
BENCHMARK(BM_LuaCallsRawCFunction);

// What a careful hand-written binding does: the userdata's metatable is
// checked against the one registered for the type, the number argument too.
constexpr const char* kCheckedMeta = "bench.Accumulator";

int CheckingAdd(lua_State* L) {
  auto* acc = *static_cast<Accumulator**>(luaL_checkudata(L, 1, kCheckedMeta));
  lua_pushnumber(L, acc->Add(luaL_checknumber(L, 2)));
  return 1;
}

void BM_LuaCallsCheckingCFunction(benchmark::State& bench) {
  lua::State& state = SharedState();
  lua_State* L = state.L();
  Accumulator acc;
  *static_cast<Accumulator**>(lua_newuserdata(L, sizeof(Accumulator*))) = &acc;
  luaL_newmetatable(L, kCheckedMeta);
  lua_newtable(L);  // methods
  lua_pushcfunction(L, CheckingAdd);
  lua_setfield(L, -2, "Add");
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setglobal(L, "checkedAcc");
  lua::FunctionRef loop = MakeLoop(state, "checkedAcc");
  for (auto _ : bench) loop.Call(kLoop);
  benchmark::DoNotOptimize(acc.total);
  bench.SetItemsProcessed(bench.iterations() * kLoop);
}
BENCHMARK(BM_LuaCallsCheckingCFunction);

constexpr const char* kSum3 = "function Sum3(a, b, c) return a + b * c end";

void BM_CppCallsLuaThroughRef(benchmark::State& bench) {
  lua::State& state = SharedState();
  state.DoString(kSum3);
  lua::FunctionRef sum = state.GetFunction("Sum3");
  double a = 1;
  for (auto _ : bench) {
    // The number, as the raw baselines keep it (not the optional around it).
    const double r = sum.Call<double>(a, 2.0, 3.0).value_or(0.0);
    benchmark::DoNotOptimize(r);
    a += 1;
  }
  bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_CppCallsLuaThroughRef);

void BM_CppCallsLuaRaw(benchmark::State& bench) {
  lua::State& state = SharedState();
  state.DoString(kSum3);
  lua_State* L = state.L();
  lua_getglobal(L, "Sum3");
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  double a = 1;
  for (auto _ : bench) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, a);
    lua_pushnumber(L, 2.0);
    lua_pushnumber(L, 3.0);
    double r = 0;
    if (lua_pcall(L, 3, 1, 0) == 0) r = lua_tonumber(L, -1);
    lua_pop(L, 1);
    benchmark::DoNotOptimize(r);
    a += 1;
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_CppCallsLuaRaw);

int CarefulTraceback(lua_State* L) {
  luaL_traceback(L, L, lua_tostring(L, 1), 1);
  return 1;
}

// A raw call as careful as the binding's: room on the stack, a traceback
// handler below the function, and a result of the expected type.
void BM_CppCallsLuaCareful(benchmark::State& bench) {
  lua::State& state = SharedState();
  state.DoString(kSum3);
  lua_State* L = state.L();
  lua_pushcfunction(L, CarefulTraceback);
  const int handler = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_getglobal(L, "Sum3");
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  double a = 1;
  for (auto _ : bench) {
    const int top = lua_gettop(L);
    double r = 0;
    if (lua_checkstack(L, 6)) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_pushnumber(L, a);
      lua_pushnumber(L, 2.0);
      lua_pushnumber(L, 3.0);
      if (lua_pcall(L, 3, 1, top + 1) == 0 && lua_type(L, -1) == LUA_TNUMBER) r = lua_tonumber(L, -1);
    }
    lua_settop(L, top);
    benchmark::DoNotOptimize(r);
    a += 1;
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  luaL_unref(L, LUA_REGISTRYINDEX, handler);
  bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_CppCallsLuaCareful);

}  // namespace

BENCHMARK_MAIN();
