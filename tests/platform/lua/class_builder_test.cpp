/*
 * Binds small C++ classes to a Lua state and drives them with script chunks, comparing the results
 * and the error texts. Shape and Counter, a base and a derived class, supply the constructors,
 * overloads, properties, statics and enum that the fixture registers before each test.
 * Counter::alive counts C++ instances while state.LiveObjectCount counts the objects known to Lua,
 * so ownership can be checked from both sides. Later tests add raw functions, handles whose object
 * can die, and an object of a running engine.
 */
#include "lua_fixture.h"

#include "engine/engine.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <memory>

namespace lua::testing {
namespace {

using ::testing::HasSubstr;

struct Shape {
  // Makes Shape polymorphic, which lets a Shape* be traced to its dynamic class when it is pushed
  // to Lua.
  virtual ~Shape() = default;
  virtual std::string Kind() const { return "shape"; }
  int Sides() const { return sides; }
  int sides = 0;
};

struct Counter : Shape {
  // The values are the amounts Step adds, so Down counts backwards.
  enum class Mode { Up = 1, Down = -1 };
  static inline int alive = 0;

  Counter() { ++alive; }
  explicit Counter(int start) : value(start) { ++alive; }
  Counter(int start, Mode m) : value(start), mode(m) { ++alive; }
  // Written out because an implicit copy would not be counted while its destructor still
  // subtracts, leaving alive one too low for every copy.
  Counter(const Counter& other) : Shape(other), value(other.value), mode(other.mode) { ++alive; }
  ~Counter() override { --alive; }

  std::string Kind() const override { return "counter"; }
  int Step() { return value += static_cast<int>(mode); }
  // Each overload returns a different text, so a script can tell which one was chosen.
  std::string Set(int v) {
    value = v;
    return "int";
  }
  std::string Set(const std::string& text) {
    value = static_cast<int>(text.size());
    return "string";
  }
  std::string Set(int a, int b) {
    value = a + b;
    return "two";
  }
  int Value() const { return value; }
  void SetValue(int v) { value = v; }
  Counter& Self() { return *this; }
  // The tuple reaches Lua as separate results, which is why a test picks the second one with
  // select(2, ...).
  std::tuple<int, std::string> Pair() const { return {value, "pair"}; }
  static int Twice(int x) { return 2 * x; }
  void Throw() const { throw std::runtime_error("native failure"); }

  int value = 0;
  Mode mode = Mode::Up;
  // Being const, it can be read from Lua through its Field binding but not assigned.
  const int limit = 10;
};

class ClassBuilderTest : public LuaTest {
 protected:
  ClassBuilderTest() {
    // Static, so without this a count from an earlier test could leak into the next one.
    Counter::alive = 0;
    ClassBuilder<Shape>(state, "Shape")
        .Method("Kind", &Shape::Kind)
        .Method("Sides", &Shape::Sides)
        .Field("sides", &Shape::sides)
        .Static("Describe", [](const Shape& s) { return "a " + s.Kind(); });
    // The bare name of Set is ambiguous, so Overload picks each member by its parameters. The
    // order given here is the order in which the error for a failed call lists the signatures.
    // Doubled has no setter and is therefore read-only.
    ClassBuilder<Counter>(state, "Counter")
        .Inherits<Shape>()
        .Constructor<>()
        .Constructor<int>()
        .Constructor<int, Counter::Mode>()
        .Method("Step", &Counter::Step)
        .Method("Set", Overload<int>(&Counter::Set), Overload<const std::string&>(&Counter::Set),
                Overload<int, int>(&Counter::Set))
        .Method("Self", &Counter::Self)
        .Method("View", [](const Counter& c) -> const Counter& { return c; })
        .Method("Pair", &Counter::Pair)
        .Method("Throw", &Counter::Throw)
        .Method("AddTo", [](Counter& self, Counter& other) { other.value += self.value; })
        .Static("Twice", &Counter::Twice)
        .Static("Copy", [](const Counter& c) { return c; })
        .Property("Value", &Counter::Value, &Counter::SetValue)
        .Property("Doubled", [](const Counter& c) { return c.value * 2; })
        .Field("mode", &Counter::mode)
        .Field("limit", &Counter::limit)
        .StaticProperty("Alive", [] { return Counter::alive; })
        .Constant("MAX", 100)
        .Enum("Mode", {{"Up", Counter::Mode::Up}, {"Down", Counter::Mode::Down}});
  }
};

TEST_F(ClassBuilderTest, ConstructorsOverloadsPropertiesStaticsAndEnums) {
  Run("c = Counter.New(5)\n"
      "d = Counter(1, Counter.Mode.Down)\n"
      "e = Counter()");
  struct Case {
    const char* expression;
    const char* expected;
  };
  // The cases run in order on shared objects, so moving one changes the others. c starts at 5 and
  // steps to 6; the Set calls leave 3, 4 and then 2 + 5 = 7; the assignment makes it 9, hence
  // Doubled 18, and the last Step gives 10. d starts at 1 and goes down to 0. Alive is 3 for c, d
  // and e.
  const Case cases[] = {
      {"c:Step()", "6"},
      {"d:Step()", "0"},
      {"e.Value", "0"},
      {"c:Set(3)", "int"},
      {"c:Set('abcd')", "string"},
      {"c:Set(2, 5)", "two"},
      {"(function() c.Value = 9 return c.Value end)()", "9"},
      {"c.Doubled", "18"},
      {"Counter.Twice(21)", "42"},
      {"Counter.MAX", "100"},
      {"Counter.Mode.Down", "-1"},
      {"d.mode", "-1"},
      {"c.limit", "10"},
      {"Counter.Alive", "3"},
      {"select(2, c:Pair())", "pair"},
      {"Counter.Step(c)", "10"},
  };
  for (const Case& c : cases) {
    // tostring turns numbers and texts alike into strings, so one table can hold both kinds of
    // result.
    EXPECT_EQ(Eval<std::string>("tostring(" + std::string(c.expression) + ")"), c.expected) << c.expression;
  }
}

TEST_F(ClassBuilderTest, DerivedClassSeesBaseMembers) {
  // sides is bound on Shape alone, so the write here and the call to Sides() below both reach it
  // through Inherits.
  Run("c = Counter.New(1)\nc.sides = 4");
  EXPECT_EQ(Eval<int>("c:Sides()"), 4);
  EXPECT_EQ(Eval<std::string>("c:Kind()"), "counter") << "virtual call reaches the override";
  EXPECT_EQ(Eval<std::string>("Counter.Describe(c)"), "a counter") << "base statics are inherited";
  EXPECT_EQ(Eval<std::string>("Shape.Describe(c)"), "a counter");
}

TEST_F(ClassBuilderTest, MisuseIsALuaErrorNamingTheFunction) {
  Run("c = Counter.New(1)");
  // Userdata that are not our objects: a light one, and a full one too small
  // to hold an object (neither may be read as one).
  static int lightTarget = 0;
  lua_pushlightuserdata(state.L(), &lightTarget);
  lua_setglobal(state.L(), "light");
  *static_cast<char*>(lua_newuserdata(state.L(), 1)) = 0;
  lua_setglobal(state.L(), "tiny");
  struct Case {
    const char* chunk;
    const char* message;
  };
  // Calling with a dot passes no self, so in c.Step() the object itself is the missing argument 1.
  // A function with several signatures lists them all, one with a single signature names the bad
  // argument. 1e300 is a proper Lua number, but no int can hold it.
  const Case cases[] = {
      {"c:Set(true)",
       "Counter.Set: no overload takes (Counter, boolean); expected (number) or (string) or (number, number)"},
      {"Counter('x')", "Counter.New: no overload takes (string); expected () or (number) or (number, number)"},
      {"c.Step()", "Counter.Step: bad argument #1 (Counter expected, got no value)"},
      {"c.Step('x')", "bad argument #1 (Counter expected, got string)"},
      {"c.Step(light)", "bad argument #1 (Counter expected, got userdata)"},
      {"c.Step(tiny)", "bad argument #1 (Counter expected, got userdata)"},
      {"Counter.Twice('x')", "Counter.Twice: bad argument #1 (number expected, got string)"},
      {"c.Doubled = 1", "Counter.Doubled is read-only"},
      {"c.limit = 1", "Counter.limit is read-only"},
      {"c.nothing = 1", "Counter has no property 'nothing'"},
      {"Shape()", "Shape has no constructor"},
      {"c:Throw()", "Counter.Throw: native failure"},
      {"Counter.Twice(1e300)", "no integer representation"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(RunFailing(c.chunk), HasSubstr(c.message)) << c.chunk;
    EXPECT_THAT(errors.back(), HasSubstr("chunk:1:")) << "the error points at the script line: " << c.chunk;
  }
  EXPECT_TRUE(Eval<bool>("c.nothing == nil")) << "unknown keys read as nil";
}

// A raw function's work may throw; the wrapper raises it as a bound
// function's error would read.
int RawSum(lua_State* L) {
  double sum = 0;
  for (int i = 1; i <= lua_gettop(L); ++i) {
    if (lua_type(L, i) != LUA_TNUMBER) throw ArgumentError(L, i, "number");
    sum += lua_tonumber(L, i);
  }
  lua_pushnumber(L, sum);
  return 1;
}

struct Tools {};

TEST_F(ClassBuilderTest, AnyValueParametersAndProtectedRawFunctionsShareTheErrorForm) {
  // AnyValue takes whatever the script passes, even nothing. KindOf handles LUA_TNONE itself
  // because lua_typename would call it "no value", and so the test can tell KindOf() from
  // KindOf(nil).
  ClassBuilder<Tools>(state, "Tools")
      .Static("KindOf",
              [](AnyValue v) { return std::string(v.Type() == LUA_TNONE ? "none" : lua_typename(v.L, v.Type())); })
      .Static("Echo", [](AnyValue v) { return v; })
      .RawStatic("Sum", [](lua_State* L) { return ProtectedRaw(L, "Tools.Sum", RawSum); });
  struct Case {
    const char* expression;
    const char* expected;
  };
  // Lua compares tables by identity, so the Echo case shows that the very same table comes back
  // and not a copy.
  const Case cases[] = {
      {"Tools.KindOf()", "none"},
      {"Tools.KindOf(nil)", "nil"},
      {"Tools.KindOf({})", "table"},
      {"Tools.KindOf(Counter.New(1))", "userdata"},
      {"(function() local t = {} return Tools.Echo(t) == t end)()", "true"},
      {"Tools.Sum(1, 2, 3.5)", "6.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval<std::string>("tostring(" + std::string(c.expression) + ")"), c.expected) << c.expression;
  }
  // The error names a bound object by its class, Counter, where a foreign userdata would be called
  // just "userdata".
  EXPECT_THAT(RunFailing("Tools.Sum(1, Counter.New(2))"),
              HasSubstr("chunk:1: Tools.Sum: bad argument #2 (number expected, got Counter)"));
  EXPECT_THAT(RunFailing("Tools.Sum(1, nil)"), HasSubstr("Tools.Sum: bad argument #2 (number expected, got nil)"));
}

TEST_F(ClassBuilderTest, OwnershipFollowsWhoCreatedTheObject) {
  // Taken first because the state may hold objects already; the checks below look only at the
  // difference.
  const std::int64_t base = state.LiveObjectCount();
  // Lives on the C++ stack, so Lua must not delete it. Pushing its address gives scripts access
  // without ownership.
  Counter native(7);
  lua::Push(state.L(), &native);
  lua_setglobal(state.L(), "native");
  Run("owned = Counter.New(1)\ncopy = Counter.Copy(native)");
  // native, owned and copy make three instances. Lua's own count is three as well, because it
  // includes the native object it does not own.
  EXPECT_EQ(Counter::alive, 3);
  EXPECT_EQ(state.LiveObjectCount() - base, 3);
  EXPECT_TRUE(Eval<bool>("native:Self() == native and rawequal(native:Self(), native)"))
      << "the same object gives the same userdata";
  EXPECT_TRUE(Eval<bool>("owned:Self() == owned"));
  EXPECT_TRUE(Eval<bool>("(function() local v = native:View() v.Value = 1 return v ~= native end)()"))
      << "a const reference is handed out as a copy";
  // Also collects the copy made by View. Its Value was set to 1, yet native still holds 7.
  state.CollectGarbage();
  EXPECT_EQ(native.Value(), 7);

  // With these globals gone nothing in Lua refers to the objects: owned and copy are destroyed,
  // and native is merely forgotten.
  Run("owned = nil copy = nil native = nil");
  state.CollectGarbage();
  EXPECT_EQ(Counter::alive, 1) << "Lua-created objects die at GC, the native one stays";
  EXPECT_EQ(state.LiveObjectCount() - base, 0);
  EXPECT_EQ(native.Value(), 7);
}

TEST_F(ClassBuilderTest, ObjectParametersAndPolymorphicPush) {
  Counter a(2), b(3);
  // AddTo is bound on Counter, so the script call works only if the push recognised the Counter
  // behind the Shape pointer. It adds a's 2 to b's 3.
  Shape* asShape = &a;
  lua::Push(state.L(), asShape);
  lua_setglobal(state.L(), "a");
  lua::Push(state.L(), &b);
  lua_setglobal(state.L(), "b");
  Run("a:AddTo(b)");
  EXPECT_EQ(b.value, 5);
  EXPECT_EQ(Eval<std::string>("tostring(a):match('^Counter')"), "Counter")
      << "pushed as a Shape, seen as its registered dynamic class";
}

TEST_F(ClassBuilderTest, LuaErrorRaisedInsideABoundFunctionUnwindsItCleanly) {
  // Whether luaL_error runs C++ destructors depends on how Lua was built: a longjmp skips them, an
  // exception does not. The flag is set only by this destructor, so it shows which of the two
  // happened.
  struct Witness {
    bool* destroyed;
    ~Witness() { *destroyed = true; }
  };
  bool destroyed = false;
  ClassBuilder<Shape>(state, "Shape").Static("Raise", [&destroyed](lua_State* L) {
    Witness witness{&destroyed};
    luaL_error(L, "raised from C++ with %s", "luaL_error");
  });
  EXPECT_THAT(RunFailing("Shape.Raise()"), HasSubstr("raised from C++ with luaL_error"));
  EXPECT_TRUE(destroyed) << "the C++ frame was unwound, not skipped";
  // pcall returns false and the message, hence 2 values, and a second error after the first shows
  // that calls still go through.
  EXPECT_EQ(Eval<int>("select('#', pcall(Shape.Raise))"), 2) << "the state is still usable";
}

TEST_F(ClassBuilderTest, BoundFunctionsWorkInsideCoroutines) {
  Counter native(1);
  lua::Push(state.L(), &native);
  lua_setglobal(state.L(), "native");
  // Inside a coroutine a bound function is handed that coroutine's lua_State, not the main one.
  // The first co() steps native from 1 to 2 and yields 4 + 1 = 5; the second resumes after the
  // yield and steps native to 3.
  Run("co = coroutine.wrap(function() native:Step() coroutine.yield(Counter.New(4):Step()) native:Step() end)\n"
      "first = co()\nco()");
  EXPECT_EQ(Eval<int>("first"), 5);
  EXPECT_EQ(native.value, 3);
}

// A handle that the test can invalidate, standing in for any handle type.
struct Tracked {
  std::string name;
};
using TrackedHandle = std::weak_ptr<Tracked>;

TEST_F(ClassBuilderTest, DeadHandleFromScriptIsAnErrorNotACrash) {
  ClassBuilder<Tracked>(state, "Tracked").Method("Name", [](const Tracked& t) { return t.name; });
  // The only owner. Lua gets a weak_ptr, so the reset below destroys the object while the script's
  // global t lives on.
  auto object = std::make_shared<Tracked>(Tracked{"alive"});
  lua::Push(state.L(), TrackedHandle(object));
  lua_setglobal(state.L(), "t");
  EXPECT_EQ(Eval<std::string>("t:Name()"), "alive");
  object.reset();
  EXPECT_THAT(RunFailing("t:Name()"), HasSubstr("the Tracked object was destroyed"));
  // Unlike a method call, tostring on a dead handle raises no error, so a script can still print
  // it.
  EXPECT_THAT(Eval<std::string>("tostring(t)"), HasSubstr("destroyed"));
  lua::Push(state.L(), TrackedHandle());
  EXPECT_TRUE(lua_isnil(state.L(), -1)) << "an empty handle is nil";
  lua_pop(state.L(), 1);
}

TEST_F(ClassBuilderTest, DestroyedEngineObjectFromScript) {
  const testsupport::TempFolder folder("tw_lua_test");
  const std::filesystem::path& root = folder.Path();
  {
    // The inner block ends the engine before the folder declared outside it goes away.
    engine::Engine e({.root = root});
    ClassBuilder<engine::Object>(state, "Object")
        .Property("name", &engine::Object::Name, &engine::Object::SetName)
        .Method("Destroy", &engine::Object::Destroy);
    engine::Object* o = e.CreateObject("Hero");
    lua::Push(state.L(), engine::Handle<engine::Object>(o));
    lua_setglobal(state.L(), "hero");
    Run("hero.name = 'Renamed'\nhero:Destroy()");
    // Destroy has only marked the object, so o may still be read here; after the Step below it
    // must not be.
    EXPECT_EQ(o->Name(), "Renamed");
    e.Step();  // destruction happens at the end of the frame
    EXPECT_FALSE(IsAliveGlobal("hero"));
    EXPECT_THAT(RunFailing("return hero.name"), HasSubstr("the Object object was destroyed"));
  }
}

}  // namespace
}  // namespace lua::testing
