/*
 * Reads Lua values into native Value objects and checks their form, their identity and the failure
 * cases. The helpers assign an expression to the Lua global `value`, push it, convert it with
 * ReadValue and pop it again, so the stack is level between reads. Tables arrive as shared
 * pointers to constant snapshots. With keepIdentity set, an unchanged Lua table gives the same
 * pointer again, and the identity tests compare those pointers, not contents.
 */
#include "lua/value.h"

#include <limits>

#include "lua_fixture.h"

namespace lua::testing {
namespace {

using ValueTest = LuaTest;

// Evaluates `expression` and reads its value with `options`.
Value Read(State& state, const std::string& expression, const ReadOptions& options = {}) {
  lua_State* L = state.L();
  // The expression may itself be `value`, which reads the table left by an earlier chunk once
  // more.
  EXPECT_TRUE(state.DoString("value = " + expression));
  lua_getglobal(L, "value");
  Value value = ReadValue(L, -1, options);
  lua_pop(L, 1);
  return value;
}

TablePtr ReadTable(State& state, const std::string& expression, const ReadOptions& options = {}) {
  Value value = Read(state, expression, options);
  EXPECT_TRUE(std::holds_alternative<TablePtr>(value)) << expression << " is a " << TypeName(value);
  // When the kind is wrong the expectation above has already failed; an empty table keeps the
  // caller's dereferences valid.
  return std::holds_alternative<TablePtr>(value) ? std::get<TablePtr>(value) : std::make_shared<const Table>();
}

TEST_F(ValueTest, EveryKindReadsAsItsNativeForm) {
  struct Case {
    const char* lua;
    Value expected;
  };
  const Case cases[] = {
      {"nil", std::monostate{}},
      {"false", false},
      {"2.5", 2.5},
      {"'a\\0b'", std::string("a\0b", 3)},
      {"require('cjson').null", NullPointer{}},
      {"print", Other{"function"}},
      {"coroutine.create(print)", Other{"thread"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(state, c.lua), c.expected) << c.lua;
  }
  // With readTables off, a table comes back as a mere kind name, as functions and threads do.
  EXPECT_EQ(Read(state, "{}", {.readTables = false}), (Value{Other{"table"}}));
  EXPECT_EQ(lua_gettop(state.L()), 0);
}

TEST_F(ValueTest, ATableKeepsItsArrayPartAndEveryPair) {
  // Lua's indices 1 to 3 become array[0] to array[2]. The same three elements also appear in
  // `entries`, while the inner table has the single pair k = true.
  const TablePtr table = ReadTable(state, "{10, 'x', {k = true}}");
  ASSERT_EQ(table->array.size(), 3u);
  EXPECT_EQ(table->array[0], Value(10.0));
  EXPECT_EQ(table->array[1], Value(std::string("x")));
  const auto& inner = std::get<TablePtr>(table->array[2]);
  ASSERT_EQ(inner->entries.size(), 1u);
  EXPECT_EQ(inner->entries[0], (std::pair<Value, Value>{std::string("k"), true}));
  EXPECT_EQ(table->entries.size(), 3u);  // the array elements are pairs too
}

TEST_F(ValueTest, ACycleOrDeepNestingIsAnErrorAndLeavesTheStackAsItWas) {
  // The second chunk wraps an empty table 40 times, which makes 41 tables inside one another and
  // exceeds the default depth.
  for (const char* lua : {"(function() local t = {} t.self = t return t end)()",
                          "(function() local t = {} for i = 1, 40 do t = {t} end return t end)()"}) {
    ASSERT_TRUE(state.DoString(std::string("value = ") + lua));
    lua_getglobal(state.L(), "value");
    EXPECT_THROW(ReadValue(state.L(), -1), Error) << lua;
    // The one slot left is the table pushed above, so a throw part way through the walk has
    // removed whatever the walk pushed.
    EXPECT_EQ(lua_gettop(state.L()), 1);
    lua_pop(state.L(), 1);
  }
  // The limit is the caller's.
  EXPECT_NO_THROW(Read(state, "value", {.maxDepth = 64}));
}

TEST_F(ValueTest, KeptIdentityFollowsTheLuaTableWhileItIsUnchanged) {
  const ReadOptions keep{.keepIdentity = true};
  // `other` has equal content but is a separate table, while its `inner` is the very same Lua
  // table as in `t`.
  Run("t = {'a', 1, inner = {2}} other = {'a', 1, inner = t.inner}");
  const TablePtr first = ReadTable(state, "t", keep);
  EXPECT_EQ(ReadTable(state, "t", keep), first) << "the same unchanged table";
  EXPECT_NE(ReadTable(state, "other", keep), first) << "an equal but different table";
  EXPECT_NE(ReadTable(state, "t"), first) << "identity only when asked for";

  // Lua's t[2] is array[1] here. The write must yield a new snapshot, while `first` keeps the 1 it
  // was read with.
  Run("t[2] = 5");
  const TablePtr changed = ReadTable(state, "t", keep);
  EXPECT_NE(changed, first);
  EXPECT_EQ(first->array[1], Value(1.0)) << "what was read before stays as it was";
  EXPECT_EQ(changed->array[1], Value(5.0));
  EXPECT_EQ(ReadTable(state, "t", keep), changed);

  // A changed outer table still holds the same unchanged inner table.
  const auto innerOf = [](const TablePtr& table) {
    for (const auto& [key, value] : table->entries) {
      if (key == Value(std::string("inner"))) return std::get<TablePtr>(value);
    }
    return TablePtr();
  };
  EXPECT_EQ(innerOf(changed), innerOf(first));
  EXPECT_EQ(innerOf(ReadTable(state, "other", keep)), innerOf(first));
}

TEST_F(ValueTest, IdentityDoesNotOutliveTheLuaTable) {
  const ReadOptions keep{.keepIdentity = true};
  Run("t = {1}");
  const TablePtr first = ReadTable(state, "t", keep);
  // A new table with the same content, after the first was collected, is
  // another object, even should it reuse the first one's memory.
  Run("t = nil collectgarbage() collectgarbage() t = {1}");
  EXPECT_NE(ReadTable(state, "t", keep), first);
  // The snapshot owns its content, so collecting the Lua table does not empty it.
  EXPECT_EQ(first->array.size(), 1u);
}

TEST_F(ValueTest, SameValueComparesScalarsByValueAndTablesByObject) {
  const auto table = std::make_shared<const Table>();
  EXPECT_TRUE(SameValue(2.0, 2.0));
  // This differs from == on doubles in two places: NaN is the same as NaN, and 0.0 is not the same
  // as -0.0. A number and a bool differ by kind, even for 1.0 and true.
  EXPECT_TRUE(SameValue(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(SameValue(0.0, -0.0));
  EXPECT_FALSE(SameValue(1.0, true));
  EXPECT_TRUE(SameValue(table, table));
  EXPECT_FALSE(SameValue(table, std::make_shared<const Table>()));
}

}  // namespace
}  // namespace lua::testing
