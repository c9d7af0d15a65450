/*
 * Exercises the static helpers of Util from C++ and again through their Lua bindings. Cases
 * written with TEST are pure functions or run with no script host, while those on the fixture need
 * its engine, object tree, folders or Lua state. Most are tables of input and expected result,
 * with SCOPED_TRACE or a streamed value naming the failing row. The last large table sends
 * expressions through Eval, so it checks the argument and result conversion of the bindings as
 * well as the helpers.
 */
#include "scripthost/util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "script_host_support.h"

namespace {

using scripthost_test::ScriptHostTest;
using Tarnwell::ScriptValue;
using Tarnwell::Util;

class UtilTest : public ScriptHostTest {
 protected:
  // Runs `return <expression>` in the scripts and gives its text form.
  std::string Eval(const std::string& expression) {
    // tostring looks at its first argument alone, so an expression with several results shows just
    // the first; the cases that count results use select('#', ...) instead. "(failed)" stands for
    // a chunk that gave no value, unlike "nil".
    return Lua().State()->DoString<std::string>("return tostring(" + expression + ")").value_or("(failed)");
  }
  // An empty main script is enough for tests that need just the bindings.
  void StartScripts(const std::string& main = "") {
    WriteScript("Main.lua.txt", main);
    Lua().InitStart(false);
  }
};

// There is no fixture and so no host here. Callers may use these functions before one exists: the
// result is empty, whatever the argument types, and nothing is logged as an error.
TEST(UtilWithoutHost, CallMethodAndGetLuaMethodGiveNothingWithoutError) {
  scripthost_test::LogRecorder log;
  EXPECT_EQ(Util::ScriptHost(), nullptr);
  EXPECT_FALSE(Util::CallMethod("GlobalFunc", "GoToLoginUI"));
  EXPECT_FALSE(Util::CallMethod<int>("Network", "Count", 1, "two"));
  EXPECT_FALSE(Util::GetLuaMethod("GlobalFunc", "GoToLoginUI"));
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(UtilTest, CallMethodCallsTheFunctionOfTheTableWithConvertedArguments) {
  StartScripts("Net = {} function Net.Join(a, b, c) return a .. '|' .. tostring(b) .. '|' .. tostring(c) end");
  EXPECT_EQ(Util::CallMethod<std::string>("Net", "Join", "x", 2.5, true), "x|2.5|true");
  // A missing function and a missing table are treated alike: an empty result and no error, so
  // callers have to look at the result to notice.
  EXPECT_FALSE(Util::CallMethod<std::string>("Net", "Missing"));
  EXPECT_FALSE(Util::CallMethod("Missing", "Join"));
  EXPECT_TRUE(Util::GetLuaMethod("Net", "Join"));
  EXPECT_TRUE(log_.Errors().empty());
}

TEST(Util, ConversionsTakeWhatConvertsAndGiveZeroOtherwise) {
  struct Case {
    ScriptValue value;
    int asInt;
    std::int64_t asLong;
    float asFloat;
  };
  const std::vector<Case> cases = {
      {std::monostate{}, 0, 0, 0.0f},
      {12.0, 12, 12, 12.0f},
      {2.5, 2, 2, 2.5f},  // halves go to the even neighbour
      {3.5, 4, 4, 3.5f},
      {-1.26, -1, -1, -1.26f},
      {1.23456, 1, 1, 1.23f},
      {std::string(" 42 "), 42, 42, 42.0f},
      {std::string("1.005"), 1, 1, 1.0f},
      {std::string("abc"), 0, 0, 0.0f},
      {true, 1, 1, 1.0f},
      {1e12, 0, 1000000000000, 1e12f},  // beyond an int: 0
  };
  for (const Case& c : cases) {
    // Names the row by its Long value, which several rows share, so a failure at 0 may need a look
    // at the other values too.
    SCOPED_TRACE(testing::PrintToString(c.asLong));
    EXPECT_EQ(Util::Int(c.value), c.asInt);
    EXPECT_EQ(Util::Long(c.value), c.asLong);
    EXPECT_FLOAT_EQ(Util::Float(c.value), c.asFloat);
  }
}

TEST(Util, Md5IsLowerCaseHexOfTheBytes) {
  // The row with a zero byte passes its length, 14 = 5 + 1 + 8, since the literal alone would stop
  // after "bytes" and hash the wrong text.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
      {"中文", "a7bac2239fcdcb3a067903d8077c4a07"},
      {std::string("bytes\0with nul", 14), "cedb1ff613c201ce94b847cc8e5c5552"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(Util::md5(text), digest) << text;
}

TEST(Util, UidIsTheTextAfterTheLastUnderscore) {
  // Text without an underscore comes back whole, and an underscore at the end gives empty text.
  // With two of them the last decides, so "unit_12_7" gives "7" and not "12_7".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"unit_12_7", "7"}, {"abc", "abc"}, {"tail_", ""}, {"_x", "x"}, {"", ""}};
  for (const auto& [uid, expected] : cases) EXPECT_EQ(Util::Uid(uid), expected) << uid;
}

TEST(Util, DateDiffTakesMillisecondsOrUtcTexts) {
  struct Case {
    ScriptValue a, b;
    std::optional<double> seconds;
  };
  // The result is a minus b in seconds. Numbers are milliseconds, so 2000 - 500 gives 1.5, and a
  // number can be set against a text, with 0 as the start of 1970. An impossible month, other text
  // or nil gives no value, which callers can tell from a difference of 0.
  const std::vector<Case> cases = {
      {2000.0, 500.0, 1.5},
      {std::string("2024-03-01"), std::string("2024-02-28"), 2 * 86400.0},  // a leap year
      {std::string("2024-01-01 00:00:10"), std::string("2024-01-01"), 10.0},
      {std::string("1970-01-02"), 0.0, 86400.0},
      {std::string("2024-13-01"), 0.0, std::nullopt},
      {std::string("yesterday"), 0.0, std::nullopt},
      {std::monostate{}, 0.0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Util::DateDiff(c.a, c.b), c.seconds);
  }
}

TEST(Util, GetTimeIsMillisecondsSince1970) {
  using namespace std::chrono;
  const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // The two clocks are read at different moments, so five seconds of tolerance keep a slow machine
  // from failing the check.
  EXPECT_NEAR(static_cast<double>(Util::GetTime()), static_cast<double>(now), 5000.0);
}

TEST_F(UtilTest, ChildPeerAndClearChildWalkTheObjectTree) {
  engine::Object* panel = E().CreateObject("Panel", &Host().GetTransform());
  engine::Object* button = E().CreateObject("Button", &panel->GetTransform());
  E().CreateObject("Icon", &button->GetTransform());
  E().CreateObject("Label", &panel->GetTransform());
  engine::Transform& root = Host().GetTransform();
  EXPECT_EQ(Util::Child(root, "Panel/Button/Icon"), button->GetTransform().GetChild(0));
  EXPECT_EQ(Util::Child(root, "Nope"), nullptr);
  // Peer searches among the children of the transform's parent, so from Button it finds Label,
  // which sits beside it under Panel.
  EXPECT_EQ(&Util::Peer(button->GetTransform(), "Label")->GetObject(), E().Find("GameManager/Panel/Label"));
  EXPECT_EQ(Util::Peer(root, "Anything"), nullptr);  // a root has no parent

  StartScripts();
  // The binding of Child takes a whole object here, while the Peer line below passes a transform.
  EXPECT_EQ(Eval("Util.Child(Object.Find('GameManager'), 'Panel/Label').Object.Name"), "Label");
  EXPECT_EQ(Eval("Util.Peer(Object.Find('Button').Transform, 'Label').Object.Name"), "Label");
  EXPECT_EQ(Eval("Util.Child(Object.Find('GameManager'), 'Nope')"), "nil");

  // The panel itself stays and loses its children. The checks come after a frame, and Icon, a
  // grandchild, has to be gone along with Button.
  Util::ClearChild(panel->GetTransform());
  StepFrames(1);
  EXPECT_EQ(panel->GetTransform().ChildCount(), 0);
  EXPECT_EQ(E().Find("Icon"), nullptr);
}

TEST_F(UtilTest, FileOperationsReadOnlyInsideTheApplicationFolders) {
  root_.Write("data/notes.txt", "abc");
  const std::string inside = (root_.Path() / "data" / "notes.txt").string();
  // Called for its effect alone, before Util is first asked for a path.
  E();
  EXPECT_EQ(Util::GetFileText(inside), "abc");
  EXPECT_EQ(Util::md5file(inside), "900150983cd24fb0d6963f7d28e17f72");
  // An absolute path elsewhere, a path that climbs out through ".." and an empty one are each
  // turned down.
  const std::vector<std::string> refused = {"/etc/passwd", (root_.Path() / ".." / "x.txt").string(), ""};
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    log_.Clear();
    EXPECT_EQ(Util::GetFileText(path), "");
    EXPECT_EQ(Util::md5file(path), "");
    // One warning comes from GetFileText and one from md5file. The log is cleared for each path,
    // so the count doesn't add up over the loop.
    EXPECT_EQ(log_.Of(engine::LogType::Warning).size(), 2u);
  }
  // An allowed path with no file behind it also reads as empty text, so the text alone can't tell
  // a missing file from a refused one.
  EXPECT_EQ(Util::GetFileText((root_.Path() / "data" / "missing.txt").string()), "");
}

TEST_F(UtilTest, NetworkFactsFollowTheDevice) {
  struct Case {
    engine::Reachability reachability;
    bool available, wifi;
  };
  // A carrier connection counts as available but not as wifi; code that wants to spare mobile data
  // has to ask IsWifi.
  const std::vector<Case> cases = {{engine::Reachability::None, false, false},
                                   {engine::Reachability::Carrier, true, false},
                                   {engine::Reachability::LocalArea, true, true}};
  for (const Case& c : cases) {
    E().GetDevice().SetNetworkReachability(c.reachability);
    EXPECT_EQ(Util::NetAvailable(), c.available);
    EXPECT_EQ(Util::IsWifi(), c.wifi);
  }
}

TEST_F(UtilTest, DataPathOnAPhoneIsUnderPersistentData) {
  // The order in which a macro's two arguments are evaluated isn't fixed, so the engine is asked
  // for first, on a line of its own.
  E();
  EXPECT_EQ(Util::DataPath(), E().GetDevice().PersistentDataPath() + "/code/tarnwell/");
}

TEST_F(UtilTest, ClearMemoryUnloadsAssetsAndCollectsLuaGarbage) {
  StartScripts();
  int unloads = 0, textures = 0;
  Util::SetMemoryHooks({[&] { ++unloads; }, [&] { ++textures; }});
  // Builds 100000 small tables and then drops the one reference to them, which leaves garbage for
  // the collection to find. The size is read after that, so a drop must come from ClearMemory.
  Lua().DoString("junk = {} for i = 1, 100000 do junk[i] = {i} end junk = nil");
  const std::size_t before = Lua().State()->MemoryBytes();
  Util::ClearMemory();
  EXPECT_LT(Lua().State()->MemoryBytes(), before);
  Util::RemoveUnusedTexture();
  // Each hook has run once: the first through ClearMemory, the second through RemoveUnusedTexture.
  EXPECT_EQ(unloads, 1);
  EXPECT_EQ(textures, 1);
  // The hooks hold references to this function's local counters and are kept beyond it, so they
  // must be emptied before it returns.
  Util::SetMemoryHooks({});
}

TEST_F(UtilTest, TheScriptsReachEveryOperation) {
  engine::Object* panel = E().CreateObject("Panel", &Host().GetTransform());
  E().CreateObject("Label", &panel->GetTransform());
  root_.Write("data/notes.txt", "abc");
  StartScripts("Net = {} function Net.Twice(x) return x * 2, 'second' end");
  const std::string notes = (root_.Path() / "data" / "notes.txt").string();
  struct Case {
    std::string expression;
    std::string expected;
  };
  // With whole bounds the upper one is excluded, so Random(3, 4) can give just 3. NetAvailable,
  // IsWifi and DataPath are read as properties, without a call. CallMethod passes on both results
  // of Twice but gives none at all, not nil, for a missing function. The last row wraps three log
  // calls in a function because Eval takes an expression.
  const std::vector<Case> cases = {
      {"Util.Int('12')", "12"},
      {"Util.Int(nil)", "0"},
      {"Util.Int(2.5)", "2"},
      {"Util.Long('123456789012')", "123456789012"},
      {"Util.Float(1.23456)", "1.23"},
      {"Util.Random(3, 4)", "3"},
      {"Util.Random(0.5, 0.5)", "0.5"},
      {"Util.Uid('unit_12_7')", "7"},
      {"Util.GetTime() > 1.6e12", "true"},
      {"Util.md5('abc')", "900150983cd24fb0d6963f7d28e17f72"},
      {"Util.md5file('" + notes + "')", "900150983cd24fb0d6963f7d28e17f72"},
      {"Util.GetFileText('" + notes + "')", "abc"},
      {"Util.Child(Object.Find('GameManager').Transform, 'Panel/Label').Object.Name", "Label"},
      {"Util.GetLuaObjectCount() >= 0", "true"},
      {"Util.NetAvailable", "true"},
      {"Util.IsWifi", "true"},
      {"Util.DataPath == '" + Util::DataPath() + "'", "true"},
      {"Util.CheckEnvironment()", "true"},
      {"Util.DateDiff('2024-01-02', '2024-01-01')", "86400"},
      {"Util.DateDiff('not a date', 0)", "nil"},
      {"select('#', Util.CallMethod('Net', 'Twice', 21))", "2"},
      {"Util.CallMethod('Net', 'Twice', 21)", "42"},
      {"select('#', Util.CallMethod('Net', 'Missing', 21))", "0"},
      {"type(Util.GetLuaMethod('Net', 'Twice'))", "function"},
      {"#Util.luaPaths", "0"},
      {"(function() Util.Log('plain') Util.LogWarning('warned') Util.LogError('failed') return 'logged' end)()",
       "logged"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
  // Exact lists show that no other row, such as the bad date or the missing method, leaves a
  // warning or an error behind.
  EXPECT_EQ(log_.Messages(engine::LogType::Warning), (std::vector<std::string>{"warned"}));
  EXPECT_EQ(log_.Messages(engine::LogType::Error), (std::vector<std::string>{"failed"}));

  // Errors of a function called through CallMethod reach the calling script.
  Lua().DoString("function Net.Fail() error('inner failure') end");
  // pcall gives false and then the message, so select(2, ...) picks the message. Lua puts the
  // position in front of an error text, hence the search for a part instead of a full comparison.
  EXPECT_NE(Eval("select(2, pcall(Util.CallMethod, 'Net', 'Fail'))").find("inner failure"), std::string::npos);
}

}  // namespace
