// The SDK stand-in through its C ABI, linked directly.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "vroxcore/vroxcore.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// One callback as it arrived. hasText keeps a null text apart from an empty one, which text alone
// cannot show.
struct Received {
  std::string what;
  int code = 0;
  std::string text;
  bool hasText = false;
  std::thread::id thread;
};

// The callbacks take no user pointer, so what they record has to be global. They run on the
// library's thread, hence the mutex around each access to the list.
std::mutex g_mutex;
std::vector<Received> g_received;

// Copies the text during the call, so nothing depends on how long the library keeps it.
void Record(std::string what, int code, const char* text) {
  std::lock_guard lock(g_mutex);
  g_received.push_back({std::move(what), code, text ? text : "", text != nullptr, std::this_thread::get_id()});
}

void OnLogin(int code, const char* error) { Record("login", code, error); }
void OnCancel() { Record("cancel", 0, nullptr); }
void OnLogout(int from) { Record("logout", from, nullptr); }
void OnBinding(const char* result, int code) { Record("binding", code, result); }
void OnInit(int code) { Record("init", code, nullptr); }
void OnComment(int code) { Record("comment", code, nullptr); }
void OnShare(int code) { Record("share", code, nullptr); }

// Takes ownership of a string returned by the library and frees it with free. Null becomes "", so
// a comparison with "" accepts both.
std::string Take(char* text) {
  std::string copy = text ? text : "";
  std::free(text);
  return copy;
}

class VroxCore : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "data");
    {
      std::lock_guard lock(g_mutex);
      g_received.clear();
    }
    CAccountSetCallback(OnLogin, OnCancel, OnLogout, OnBinding, OnInit, OnComment, OnShare);
  }
  void TearDown() override { ASSERT_EQ(VroxWaitIdle(5000), 1); }

  void Configure(const std::string& json) {
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // VroxSetup reads it. Opening it also empties the old file, which lets a test call Configure
    // again.
    std::ofstream(root_ / "vroxcore.json") << json;
    VroxSetup(root_.c_str(), (root_ / "data").c_str());
  }

  std::vector<Received> Drain() {
    // Waits before taking the lock. Holding it while waiting would block Record on the library's
    // thread, and the library could not become idle.
    EXPECT_EQ(VroxWaitIdle(5000), 1);
    std::lock_guard lock(g_mutex);
    return std::exchange(g_received, {});
  }

  testsupport::TempFolder temp_{"tw_vroxcore"};
  // Must stay after temp_, from which it is initialised.
  fs::path root_ = temp_.Path();
};

TEST_F(VroxCore, RehearsedLoginOutcomesArriveOnTheLibraryThread) {
  struct Case {
    const char* config;
    const char* callback;
    int code;
    bool hasText;
    const char* text;
    const char* nameAfter;
  } cases[] = {
      {R"({"account": {"name": "Ada"}})", "login", 0, false, "", "Ada"},
      {R"({"login": {"result": "failure", "error_code": 42, "error_text": "denied"}})", "login", 42, true, "denied",
       ""},
      {R"({"login": {"result": "failure", "error_code": 7}})", "login", 7, false, "", ""},
      {R"({"login": {"result": "cancel", "delay_ms": 20}})", "cancel", 0, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    Configure(c.config);
    CAccountLogin();
    std::vector<Received> got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].what, c.callback);
    EXPECT_EQ(got[0].code, c.code);
    EXPECT_EQ(got[0].hasText, c.hasText);
    EXPECT_EQ(got[0].text, c.text);
    EXPECT_NE(got[0].thread, std::this_thread::get_id());
    EXPECT_EQ(Take(CAccountGetName()), c.nameAfter);
  }
}

TEST_F(VroxCore, LogoutSwitchBindingCommentAndShareReportTheirCodes) {
  Configure(R"({"logout": {"from": 3, "switch_from": 4}, "binding": {"code": 9, "result": "taken"},
                "comment": {"code": 5}, "share": {"code": 6}})");
  CAccountLogout();
  CAccountSwtichAccount();
  CAccountBindingAccount();
  CAccountGotoComment();
  CAccountCallFuntionBegin();
  CAccountCallFunction("Share");
  CAccountCallFunctionEnd();
  CAccountCallFuntionBegin();
  CAccountAddFunctionParam("code", "11");
  CAccountCallFunction("Share");
  CAccountCallFunctionEnd();
  std::vector<Received> got = Drain();
  std::vector<std::pair<std::string, int>> seen;
  for (const Received& r : got) seen.emplace_back(r.what, r.code);
  std::vector<std::pair<std::string, int>> expected{{"logout", 3},  {"logout", 4}, {"login", 0}, {"binding", 9},
                                                    {"comment", 5}, {"share", 6},  {"share", 11}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(got[3].text, "taken");
}

TEST_F(VroxCore, InitFinishedIsAnnouncedOnceAfterRegistration) {
  Configure(R"({"init": {"code": 3}})");
  CAccountInit();
  CAccountSetCallback(OnLogin, OnCancel, OnLogout, OnBinding, OnInit, OnComment, OnShare);
  CAccountSetCallback(OnLogin, OnCancel, OnLogout, OnBinding, OnInit, OnComment, OnShare);
  std::vector<Received> got = Drain();
  int inits = 0;
  // Adds 1 for each matching entry, as a bool converts to 0 or 1.
  for (const Received& r : got) inits += r.what == "init" && r.code == 3;
  EXPECT_LE(inits, 1);  // at most once per process, whichever test initialised first
  EXPECT_GE(VroxCallCount("CAccountInit"), 1);
  EXPECT_EQ(VroxCallCount("NoSuchEntry"), 0);
}

TEST_F(VroxCore, DictionariesKeepRepeatedKeysAndRefuseStaleHandles) {
  // Handles are counted against this starting value, so any left by other tests do not matter.
  int liveBefore = VroxLiveHandleCount();
  VroxDictionary d = CDictionaryMake();
  CDictionaryAdd(d, "a", "1");
  CDictionaryAdd(d, "b", "2");
  CDictionaryAdd(d, "a", "3");
  VroxKeyIterator it = CDictionayAllKeys(d);
  std::vector<std::pair<std::string, std::string>> pairs;
  while (CDictionayHasNext(d, it) == 1) {
    void* key = CDictionayNextKey(d, it);
    // The value is fetched with the key handle and not by the key's text, so the second "a" gives
    // "3" and not "1" again.
    pairs.emplace_back(Take(Safe2String(key)), Take(CDictionayNextStringValue(d, it, key)));
    EXPECT_EQ(Take(Safe2String(CDictionayNextValue(d, it, key))), pairs.back().second);
  }
  std::vector<std::pair<std::string, std::string>> expected{{"a", "1"}, {"b", "2"}, {"a", "3"}};
  EXPECT_EQ(pairs, expected);
  // The two are the dictionary and its iterator; the key and value handles handed out by the loop
  // add nothing to the count.
  EXPECT_EQ(VroxLiveHandleCount(), liveBefore + 2);
  CDictionaryReleaseIterator(d, it);
  CDictionaryRelease(d);
  EXPECT_EQ(VroxLiveHandleCount(), liveBefore);
  // Released and foreign handles are refused, not followed.
  int local = 0;
  EXPECT_EQ(CDictionayAllKeys(d), nullptr);
  EXPECT_EQ(CDictionayHasNext(d, it), 0);
  EXPECT_EQ(CDictionayNextKey(&local, &local), nullptr);
  EXPECT_EQ(Safe2String(&local), nullptr);
  EXPECT_EQ(Safe2String(nullptr), nullptr);
}

TEST_F(VroxCore, SyncParamsComeBackAsANewDictionary) {
  Configure("{}");
  CAccountSetSyncParam("a", "x");
  CAccountSetSyncParam("b", "y");
  EXPECT_EQ(Take(CAccountGetSyncParam("b")), "y");
  VroxDictionary all = CAccountGetAllSyncParam();
  VroxKeyIterator it = CDictionayAllKeys(all);
  int keys = 0;
  while (CDictionayHasNext(all, it) == 1 && CDictionayNextKey(all, it)) ++keys;
  EXPECT_EQ(keys, 2);
  // The caller owns the returned dictionary as well as the iterator made on it, and releases both.
  CDictionaryReleaseIterator(all, it);
  CDictionaryRelease(all);
  CAccountCleanSyncParam();
  EXPECT_EQ(Take(CAccountGetSyncParam("a")), "");
}

TEST_F(VroxCore, AnalyticsCommitsAreJsonLinesInTheDataFolder) {
  Configure("{}");
  EXPECT_EQ(Take(CGameAnalysisPrepare()), "ready");
  CGameAnalysisSetOtherInfo("AnalysisParamCommitType", "AnalysisTypeHotUpdate");
  CGameAnalysisSetOtherInfo("AnalysisParamHotUpdate", "12");
  EXPECT_EQ(Take(CGameAnalysisGetOtherInfo("AnalysisParamHotUpdate")), "12");
  // Writes the staged parameters as one line and empties the stage, so the second line holds only
  // its own commit type.
  CGameAnalysisCommit();
  CGameAnalysisSetOtherInfo("AnalysisParamCommitType", "OPEN_APP");
  CGameAnalysisCommit();
  // Known after the commit, though no longer staged.
  EXPECT_EQ(Take(CGameAnalysisGetOtherInfo("AnalysisParamHotUpdate")), "12");

  std::ifstream in(root_ / "data" / "vroxcore_analytics.jsonl");
  std::vector<nlohmann::json> lines;
  // Each line is a complete JSON document, so it is parsed by itself; parse throws on a broken
  // one.
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["params"],
            (nlohmann::json{{"AnalysisParamCommitType", "AnalysisTypeHotUpdate"}, {"AnalysisParamHotUpdate", "12"}}));
  EXPECT_EQ(lines[1]["params"], (nlohmann::json{{"AnalysisParamCommitType", "OPEN_APP"}}));
  // Only the step between the two is checked, so the test does not depend on where the numbering
  // starts.
  EXPECT_EQ(lines[1]["seq"], lines[0]["seq"].get<int>() + 1);
}

TEST_F(VroxCore, DeviceFactsAndFeaturesComeFromTheFile) {
  Configure(R"({"device": {"notch": true, "notch_width": 80, "notch_height": 30, "app_version": "2.1.0",
                           "app_build": "77", "obb_path": "main.obb", "android_id": "abc"},
                "features": {"user_center": false, "exit_window": true},
                "account": {"app_key": "k", "channel_name": "store"}})");
  EXPECT_EQ(CDeviceHasNotchInScreen(), 1);
  EXPECT_EQ(CDeviceGetNotchWidth(), 80);
  EXPECT_EQ(CDeviceGetNotchHeight(), 30);
  EXPECT_EQ(Take(CDeviceGetAppVersion()), "2.1.0");
  EXPECT_EQ(Take(CDeviceGetAppBuild()), "77");
  EXPECT_EQ(Take(CDeviceGetObbPath()), "main.obb");
  EXPECT_EQ(Take(CDeviceGetAndroidId()), "abc");
  EXPECT_EQ(CAccountHasUserCenter(), 0);
  EXPECT_EQ(CAccountHasExitWindow(), 1);
  // The file sets nothing for this one; 1 is the answer without an entry.
  EXPECT_EQ(CAccountIsDefault(), 1);
  EXPECT_EQ(Take(CAccountGetAppKey()), "k");
  EXPECT_EQ(Take(CAccountGetChannelName()), "store");
}

TEST_F(VroxCore, DamagedOrMistypedFilesKeepTheDefaults) {
  // The first text does not parse at all. The second parses, but each value has the wrong type: a
  // number for the result, a string for the code and a number for the notch.
  for (const char* config : {"{not json", R"({"login": {"result": 3, "error_code": "x"}, "device": {"notch": 1}})"}) {
    SCOPED_TRACE(config);
    Configure(config);
    // The 1 in the second file is not taken as true, as the entry must be a boolean.
    EXPECT_EQ(CDeviceHasNotchInScreen(), 0);
    CAccountLogin();
    std::vector<Received> got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].what, "login");
    // Without a usable "result" a login succeeds with code 0.
    EXPECT_EQ(got[0].code, 0);
  }
}

}  // namespace
