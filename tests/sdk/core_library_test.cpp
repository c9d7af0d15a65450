/*
 * Checks how the bridge classes behave with the native library absent, present without its entry
 * points, and working. CoreLibrary loads the library and hands out entry points by name, and the
 * bridge classes take it as an argument or fall back on the shared one. The failing cases build
 * their own CoreLibrary on a folder under the test root, which leaves the shared one alone. The
 * working cases use the shared library to follow handle counts and the analytics file.
 */
#include "sdk/core_library.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "sdk/account.h"
#include "sdk/device.h"
#include "sdk/game_analysis.h"
#include "sdk/sdk_center.h"
#include "sdk/sdk_helper.h"
#include "sdk_test_support.h"

namespace {

namespace fs = std::filesystem;
using Vrox::CoreLibrary;

int g_releases = 0;
// Stands in for the library's release function; free is the right partner for the strdup in the
// test.
void CountingRelease(void* text) {
  ++g_releases;
  std::free(text);
}

TEST(AdoptNativeString, CopiesAndReleasesEachStringOnce) {
  struct Case {
    const char* text;
    int releases;
  } cases[] = {{nullptr, 0}, {"", 1}, {"abc", 1}};
  // A null string must not be released at all, whereas an empty one is still an allocation and
  // must be released once. Both come back as an empty string.
  for (const Case& c : cases) {
    g_releases = 0;
    // The copy has to come from the heap, as the release function frees it.
    char* native = c.text ? strdup(c.text) : nullptr;
    EXPECT_EQ(Vrox::AdoptNativeString(native, &CountingRelease), c.text ? c.text : "");
    EXPECT_EQ(g_releases, c.releases);
  }
}

// Every bridge class answers the documented empty result without the
// library, or without its entry points.
void ExpectEmptyResults(CoreLibrary& library) {
  // Login, SetOtherInfo and Commit return nothing to compare, so for them the check is that they
  // come back without a library behind them. A null dictionary must also parse to an empty map.
  Vrox::Account account(library);
  EXPECT_EQ(account.Name(), "");
  EXPECT_EQ(account.AppKey(), "");
  EXPECT_FALSE(account.IsDefault());
  account.Login();
  EXPECT_TRUE(account.GetAllSyncParam().empty());
  Vrox::GameAnalysis analysis(library);
  analysis.SetOtherInfo("k", "v");
  analysis.Commit();
  EXPECT_EQ(analysis.GetOtherInfo("k"), "");
  Vrox::Device device(library);
  EXPECT_FALSE(device.HasNotchInScreen());
  EXPECT_EQ(device.GetNotchWidth(), 0);
  EXPECT_EQ(device.GetAppVersion(), "");
  Vrox::NativeDictionary dictionary = Vrox::SDKHelper::DictionaryMake(library);
  EXPECT_FALSE(dictionary);
  EXPECT_TRUE(Vrox::SDKHelper::ParseDictionary(dictionary).empty());
}

class MissingLibrary : public sdktest::SdkTest {};

// Many calls go through the missing library, yet the load failure may be logged once only.
TEST_F(MissingLibrary, GivesEmptyResultsAndOneLineForTheLibrary) {
  CoreLibrary library((root_.Path() / "nowhere").string());
  ExpectEmptyResults(library);
  EXPECT_FALSE(library.Available());
  EXPECT_EQ(log_.Count("===-VROX cannot load the vroxcore library"), 1);
  EXPECT_EQ(log_.Count("entry point CAccountGetName unavailable"), 1);
}

TEST_F(MissingLibrary, MissingEntryPointsAreLoggedOncePerName) {
  // A real shared library under the expected name that has none of the entry points.
  Dl_info info{};
  // dladdr reports the file from which zlib was loaded, and returns 0 when it finds none. Linking
  // that file under the expected name gives a library that loads but lacks the bridge's functions.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&zlibVersion), &info), 0);
  fs::path folder = root_.Path() / "foreign";
  fs::create_directories(folder);
  fs::create_symlink(info.dli_fname, folder / "libvroxcore.so");
  CoreLibrary library(folder.string());
  // Loading must succeed here, or the test would repeat the missing library case instead of
  // reaching the lookup of single names.
  ASSERT_TRUE(library.Available());
  ExpectEmptyResults(library);
  // A second Account asks for the same name again. The count of one below shows that the note of a
  // missing name outlives the Account object.
  Vrox::Account(library).Name();
  EXPECT_EQ(log_.Count("===-VROX vroxcore entry point CAccountGetName not found"), 1);
  EXPECT_EQ(log_.Count("===-VROX vroxcore entry point CAccountInit not found"), 1);
}

class Dictionaries : public sdktest::SdkTest {};

TEST_F(Dictionaries, RepeatedKeysKeepTheLastValueAndHandlesAreReleased) {
  CoreLibrary& library = CoreLibrary::Shared();
  auto* live = library.Entry<decltype(::VroxLiveHandleCount)>("VroxLiveHandleCount");
  ASSERT_NE(live, nullptr);
  // The shared library may already hold handles, so the counts are compared with this starting
  // value and not with zero.
  int before = live();
  {
    Vrox::NativeDictionary dictionary = Vrox::SDKHelper::DictionaryMake();
    Vrox::SDKHelper::DictionaryAdd(dictionary, "a", "1");
    Vrox::SDKHelper::DictionaryAdd(dictionary, "b", "2");
    Vrox::SDKHelper::DictionaryAdd(dictionary, "a", "3");
    std::map<std::string, std::string> expected{{"a", "3"}, {"b", "2"}};
    EXPECT_EQ(Vrox::SDKHelper::ParseDictionary(dictionary), expected);
    // Only the dictionary itself is still counted; a parse that kept its iterator would give
    // before + 2.
    EXPECT_EQ(live(), before + 1);  // the iterator went with the parse
    Vrox::NativeDictionary round = Vrox::SDKHelper::ToDictionary(expected);
    EXPECT_EQ(Vrox::SDKHelper::ParseDictionary(round), expected);
  }
  // Both dictionaries went out of scope at the brace above, which must have released their
  // handles.
  EXPECT_EQ(live(), before);
}

class Analytics : public sdktest::SdkTest {};

TEST_F(Analytics, CommitsAreWrittenAsJsonLines) {
  // Configuring comes first because it tells the library the persistent folder, from which the
  // output is read below.
  Rehearse("{}");
  auto analysis = Vrox::SDKCenter::GetGameAnalysis();
  analysis->Prepare();
  analysis->SetOtherInfo("AnalysisParamCommitType", "AnalysisTypeTimeToLogin");
  analysis->SetOtherInfo("AnalysisParamGameT", "3.5");
  EXPECT_EQ(analysis->GetOtherInfo("AnalysisParamGameT"), "3.5");
  analysis->Commit();
  // The file is read straight after Commit with no wait, so the line must be on disk when Commit
  // returns.
  std::string text = enginetest::ReadFile(fs::path(E().GetDevice().PersistentDataPath()) / "vroxcore_analytics.jsonl");
  // One line holds one JSON object, so the text is cut at the first line break before parsing.
  nlohmann::json line = nlohmann::json::parse(text.substr(0, text.find('\n')));
  EXPECT_EQ(line["params"]["AnalysisParamCommitType"], "AnalysisTypeTimeToLogin");
  EXPECT_EQ(line["params"]["AnalysisParamGameT"], "3.5");
}

}  // namespace
