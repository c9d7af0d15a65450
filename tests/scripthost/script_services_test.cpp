// LuaBehaviour, LuaHelper and DelegateDisposeManager, as the scripts use them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_host_support.h"
#include "scripthost/delegate_dispose_manager.h"
#include "scripthost/lua_behaviour.h"
#include "scripthost/lua_helper.h"

namespace {

using scripthost_test::ScriptHostTest;

class ScriptServicesTest : public ScriptHostTest {
 protected:
  // The script has to be on disk before InitStart runs, because InitStart is what brings its
  // globals and functions into the Lua state that the checks read.
  void StartScripts(const std::string& main) {
    WriteScript("Main.lua.txt", main);
    Lua().InitStart(false);
  }
  // Wrapping the expression in tostring lets every check compare plain text. A nil result reads
  // "nil", while a chunk that gives no value reads "(failed)", so the two can't be confused.
  std::string Eval(const std::string& expression) {
    return Lua().State()->DoString<std::string>("return tostring(" + expression + ")").value_or("(failed)");
  }
};

TEST_F(ScriptServicesTest, LuaBehaviourCallsTheTableNamedAfterItsObject) {
  StartScripts(R"lua(
seen = {}
PromptPanel = {}
function PromptPanel.Awake(go) seen[#seen + 1] = 'Awake ' .. go.Name end
function PromptPanel.Start() seen[#seen + 1] = 'Start' end
function PromptPanel.OnClick() seen[#seen + 1] = 'OnClick' end
)lua");
  engine::Object* panel = E().CreateObject("PromptPanel");
  panel->AddComponent<Tarnwell::LuaBehaviour>();
  // An object whose name matches no Lua table still gets the component. The empty error list at
  // the end covers this case as well as the panel.
  E().CreateObject("NoTable")->AddComponent<Tarnwell::LuaBehaviour>();  // skipped silently
  StepFrames(1);
  EXPECT_TRUE(panel->SendMessage("OnClick"));
  // The order matters here: Awake receives the object and comes before Start, and both have run by
  // the end of the first frame, ahead of the message sent afterwards.
  EXPECT_EQ(Eval("table.concat(seen, ',')"), "Awake PromptPanel,Start,OnClick");
  EXPECT_TRUE(log_.Errors().empty());
}

// Handlers are keyed by object. Hook adds three, but the second one for Ok replaces the first, so
// two remain and a click on Ok runs just the later function.
TEST_F(ScriptServicesTest, ClickHandlersArePerObjectAndReleasedWithTheComponent) {
  StartScripts(R"lua(
clicks = {}
function Hook(behaviour)
  behaviour:AddClick(Object.Find('Ok'), function(go) clicks[#clicks + 1] = go.Name end)
  behaviour:AddClick(Object.Find('Cancel'), function(go) clicks[#clicks + 1] = 'cancel:' .. go.Name end)
  behaviour:AddClick(Object.Find('Ok'), function(go) clicks[#clicks + 1] = 'ok again' end)
end
)lua");
  engine::Object* window = E().CreateObject("Window");
  auto* behaviour = window->AddComponent<Tarnwell::LuaBehaviour>();
  engine::Object* ok = E().CreateObject("Ok", &window->GetTransform());
  engine::Object* cancel = E().CreateObject("Cancel", &window->GetTransform());
  engine::Object* other = E().CreateObject("Other", &window->GetTransform());
  Lua().CallFunction("Hook", behaviour);
  // The baseline is taken after Hook, when both remaining handlers hold a function reference.
  // Removing Cancel's gives refs - 1, and destroying the component gives up Ok's, which makes refs
  // - 2.
  const auto refs = Lua().State()->LiveFunctionRefCount();
  EXPECT_EQ(behaviour->ClickCount(), 2u);
  EXPECT_TRUE(behaviour->Click(ok));
  EXPECT_TRUE(behaviour->Click(cancel));
  EXPECT_FALSE(behaviour->Click(other));
  EXPECT_EQ(Eval("table.concat(clicks, ',')"), "ok again,cancel:Cancel");
  behaviour->RemoveClick(cancel);
  EXPECT_EQ(Lua().State()->LiveFunctionRefCount(), refs - 1);
  behaviour->Destroy();
  // The count is read after a frame has run, not straight after Destroy.
  StepFrames(1);
  EXPECT_EQ(Lua().State()->LiveFunctionRefCount(), refs - 2);
}

TEST_F(ScriptServicesTest, DelegatesHandedOverAreReleasedInTheNextUpdate) {
  StartScripts(R"lua(
function Drop()
  local disposer = LuaHelper.GetDelegateDisposeManager()
  disposer:DelayDispose(kept)
  kept()  -- still callable in the same frame
end
calls = 0
kept = function() calls = calls + 1 end
)lua");
  // The manager is added after the scripts have started, yet Drop still finds it, since Drop asks
  // LuaHelper for it at the time of the call.
  auto* disposer = &AddManager<Tarnwell::DelegateDisposeManager>(Tarnwell::ManagerName::DelegateDispose);
  // This C++ reference exists before the baseline is counted, so the one extra reference seen
  // after Drop belongs to the disposer. It also outlives the disposer's release, which is why the
  // count returns to refs and not below.
  lua::FunctionRef kept = Lua().GetLuaFunction("kept");
  const auto refs = Lua().State()->LiveFunctionRefCount();
  Lua().CallFunction("Drop");
  EXPECT_EQ(disposer->PendingCount(), 1u);
  EXPECT_EQ(Lua().State()->LiveFunctionRefCount(), refs + 1);
  EXPECT_TRUE(kept.Call());
  StepFrames(1);
  EXPECT_EQ(disposer->PendingCount(), 0u);
  EXPECT_EQ(Lua().State()->LiveFunctionRefCount(), refs);
  // One call comes from Drop itself and one from kept.Call() before the frame, so handing a
  // function over doesn't disable it at once.
  EXPECT_EQ(Global<int>("calls"), 2);
}

TEST_F(ScriptServicesTest, LuaHelperFindsManagersAndCallsFunctionsWithData) {
  AddManager<Tarnwell::DelegateDisposeManager>(Tarnwell::ManagerName::DelegateDispose);
  StartScripts(R"lua(
function Received(data) received = data end
)lua");
  EXPECT_EQ(Eval("LuaHelper.GetDelegateDisposeManager() ~= nil"), "true");
  // No sound manager was added in this test, and asking for one gives nil instead of raising an
  // error.
  EXPECT_EQ(Eval("LuaHelper.GetSoundManager()"), "nil");
  EXPECT_EQ(Eval("LuaHelper.GetType('LuaManager')"), "LuaManager");
  EXPECT_EQ(Eval("LuaHelper.GetType('NoSuchClass')"), "nil");
  Lua().DoString("LuaHelper.OnCallLuaFunc('a\\0b', Received)");
  // The expected string is built with its length, 3, because a plain literal would end at the zero
  // byte and compare as "a". The doubled backslash above leaves the escape for Lua to turn into
  // that byte.
  EXPECT_EQ(Lua().State()->DoString<std::string>("return received"), std::string("a\0b", 3));
  Lua().DoString("LuaHelper.OnJsonCallFunc('{\"k\":1}', Received)");
  EXPECT_EQ(Global<std::string>("received"), "{\"k\":1}");
  // A nil function is accepted quietly, which the empty error list below confirms.
  Lua().DoString("LuaHelper.OnJsonCallFunc('x', nil)");
  EXPECT_TRUE(log_.Errors().empty());
}

}  // namespace
