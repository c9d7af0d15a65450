/*
 * Follows account events from the native library to the callbacks set on Account. A test rehearses
 * the library's answers as JSON and calls an Account method, or calls a static CAccountDid
 * function as the library would; these post events, and Deliver or StepFrames then lets them reach
 * the callbacks. Each callback set in SetUp notes itself in got_, in order of arrival and with its
 * thread. The account is reached through the SDKCenter singleton, so callbacks are cleared again
 * after each test.
 */
#include "sdk/account.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "sdk/sdk_center.h"
#include "sdk/sdk_sync_event.h"
#include "sdk_test_support.h"

namespace {

using Vrox::Account;
using Vrox::Error;
using Vrox::SDKCenter;
using Vrox::SDKSyncEvent;

// One callback as it arrived. Login and binding fill `error`, logout, init, comment and share fill
// `code`, and a cancel leaves both at their defaults.
struct Outcome {
  std::string callback;
  std::optional<Error> error;
  int code = 0;
  std::thread::id thread;
};

class AccountTest : public sdktest::SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    Account& account = SDKCenter::GetAccount();
    // The inner lambda copies `name`, because the parameter of the outer one is gone by the time
    // the callback runs.
    auto note = [this](std::string name) {
      return [this, name](const std::optional<Error>& e) { got_.push_back({name, e, 0, std::this_thread::get_id()}); };
    };
    auto code = [this](std::string name) {
      return [this, name](int c) { got_.push_back({name, std::nullopt, c, std::this_thread::get_id()}); };
    };
    account.SetDidLoginFinishedCallback(note("login"));
    account.SetDidBindingFinishedCallback(note("binding"));
    account.SetDidLoginCancelCallback([this] {
      got_.push_back({"cancel", std::nullopt, 0, std::this_thread::get_id()});
    });
    account.SetDidLogoutFinishedCallback(code("logout"));
    account.SetDidInitFinishedCallback(code("init"));
    account.SetDidCommentFinishedCallback(code("comment"));
    account.SetDidShareFinishedCallback(code("share"));
    Deliver();  // whatever an earlier test left behind
    // Cleared after the delivery, so that leftovers land in the new callbacks and are then thrown
    // away; the other order would leave them in got_.
    got_.clear();
    log_.Clear();
  }
  void TearDown() override {
    // The callbacks hold `this`, and the account can outlive the fixture, so an event delivered
    // later must not find them.
    Account& account = SDKCenter::GetAccount();
    account.SetDidLoginFinishedCallback({});
    account.SetDidBindingFinishedCallback({});
    account.SetDidLoginCancelCallback({});
    account.SetDidLogoutFinishedCallback({});
    account.SetDidInitFinishedCallback({});
    account.SetDidCommentFinishedCallback({});
    account.SetDidShareFinishedCallback({});
  }

  std::vector<Outcome> got_;
};

TEST_F(AccountTest, FirstUseInitialisesTheNativeAccountOnce) {
  SDKCenter& first = SDKCenter::GetInstance();
  EXPECT_EQ(&SDKCenter::GetInstance(), &first);
  // SetUp has already fetched the account and this test asks for the instance twice more, yet the
  // library was initialised once.
  EXPECT_EQ(NativeCalls("CAccountInit"), 1);
  EXPECT_EQ(NativeCalls("CAccountSetCallback"), 1);
}

TEST_F(AccountTest, RehearsedLoginsReachTheScriptCallbacksOnTheMainThread) {
  // `code` and `description` are compared only where `error` is true, while `name` is compared in
  // each case.
  struct Case {
    const char* config;
    const char* callback;
    bool error;
    int code;
    const char* description;
    const char* name;
  } cases[] = {
      {R"({"account": {"name": "Ada", "id": "7"}})", "login", false, 0, "", "Ada"},
      {R"({"login": {"result": "failure", "error_code": 1001, "error_text": "wrong password"}})", "login", true, 1001,
       "wrong password", ""},
      // A failure without a text, or with one ending in a space, still is a failure.
      {R"({"login": {"result": "failure", "error_code": 5}})", "login", true, 5, "", ""},
      {R"({"login": {"result": "failure", "error_code": 6, "error_text": "busy "}})", "login", true, 6, "busy ", ""},
      {R"({"login": {"result": "cancel"}})", "cancel", false, 0, "", ""},
  };
  Account& account = SDKCenter::GetAccount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    // The check for exactly one callback below counts this case alone.
    got_.clear();
    Rehearse(c.config);
    account.Login();
    EXPECT_TRUE(got_.empty());  // never on the caller's stack
    Deliver();
    ASSERT_EQ(got_.size(), 1u);
    EXPECT_EQ(got_[0].callback, c.callback);
    EXPECT_EQ(got_[0].thread, std::this_thread::get_id());
    ASSERT_EQ(got_[0].error.has_value(), c.error);
    if (c.error) {
      // A login error has domain 1, and the library's number appears both as its code and as its
      // native code.
      EXPECT_EQ(got_[0].error->Domain(), 1);
      EXPECT_EQ(got_[0].error->Code(), c.code);
      EXPECT_EQ(got_[0].error->NativeCode(), c.code);
      EXPECT_EQ(got_[0].error->Description(), c.description);
    }
    // The successful login runs first on this same account, so the empty names expected afterwards
    // show that "Ada" does not outlast a failed or cancelled login.
    EXPECT_EQ(account.Name(), c.name);
  }
}

TEST_F(AccountTest, LogoutBindingInitCommentAndShareCarryTheirCodes) {
  Rehearse(R"({"logout": {"from": 2}, "binding": {"code": 0, "result": "ok"}, "comment": {"code": 4}})");
  Account& account = SDKCenter::GetAccount();
  account.Logout();
  account.BindingAccount();
  account.GotoComment();
  WaitForLibrary();  // so the library's posts come before those of the thread below
  // Calls the entry points from another thread, as a library may. It is joined before Deliver, so
  // its three events are queued behind the three rehearsed ones and the order in got_ is fixed.
  std::thread library([] {
    Account::CAccountDidInitFinished(3);
    Account::CAccountDidBindingFinished("taken", 12);
    Account::CAccountDidShareFinished(9);
  });
  library.join();
  Deliver();
  ASSERT_EQ(got_.size(), 6u);
  EXPECT_EQ(got_[0].callback, "logout");
  EXPECT_EQ(got_[0].code, 2);
  EXPECT_EQ(got_[1].callback, "binding");
  EXPECT_FALSE(got_[1].error);  // code 0: no error, whatever the text
  EXPECT_EQ(got_[2].callback, "comment");
  EXPECT_EQ(got_[2].code, 4);
  EXPECT_EQ(got_[3].callback, "init");
  EXPECT_EQ(got_[3].code, 3);
  // The same callback as got_[1], but code 12 makes it an error and the text becomes its
  // description.
  ASSERT_TRUE(got_[4].error);
  EXPECT_EQ(got_[4].error->Code(), 12);
  EXPECT_EQ(got_[4].error->Description(), "taken");
  EXPECT_EQ(got_[5].code, 9);
}

// A nonzero code is an error whatever the text, even a null one. With code 0 the text decides:
// null, empty or ending in a space, as in "ok ", means success, while "bad" is an error.
TEST(AccountLoginError, TextAndCodeDecideTheError) {
  struct Case {
    int code;
    const char* text;
    bool error;
  } cases[] = {
      {0, nullptr, false}, {0, "", false}, {0, " ", false}, {0, "ok ", false},   {0, "bad", true},
      {3, nullptr, true},  {3, "", true},  {3, " ", true},  {3, "denied", true},
  };
  for (const Case& c : cases) {
    // A null pointer must not be appended to a std::string, so it is spelled out.
    SCOPED_TRACE(std::to_string(c.code) + " '" + (c.text ? c.text : "(null)") + "'");
    std::optional<Error> error = Account::LoginError(c.code, c.text);
    ASSERT_EQ(error.has_value(), c.error);
    if (error) {
      EXPECT_EQ(error->Domain(), 1);
      EXPECT_EQ(error->Code(), c.code);
      EXPECT_EQ(error->NativeCode(), c.code);
    }
  }
}

TEST_F(AccountTest, AThousandLibraryCallbacksArriveInOrderOnTheMainThread) {
  Rehearse("{}");
  Account& account = SDKCenter::GetAccount();
  // Each round sends its own number as the share code, so a lost, doubled or swapped event shows
  // up as a wrong code at some index. The parameter has to be added between the begin call and
  // CallFunction.
  for (int i = 0; i < 1000; ++i) {
    account.CallFuntionBegin();
    account.AddFunctionParam("code", std::to_string(i));
    account.CallFunction("Share");
    account.CallFunctionEnd();
  }
  Deliver();
  ASSERT_EQ(got_.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(got_[i].code, i);
    EXPECT_EQ(got_[i].thread, std::this_thread::get_id());
  }
}

TEST_F(AccountTest, DispatchWritesItsLogLines) {
  Rehearse("{}");
  SDKCenter::GetAccount().Login();
  Deliver();
  // The whole log is compared, so one more line, or another order, fails. The first two lines
  // belong to the posting, the other four to the dispatch on the run loop.
  std::vector<std::string> expected{
      "===-VROX.Account CAccountDidLoginFinished errorCode=0",
      "===-VROX.SDKSyncEvent Post logoutFrom = 0 eventType = 10",
      "===-VROX.SDKSyncEvent Operate()",
      "===-VROX.SDKSyncEvent Operate-> Account.Operate logoutFrom = 0 eventType = 10",
      "===-VROX.Account Operate logoutFrom=0 eventType=10",
      "===-VROX.Account Operate account.DidLoginFinishedCallback logoutFrom=0 eventType=10",
  };
  EXPECT_EQ(log_.Messages(), expected);
}

TEST_F(AccountTest, AFailingCallbackIsAWarningAndTheLoopGoesOn) {
  Account& account = SDKCenter::GetAccount();
  // Posted first of the three events below, so the other two show that the exception did not stop
  // the loop.
  account.SetDidLogoutFinishedCallback([](int) { throw std::runtime_error("script broke"); });
  account.SetDidLoginCancelCallback({});  // unset: skipped after the general line
  Account::CAccountDidLogoutFinished(1);
  Account::CAccountDidLoginCancel();
  Account::CAccountDidShareFinished(2);
  StepFrames(1);
  EXPECT_TRUE(
      log_.Has("===-VROX.Account Operate CAccountDidLogoutFinishedError: script broke", engine::LogType::Warning));
  // The cancel event, type 11, still writes its general line once, but the line that announces the
  // callback is missing because none is set.
  EXPECT_EQ(log_.Count("account.DidLoginCancelCallback"), 0);
  EXPECT_EQ(log_.Count("===-VROX.Account Operate logoutFrom=0 eventType=11"), 1);
  // The logout callback threw and the cancel callback is unset, so the share event is the only one
  // to reach got_.
  ASSERT_EQ(got_.size(), 1u);
  EXPECT_EQ(got_[0].code, 2);
}

TEST_F(AccountTest, VoiceEventsOnlyLog) {
  // Posted directly, with no account function involved. The event is routed to GameVoice, so no
  // account callback may run.
  SDKSyncEvent::Post(std::nullopt, 0, SDKSyncEvent::DidJoinRoom);
  StepFrames(1);
  EXPECT_EQ(log_.Count("===-VROX.SDKSyncEvent Operate-> GameVoice.Operate"), 1);
  EXPECT_TRUE(got_.empty());
}

TEST_F(AccountTest, CallbacksAfterTheRunLoopIsGoneAreDropped) {
  Runloop::Instance()->GetObject().Destroy();
  // Gives the destruction a frame to take effect before the library posts.
  StepFrames(1);
  std::thread library([] { Account::CAccountDidShareFinished(5); });
  library.join();
  // Asks for the run loop again after the post. Had the event been kept, the two frames below
  // would deliver it.
  Runloop::Instance();
  StepFrames(2);
  EXPECT_TRUE(got_.empty());
}

TEST_F(AccountTest, SyncParamsComeBackAsAMap) {
  Rehearse("{}");
  Account& account = SDKCenter::GetAccount();
  account.SetSyncParam("a", "1");
  account.SetSyncParam("b", "2");
  EXPECT_EQ(account.GetSyncParam("a"), "1");
  // A map sorts by key, so the order in which the parameters were set does not matter to the
  // comparison.
  std::map<std::string, std::string> expected{{"a", "1"}, {"b", "2"}};
  EXPECT_EQ(account.GetAllSyncParam(), expected);
  EXPECT_TRUE(log_.Has("===-GetAllSyncParam 11111", engine::LogType::Warning));
  EXPECT_TRUE(log_.Has("GetAllSyncParam 2222", engine::LogType::Warning));
  account.CleanSyncParam();
  EXPECT_TRUE(account.GetAllSyncParam().empty());
}

}  // namespace
