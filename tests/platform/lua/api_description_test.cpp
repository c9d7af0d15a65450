// What DescribeApi reads back from the registrations: every kind of member,
// one signature per overload with its parameter and result types, the base,
// and the global enumerations.

#include "lua/api_description.h"

#include <memory>
#include <optional>
#include <tuple>

#include "lua_fixture.h"

namespace lua::testing {
namespace {

// The base class of the pair. It has two constructors, a getter with a setter, and a plain field,
// so that each can be registered in its own way.
struct Gauge {
  Gauge() = default;
  explicit Gauge(float start) : level(start) {}
  virtual ~Gauge() = default;
  float level = 0;
  int limit = 3;
  float Level() const { return level; }
  void SetLevel(float value) { level = value; }
};

// The Fill overloads differ in their result as well as their parameter, so one shared result type
// could not describe both.
struct Tank : Gauge {
  bool Fill(float amount) { return (level += amount) > 0; }
  std::string Fill(const std::string& how) { return how; }
};

// A plain Lua C function that returns its argument count. Its C++ type says nothing about
// parameters or results, which is why it is described as "(...)".
int RawCount(lua_State* L) {
  lua_pushinteger(L, lua_gettop(L));
  return 1;
}

class IntrospectionTest : public LuaTest {
 protected:
  IntrospectionTest() {
    ClassBuilder<Gauge>(state, "Gauge")
        .Constructor<>()
        .Constructor<float>()
        .Property("Level", &Gauge::Level, &Gauge::SetLevel)
        .Field("limit", &Gauge::limit)
        .Property("Empty", [](const Gauge& g) { return g.level <= 0; });
    // Water = 2 is given before Oil = 1 here, and Open before Shut below, so the order by value
    // that the tests expect differs from the order of registration.
    ClassBuilder<Tank>(state, "Tank")
        .Inherits<Gauge>()
        .Method("Fill", Overload<float>(&Tank::Fill), Overload<const std::string&>(&Tank::Fill))
        .Method("Pair", [](Tank&, std::optional<int>) { return std::make_tuple(1, std::string("a")); })
        .Static("Find", [](const std::string&) { return std::shared_ptr<Tank>(); })
        .StaticProperty("Count", [] { return 2; })
        .Constant("CAPACITY", 40)
        .Constant("UNIT", std::string("litre"))
        .Enum("Kind", {{"Water", 2}, {"Oil", 1}})
        .RawStatic("Raw", &RawCount);
    RegisterEnum(state, "Valve", {{"Open", 1}, {"Shut", 0}});
    // Read once, after all registrations; the tests look only at this result.
    api = DescribeApi(state);
  }

  // Returns a pointer into api, valid as long as the list is not changed, or nullptr for an
  // unknown name.
  const ApiClass* Class(const std::string& name) const {
    for (const ApiClass& c : api.classes) {
      if (c.name == name) return &c;
    }
    return nullptr;
  }
  // Searches only the class named and does not go on to its base, so an inherited member gives
  // nullptr just as an unknown one does.
  const ApiMember* Member(const std::string& cls, const std::string& name) const {
    const ApiClass* c = Class(cls);
    if (c == nullptr) return nullptr;
    for (const ApiMember& m : c->members) {
      if (m.name == name) return &m;
    }
    return nullptr;
  }

  Api api;
};

TEST_F(IntrospectionTest, EveryMemberIsListedWithItsKindAndSignatures) {
  using Kind = ApiMember::Kind;
  // What signatures holds depends on the kind: the type for a property, one entry per overload for
  // a function, the value as a literal for a constant, and "name = value" entries for an
  // enumeration.
  struct Case {
    const char* cls;
    const char* name;
    Kind kind;
    std::vector<std::string> signatures;
    bool writable;
  };
  // The object a method is called on is left out of its signature. For Pair, std::optional<int>
  // becomes "number?" and the tuple becomes two results, "number, string". Find returns a
  // shared_ptr<Tank>, which reads as plain "Tank". Both int and float are "number", and a property
  // without a setter is not writable.
  const std::vector<Case> cases = {
      {"Gauge", "New", Kind::Constructor, {"() -> Gauge", "(number) -> Gauge"}, false},
      {"Gauge", "Level", Kind::Property, {"number"}, true},
      {"Gauge", "limit", Kind::Property, {"number"}, true},
      {"Gauge", "Empty", Kind::Property, {"boolean"}, false},
      {"Tank", "Fill", Kind::Method, {"(number) -> boolean", "(string) -> string"}, false},
      {"Tank", "Pair", Kind::Method, {"(number?) -> number, string"}, false},
      {"Tank", "Find", Kind::StaticFunction, {"(string) -> Tank"}, false},
      {"Tank", "Count", Kind::StaticProperty, {"number"}, false},
      {"Tank", "CAPACITY", Kind::Constant, {"40"}, false},
      {"Tank", "UNIT", Kind::Constant, {"\"litre\""}, false},
      {"Tank", "Kind", Kind::Enum, {"Oil = 1", "Water = 2"}, false},
      {"Tank", "Raw", Kind::StaticFunction, {"(...)"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + "." + c.name);
    const ApiMember* member = Member(c.cls, c.name);
    // Stops the test here because the pointer is used next; the trace above names the case that
    // failed.
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->kind, c.kind);
    EXPECT_EQ(member->signatures, c.signatures);
    EXPECT_EQ(member->writable, c.writable);
  }
}

TEST_F(IntrospectionTest, AClassNamesItsBaseAndListsOnlyItsOwnMembers) {
  ASSERT_NE(Class("Tank"), nullptr);
  EXPECT_EQ(Class("Tank")->base, "Gauge");
  // A class without a base has an empty name here.
  EXPECT_EQ(Class("Gauge")->base, "");
  EXPECT_EQ(Member("Tank", "Level"), nullptr);  // reached through Gauge
}

TEST_F(IntrospectionTest, GlobalEnumerationsAreListedInValueOrder) {
  ASSERT_EQ(api.enums.size(), 1u);
  EXPECT_EQ(api.enums[0].name, "Valve");
  const std::vector<std::pair<std::string, double>> expected = {{"Shut", 0}, {"Open", 1}};
  EXPECT_EQ(api.enums[0].values, expected);
}

// What is listed is what a script reaches.
TEST_F(IntrospectionTest, EveryListedStaticMemberIsReachableFromLua) {
  for (const ApiClass& c : api.classes) {
    for (const ApiMember& m : c.members) {
      // Instance properties need an object and cannot be read from the class table. Methods can,
      // since they are ordinary functions stored there.
      if (m.kind == ApiMember::Kind::Property) continue;
      // Builds expressions such as "Tank.Fill ~= nil" from the listed names, so a name that was
      // described but not registered would fail.
      EXPECT_TRUE(Eval<bool>(c.name + "." + m.name + " ~= nil")) << c.name << "." << m.name;
    }
  }
}

}  // namespace
}  // namespace lua::testing
