// Overhead of the Lua binding layer, each figure beside its raw Lua C API baseline.
//
//   BM_LuaCallsBoundMethod    vs BM_LuaCallsRawCFunction:  acc:Add(i) in a Lua loop
//   BM_CppCallsLuaThroughRef  vs BM_CppCallsLuaRaw:        C++ calls f(a, b, c) -> number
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
  const std::string source = std::string("local acc = ") + accumulatorGlobal +
                             "\nreturn function(n) for i = 1, n do acc:Add(i) end end";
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
  lua_newtable(L);                     // metatable
  lua_newtable(L);                     // methods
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

constexpr const char* kSum3 = "function Sum3(a, b, c) return a + b * c end";

void BM_CppCallsLuaThroughRef(benchmark::State& bench) {
  lua::State& state = SharedState();
  state.DoString(kSum3);
  lua::FunctionRef sum = state.GetFunction("Sum3");
  double a = 1;
  for (auto _ : bench) {
    std::optional<double> r = sum.Call<double>(a, 2.0, 3.0);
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

}  // namespace

BENCHMARK_MAIN();
