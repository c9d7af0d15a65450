/*
 * Runs Lua chunks against a live engine and checks the results from both sides: what a script
 * reads back, and what the C++ objects show afterwards. Scripts reach the engine through global
 * tables such as Object, Time, Settings and Log. Errors raised in a chunk do not stop the test;
 * they go through the state's error sink into a list that the tests can inspect.
 */
#include <string>
#include <vector>

#include "engine/engine_lua.h"
#include "engine_fixture.h"
#include "lua/binding.h"

namespace {

class Mover : public engine::Component {};

class EngineLuaTest : public enginetest::EngineTest {
 protected:
  // The sink writes to errors_, which is declared before lua_ and so is built before it and
  // destroyed after it. The Lua state, a member of this class, also goes before the engine held by
  // the base class.
  EngineLuaTest()
      : lua_({.errorSink = [this](std::string_view text) { errors_.emplace_back(text); },
              .loader = {},
              .openCModules = false}) {
    engine::ComponentClasses::Register<Mover>("Mover");
    E();  // the engine the scripts reach
    engine::RegisterEngineLua(lua_);
  }
  // Runs a chunk that returns one value; fails the test on a Lua error.
  template <class T>
  T Eval(const std::string& chunk) {
    std::optional<T> value = lua_.DoString<T>(chunk);
    // An EXPECT, because ASSERT cannot be used in a function that returns a value. After a failure
    // the caller gets a default T and carries on.
    EXPECT_TRUE(value) << chunk << "\n" << (errors_.empty() ? "" : errors_.back());
    return value.value_or(T{});
  }

  std::vector<std::string> errors_;
  lua::State lua_;
};

TEST_F(EngineLuaTest, ObjectsAndTransforms) {
  engine::Object* root = E().CreateObject("GameManager");
  E().CreateObject("Child", &root->GetTransform());
  EXPECT_EQ(Eval<std::string>("return Object.Find('GameManager/Child').Name"), "Child");
  EXPECT_TRUE(Eval<bool>("return Object.Find('Nowhere') == nil"));
  // The parent stands at (1, 2, 3), turned 90 degrees about y, which carries the child's local (0,
  // 0, 1) to (1, 0, 0); the sum is (2, 2, 3). The last word is Host because the parent was renamed
  // before the child asked for its name.
  EXPECT_EQ(Eval<std::string>(R"(
      local o = Object.Find('GameManager')
      o.Name = 'Host'; o.Layer = 5
      local t = o.Transform
      t.Position = Vector3.New(1, 2, 3)
      t.LocalEulerAngles = Vector3.New(0, 90, 0)
      local c = t:Find('Child')
      c.LocalPosition = Vector3.New(0, 0, 1)
      local p = c.Position
      return string.format('%s %d %.1f %.1f %.1f %s', o.Name, o.Layer, p.x, p.y, p.z, c.Parent.Object.Name))"),
            "Host 5 2.0 2.0 3.0 Host");
  EXPECT_EQ(root->Layer(), 5);
  EXPECT_NEAR(root->GetTransform().EulerAngles().y, 90, 1e-3);
  EXPECT_EQ(Eval<int>("local o = Object.Find('Host'); o:SetActive(false); return o.ActiveSelf and 1 or 0"), 0);
  EXPECT_FALSE(root->ActiveSelf());
  ASSERT_TRUE(lua_.DoString("Object.Create('Made'); Object.Create('Inner', Object.Find('Made').Transform)"));
  EXPECT_EQ(E().Find("Made/Inner")->Name(), "Inner");
}

TEST_F(EngineLuaTest, ComponentsByClassName) {
  E().CreateObject("Unit");
  // Asking for a class the object does not have gives nil, not an error.
  EXPECT_EQ(Eval<std::string>(R"(
      local o = Object.Find('Unit')
      local c = o:AddComponent('Mover')
      c.Enabled = false
      return c.ClassName .. ' ' .. tostring(o:GetComponent('Mover').Enabled) .. ' ' .. tostring(o:GetComponent('None')))"),
            "Mover false nil");
  EXPECT_FALSE(E().Find("Unit")->GetComponent<Mover>()->Enabled());
}

TEST_F(EngineLuaTest, DestroyedObjectIsAClearErrorNotACrash) {
  E().CreateObject("Doomed");
  // Globals, not locals, since each DoString is a chunk of its own and the later ones need these
  // references.
  ASSERT_TRUE(lua_.DoString("kept = Object.Find('Doomed'); keptT = kept.Transform; kept:Destroy()"));
  EXPECT_TRUE(Eval<bool>("return kept.Name == 'Doomed'"));  // alive until the end of the frame
  E().Step();
  // Leaves only the errors of the next two chunks, so the count of two shows that each failure is
  // reported exactly once.
  errors_.clear();
  EXPECT_FALSE(lua_.DoString("return kept.Name"));
  EXPECT_FALSE(lua_.DoString("return keptT.Position"));
  ASSERT_EQ(errors_.size(), 2u);
  EXPECT_NE(errors_[0].find("destroyed"), std::string::npos) << errors_[0];
}

TEST_F(EngineLuaTest, TimeAndSettings) {
  StepFrames(3);
  EXPECT_EQ(Eval<int>("return Time.FrameCount"), 3);
  EXPECT_NEAR(Eval<double>("return Time.DeltaTime"), 1.0 / 60, 1e-6);
  ASSERT_TRUE(lua_.DoString("Time.TimeScale = 0"));
  EXPECT_EQ(E().GetTime().TimeScale(), 0.0f);
  // The new scale shows in DeltaTime only after another frame, while unscaled time keeps running.
  E().Step();
  EXPECT_EQ(Eval<double>("return Time.DeltaTime"), 0.0);
  EXPECT_GT(Eval<double>("return Time.UnscaledDeltaTime"), 0.0);

  ASSERT_TRUE(lua_.DoString("Settings.SetInt('memoryLv', 4); Settings.SetString('who', 'me')"));
  EXPECT_EQ(E().GetSettings().GetInt("memoryLv"), 4);
  EXPECT_EQ(Eval<int>("return Settings.GetInt('missing', 7)"), 7);
  EXPECT_EQ(Eval<std::string>("return Settings.GetString('who')"), "me");
}

TEST_F(EngineLuaTest, LogLinesReachTheEngineLog) {
  std::vector<engine::LogLine> lines;
  const auto id = engine::Log::AddMainThreadListener([&](const engine::LogLine& line) { lines.push_back(line); });
  ASSERT_TRUE(lua_.DoString("Log.Info('plain'); Log.Warning('careful'); Log.Error('broken')"));
  // Removed before the assertions: a failing ASSERT returns at once and would leave a listener
  // that refers to the destroyed lines vector.
  engine::Log::RemoveListener(id);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].message, "plain");
  EXPECT_EQ(lines[1].type, engine::LogType::Warning);
  EXPECT_EQ(lines[2].type, engine::LogType::Error);
}

}  // namespace
