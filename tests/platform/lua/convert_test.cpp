/*
 * Checks how C++ values cross into Lua and back, and how Lua tables turn into JSON. RoundTrip
 * pushes a value and reads it back from the top of the stack, while the table cases run Lua source
 * through the fixture. A failed conversion shows as an empty optional. Several tests end by
 * checking that the stack height is 0, because a conversion that left a value behind would upset
 * later users of the state.
 */
#include "lua_fixture.h"

#include <limits>

namespace lua::testing {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using ::testing::HasSubstr;

using ConvertTest = LuaTest;

// Pushes a value, reads it back as T.
template <class T, class V>
std::optional<T> RoundTrip(State& state, const V& value) {
  lua_State* L = state.L();
  lua::Push(L, value);
  std::optional<T> out = lua::TryGet<T>(L, -1);
  lua_pop(L, 1);
  return out;
}

TEST_F(ConvertTest, JsonRoundTrip) {
  const char* documents[] = {
      R"({"a":1,"b":[1,2,3],"c":{"d":"x","e":true},"f":-2.5})",
      R"([{"id":1},{"id":2}])",
      R"({"nested":{"deeper":{"deepest":[[1],[2,[3]]]}}})",
      R"({"big":9007199254740992,"neg":-42,"str":"with \"quotes\" and \u00e9"})",
      R"({})",
      R"("just a string")",
      R"(12)",
  };
  for (const char* text : documents) {
    const json value = json::parse(text);
    EXPECT_EQ(RoundTrip<json>(state, value), value) << text;
    // Lua tables keep no member order, so compare the ordered form by content.
    const auto ordered = RoundTrip<ordered_json>(state, ordered_json::parse(text));
    // Stops here on failure, because the next check dereferences the optional.
    ASSERT_TRUE(ordered) << text;
    EXPECT_EQ(json::parse(ordered->dump()), value) << text;
  }
  EXPECT_EQ(lua_gettop(state.L()), 0);
}

TEST_F(ConvertTest, TablesBecomeArraysOrObjects) {
  struct Case {
    const char* lua;
    const char* json;
  };
  // Keys running from 1 to n without a gap give an array. A gap or an additional key turns the
  // whole table into an object whose number keys become text, so 1 becomes "1". An empty table
  // counts as an object.
  const Case cases[] = {
      {"{1, 2, 3}", "[1,2,3]"},
      {"{[1] = 'a', [2] = 'b'}", R"(["a","b"])"},
      {"{[1] = 'a', [3] = 'c'}", R"({"1":"a","3":"c"})"},
      {"{1, 2, x = 3}", R"({"1":1,"2":2,"x":3})"},
      {"{}", "{}"},
      {"{0.5, {}}", "[0.5,{}]"},
      {"{a = require('cjson').null}", R"({"a":null})"},
      {"{[2.5] = true}", R"({"2.5":true})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval<json>(c.lua), json::parse(c.json)) << c.lua;
  }
}

TEST_F(ConvertTest, UnconvertibleTablesFail) {
  for (const char* lua : {"{f = print}", "{[true] = 1}", "(function() local t = {} t.self = t return t end)()"}) {
    // Emptied each time round so that back() below is the message of this table.
    errors.clear();
    EXPECT_EQ(state.DoString<json>(std::string("return ") + lua), std::nullopt) << lua;
    ASSERT_FALSE(errors.empty());
    EXPECT_THAT(errors.back(), HasSubstr("JSON")) << lua;
  }
  EXPECT_EQ(lua_gettop(state.L()), 0);
}

TEST_F(ConvertTest, ByteBuffersKeepEmbeddedNuls) {
  const Bytes bytes = {0x00, 0x41, 0x00, 0xff, 0x00};
  EXPECT_EQ(RoundTrip<Bytes>(state, bytes), bytes);
  EXPECT_EQ(RoundTrip<std::string>(state, std::string("a\0b", 3)), std::string("a\0b", 3));
  // Lua counts bytes from 1, so s:byte(4) is the 0xff. The caller asks for a single int and gets
  // the first result, #s.
  Run("function Inspect(s) return #s, s:byte(1), s:byte(4) end\nfunction Make() return 'x\\0y' end");
  EXPECT_EQ(state.CallFunction<int>("Inspect", bytes), 5);
  EXPECT_EQ(state.CallFunction<Bytes>("Make"), (Bytes{'x', 0, 'y'}));
}

TEST_F(ConvertTest, ScalarsAndTheirLimits) {
  EXPECT_EQ(RoundTrip<int>(state, 42), 42);
  EXPECT_EQ(RoundTrip<float>(state, 0.25f), 0.25f);
  EXPECT_EQ(RoundTrip<bool>(state, true), true);
  // 2^50 needs more than 32 bits but is below 2^53, so a double holds it exactly.
  EXPECT_EQ(RoundTrip<std::int64_t>(state, std::int64_t{1} << 50), std::int64_t{1} << 50);
  EXPECT_EQ(RoundTrip<int>(state, 3.9), 3) << "truncates like a C cast";
  EXPECT_EQ(RoundTrip<int>(state, -3.9), -3);
  EXPECT_EQ(RoundTrip<int>(state, 1e20), std::nullopt);
  EXPECT_EQ(RoundTrip<unsigned>(state, -1.0), std::nullopt);
  EXPECT_EQ(RoundTrip<int>(state, std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  EXPECT_EQ(RoundTrip<int>(state, "12"), std::nullopt) << "numbers are not read from text";
  EXPECT_EQ(RoundTrip<std::string>(state, 12), "12") << "text is read from numbers, as Lua does";
  EXPECT_EQ(RoundTrip<std::vector<int>>(state, std::vector<int>{3, 1, 2}), (std::vector<int>{3, 1, 2}));
  // The outer optional says whether the read worked, the inner one whether there was a value, so
  // an empty value reads back as a success holding nothing.
  EXPECT_EQ(RoundTrip<std::optional<int>>(state, std::optional<int>{}),
            std::optional<std::optional<int>>(std::in_place, std::nullopt));
  EXPECT_EQ(lua_gettop(state.L()), 0);
}

}  // namespace
}  // namespace lua::testing
