// What the scripts see of the bridge, driven through a Lua state.
#include "sdk/sdk_lua.h"

#include <gtest/gtest.h>

#include <thread>

#include "lua/binding.h"
#include "sdk/account.h"
#include "sdk/sdk_center.h"
#include "sdk_test_support.h"

namespace {

// Drives the SDK bridge from Lua chunks and checks what comes back as Lua values, error text and
// log lines. SetUp registers the bridge in a state of its own for each test; Rehearse then sets
// how the library will answer, a chunk installs callbacks and makes calls, and Deliver waits for
// the library thread and runs one frame, in which the callbacks fire. Chunks share values through
// Lua globals, because a `local` ends with its chunk, and Eval reads those globals back. Script
// errors are gathered in errors_.
class SdkLuaTest : public sdktest::SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    Vrox::RegisterSdkLua(lua_);
    Deliver();  // whatever an earlier test left behind
  }
  // The account is reached through a static accessor and outlives this fixture, while lua_ does
  // not. Its callbacks may hold Lua functions, so they are emptied here, before the state they
  // belong to is destroyed.
  void TearDown() override {
    Vrox::Account& account = Vrox::SDKCenter::GetAccount();
    account.SetDidLoginFinishedCallback({});
    account.SetDidShareFinishedCallback({});
    account.SetDidLogoutFinishedCallback({});
  }
  bool Lua(const std::string& chunk) { return lua_.DoString(chunk); }
  template <class T>
  T Eval(const std::string& expression) {
    // A chunk that fails or yields another type gives no value. That is recorded as a failure with
    // the script's error text, and T{} lets the test go on.
    std::optional<T> value = lua_.DoString<T>("return " + expression);
    EXPECT_TRUE(value) << expression << "\n" << errors_;
    return value.value_or(T{});
  }

  // Declared before lua_ so that it is destroyed after it: the error sink writes here for as long
  // as the state lives.
  std::string errors_;
  lua::State lua_{{.errorSink = [this](std::string_view text) { errors_ += std::string(text) + "\n"; }}};
};

TEST_F(SdkLuaTest, LibraryCallbacksReachALuaFunctionInOrderOnTheMainThread) {
  Rehearse("{}");
  ASSERT_TRUE(Lua(R"(
    got = {}
    local account = SDKCenter.GetAccount()
    account.DidShareFinishedCallback = function(code) got[#got + 1] = code end
    for i = 0, 999 do
      account:CallFuntionBegin()
      account:AddFunctionParam("code", tostring(i))
      account:CallFunction("Share")
      account:CallFunctionEnd()
    end
  )")) << errors_;
  // All calls have been made, yet nothing has arrived: results wait for the frame that Deliver
  // runs and do not interrupt the chunk.
  EXPECT_EQ(Eval<int>("#got"), 0);
  Deliver();
  ASSERT_EQ(Eval<int>("#got"), 1000);
  // Lua counts from 1 and the codes from 0, so got[1] must be 0 and got[1000] must be 999. The
  // codes went in as strings and must come back as numbers, since in Lua "0" ~= 0.
  EXPECT_TRUE(
      Eval<bool>("(function() for i = 1, 1000 do if got[i] ~= i - 1 then return false end end "
                 "return true end)()"));
  EXPECT_TRUE(errors_.empty()) << errors_;
}

TEST_F(SdkLuaTest, ALoginFailureArrivesAsAnError) {
  Rehearse(R"({"login": {"result": "failure", "error_code": 1001, "error_text": "wrong password"}})");
  ASSERT_TRUE(Lua(R"(
    handler = function(e) seen = e end
    local account = SDKCenter.GetAccount()
    account.DidLoginFinishedCallback = handler
    account:Login()
  )")) << errors_;
  // `handler` is a global so that this later chunk can compare it. Reading the property must
  // return the very function that was assigned, not a wrapper.
  EXPECT_TRUE(Eval<bool>("SDKCenter.GetAccount().DidLoginFinishedCallback == handler"));
  Deliver();
  EXPECT_EQ(Eval<int>("seen.Code"), 1001);
  EXPECT_EQ(Eval<int>("seen.Domain"), 1);
  EXPECT_EQ(Eval<int>("seen.NativeCode"), 1001);
  EXPECT_EQ(Eval<std::string>("seen.Description"), "wrong password");

  Rehearse("{}");
  // The handler from the first half is still installed. Setting `seen` to a string first means
  // that a nil afterwards can only come from a successful login calling the handler with nil.
  ASSERT_TRUE(Lua("seen = 'unset'; SDKCenter.GetAccount():Login()"));
  Deliver();
  EXPECT_TRUE(Eval<bool>("seen == nil"));
  ASSERT_TRUE(Lua("SDKCenter.GetAccount().DidLoginFinishedCallback = nil"));
  EXPECT_TRUE(Eval<bool>("SDKCenter.GetAccount().DidLoginFinishedCallback == nil"));
}

TEST_F(SdkLuaTest, AFailingLuaCallbackIsAWarning) {
  ASSERT_TRUE(Lua("SDKCenter.GetAccount().DidLogoutFinishedCallback = function(from) error('boom ' .. from) end"));
  // The event is raised on a foreign thread. Joining it guarantees the event was handed over
  // before the frame, so WaitForLibrary is not needed here.
  std::thread library([] { Vrox::Account::CAccountDidLogoutFinished(4); });
  library.join();
  StepFrames(1);
  EXPECT_NE(errors_.find("boom 4"), std::string::npos);
  EXPECT_EQ(log_.Count("===-VROX.Account Operate CAccountDidLogoutFinishedError: "), 1);
}

TEST_F(SdkLuaTest, OperateAndPostAreOpenToScripts) {
  ASSERT_TRUE(Lua(R"(
    local account = SDKCenter.GetAccount()
    account.DidShareFinishedCallback = function(code) shared = code end
    account:Operate(nil, 8, SDKSyncEvent.DidShareFinished)
    local e = Error.New()
    e.Code = 3
    account.DidLoginFinishedCallback = function(err) loginCode = err.Code end
    SDKSyncEvent.Post(e, 0, SDKSyncEvent.DidLoginFinished)
  )")) << errors_;
  // Operate has already run the callback inside the chunk, with no frame in between, while the
  // posted event is read only after a frame.
  EXPECT_EQ(Eval<int>("shared"), 8);
  StepFrames(1);
  EXPECT_EQ(Eval<int>("loginCode"), 3);
}

TEST_F(SdkLuaTest, DevicesDictionariesAndFilesAreReachable) {
  // The length is given because the text holds a zero byte, at which a plain literal would end.
  // All 3 bytes must reach Lua.
  root_.Write("data/notes/a.txt", std::string("x\0y", 3));
  Rehearse(R"({"device": {"app_version": "9.9"}, "account": {"app_id": "demo"}})");
  ASSERT_TRUE(Lua(R"(
    local d = SDKHelper.DictionaryMake()
    SDKHelper.DictionaryAdd(d, "a", "1")
    SDKHelper.DictionaryAdd(d, "a", "2")
    parsed = SDKHelper.ParseDictionary(d)
    round = SDKHelper.ParseDictionary(SDKHelper.ToDictionary({k = "v", n = 5}))
    local files = FileUtils.Instance
    files:AddSearchPath(files:GetWritablePath(), true)
    bytes = FileUtilsLuaExtention.LuaGetDataFromFile(files, "notes\\a.txt")
  )")) << errors_;
  // Adding key "a" a second time replaces "1" with "2".
  EXPECT_EQ(Eval<std::string>("parsed.a"), "2");
  EXPECT_EQ(Eval<std::string>("round.k"), "v");
  // The number 5 went in and comes back as text: the dictionary's values are strings.
  EXPECT_EQ(Eval<std::string>("round.n"), "5");
  EXPECT_EQ(Eval<int>("#bytes"), 3);
  EXPECT_TRUE(Eval<bool>("FileUtils.Instance:IsFileExists('notes/a.txt')"));
  EXPECT_EQ(Eval<std::string>("FileUtils.Instance:FullPathForFilename(nil)"), "");
  EXPECT_FALSE(Eval<bool>("FileUtils.Instance:Copy(nil, 'x.txt')"));
  EXPECT_TRUE(Eval<bool>("SDKCenter.GetDevice():GetDeviceType() == DeviceType.Android"));
  EXPECT_EQ(Eval<std::string>("SDKCenter.GetDevice():GetAppVersion()"), "9.9");
  EXPECT_EQ(Eval<std::string>("SDKCenter.GetAccount().AppId"), "demo");
  EXPECT_EQ(Eval<std::string>("DeviceUtil.DeviceType"), "Android");
  EXPECT_EQ(Eval<std::string>("DeviceUtil.MacAddress"), "");
  EXPECT_EQ(Eval<std::string>("Account.VROXCoreDLL"), "vroxcore");
  ASSERT_TRUE(Lua("replacement = GameAnalysis.New(); SDKCenter.SetGameAnalysis(replacement)")) << errors_;
  EXPECT_TRUE(Eval<bool>("SDKCenter.GetGameAnalysis() == replacement"));
}

}  // namespace
