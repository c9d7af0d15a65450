// A Lua state whose error reports are collected for inspection.
#pragma once

#include "lua/binding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace lua::testing {

class LuaTest : public ::testing::Test {
 protected:
  // Both callbacks capture `this`, so the fixture must stay at one address while the state lives.
  // The loader answers from `scripts` by exact key; a missing key gives nullopt, which is how a
  // test plays a missing file.
  LuaTest()
      : state({.errorSink = [this](std::string_view text) { errors.emplace_back(text); },
               .loader = [this](std::string_view name) -> std::optional<std::string> {
                 auto it = scripts.find(std::string(name));
                 if (it == scripts.end()) return std::nullopt;
                 return it->second;
               }}) {}

  // Runs a chunk that must succeed.
  void Run(std::string_view chunk) {
    // Dropping older reports first means errors.back() belongs to this chunk.
    errors.clear();
    ASSERT_TRUE(state.DoString(chunk)) << (errors.empty() ? "" : errors.back());
  }
  // Runs a chunk that must fail; returns the reported error text.
  std::string RunFailing(std::string_view chunk) {
    errors.clear();
    EXPECT_FALSE(state.DoString(chunk));
    return errors.empty() ? std::string() : errors.back();
  }
  template <class T>
  T Eval(std::string_view expression) {
    errors.clear();
    auto value = state.DoString<T>("return " + std::string(expression));
    EXPECT_TRUE(value.has_value()) << expression << ": " << (errors.empty() ? "" : errors.back());
    // After a failed evaluation the test goes on with T{}, so T must be default constructible.
    return value.value_or(T{});
  }

  bool IsAliveGlobal(const char* name) {
    lua_getglobal(state.L(), name);
    const bool alive = IsAlive(state.L(), -1);
    lua_pop(state.L(), 1);
    return alive;
  }

  std::vector<std::string> errors;
  std::map<std::string, std::string> scripts;
  // Declared last so that it is destroyed first: its callbacks use the two containers above.
  State state;
};

}  // namespace lua::testing
