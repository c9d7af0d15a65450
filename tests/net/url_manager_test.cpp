#include "net/url_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/net_test_support.h"
#include "platform/engine/engine_fixture.h"

namespace {

using Tarnwell::UrlManager;

class UrlManagerTest : public enginetest::EngineTest {
 protected:
  // Creates the component on first use, so a test has to write its configuration file before it
  // first calls this. Setting manager_ to null makes the next call build another component, which
  // reads the file again.
  UrlManager& Manager() {
    if (manager_ == nullptr) manager_ = E().CreateObject("GameManager")->AddComponent<UrlManager>();
    return *manager_;
  }
  UrlManager* manager_ = nullptr;
  net_test::LogLines log_;
};

TEST_F(UrlManagerTest, ReadsThePackagedGameConfigurationOnCreation) {
  root_.Write("package/gameconfig.json",
              R"({"gameUrl": "http://127.0.0.1:9000", "source": "7", "gameKey": "120_5_6_7", "version": "2.3."})");
  EXPECT_EQ(Manager().GetGameUrl(), "http://127.0.0.1:9000");
  EXPECT_EQ(Manager().GetAccountUrl(), "http://127.0.0.1:9000");
  EXPECT_EQ(Manager().GetSource(), "7");
  EXPECT_EQ(Manager().GetGameKey(), "120_5_6_7");
  EXPECT_EQ(Manager().GetRightVersion(), "2.3.");
  // Follows from the first part of the key, 120; see the threshold cases below.
  EXPECT_TRUE(Manager().IsOutPackage());
  EXPECT_EQ(log_.Count("===--- GameConfig file != null"), 1u);
  EXPECT_EQ(log_.Count("5_6_7"), 0u) << "the game key is not written to the log";
}

TEST_F(UrlManagerTest, MissingOrBrokenConfigurationUsesTheDefaults) {
  // The empty text stands for no file at all, as nothing is written for it. The other two are
  // files that exist, which is why the "= null" line is logged once and not three times.
  const std::vector<std::string> contents = {"", "not json", "[1, 2]"};
  for (const auto& text : contents) {
    if (!text.empty()) root_.Write("package/gameconfig.json", text);
    manager_ = nullptr;
    const Tarnwell::ServerConfig defaults;
    EXPECT_EQ(Manager().GetGameKey(), defaults.gameKey) << text;
    EXPECT_EQ(Manager().GetRightVersion(), "1.0.") << text;
    EXPECT_FALSE(Manager().IsOutPackage()) << text;
  }
  EXPECT_EQ(log_.Count("===--- GameConfig file = null"), 1u);
}

TEST_F(UrlManagerTest, OutOfPackageDependsOnTheFirstPartOfTheGameKey) {
  struct Case {
    const char* key;
    bool out;
  };
  const std::vector<Case> cases = {{"120_1_1_1", true}, {"66_1_1_1", false}, {"100_1", false}, {"101", true},
                                   {"abc_1", false},    {"", false},         {"12x_1", false}, {"-500_1", false}};
  for (const auto& c : cases) EXPECT_EQ(UrlManager::KeyIsOutPackage(c.key), c.out) << c.key;
}

TEST_F(UrlManagerTest, ServerValuesAreStoredAsTextExceptTheBookkeepingMembers) {
  Manager().ParseServerJson(nlohmann::json::parse(R"({
      "code": 0, "action_id": 9, "log_content": "x",
      "updateUrl": "http://127.0.0.1/cdn/", "updateUrl2": "http://127.0.0.1/cdn2/",
      "force_update_url": "http://127.0.0.1/store", "languageUrl": "http://127.0.0.1/lang/",
      "isss": "1", "notice": "1", "limit": 5})"));
  // A later reply replaces the members it names and leaves the others, so the addresses of the
  // first reply are still there below.
  Manager().ParseServerJson(nlohmann::json::parse(R"({"notice": "0"})"));
  EXPECT_EQ(Manager().GetServerData("code"), "");
  EXPECT_EQ(Manager().GetServerData("action_id"), "");
  EXPECT_EQ(Manager().GetServerData("log_content"), "");
  EXPECT_EQ(Manager().GetUpdateUrl(false), "http://127.0.0.1/cdn/");
  EXPECT_EQ(Manager().GetUpdateUrl(true), "http://127.0.0.1/cdn2/");
  EXPECT_EQ(Manager().GetForceUpdateUrl(), "http://127.0.0.1/store");
  EXPECT_EQ(Manager().GetLangUpdateUrl(), "http://127.0.0.1/lang/");
  // The reply held the number 5, which is handed out as text.
  EXPECT_EQ(Manager().GetServerDataValue("limit"), "5");
  EXPECT_EQ(Manager().GetServerData("missing"), "");
  EXPECT_FALSE(Manager().GetIsShowUpdateView("notice")) << "replaced by the later reply";
  EXPECT_TRUE(Manager().GetIsShowUpdateView("isss"));
  EXPECT_FALSE(Manager().GetIsShowUpdateView()) << "without a key always false";
}

TEST_F(UrlManagerTest, ReviewModeDependsOnTheAlternatePackageMode) {
  struct Case {
    const char* isss;
    bool majia;
    bool review;
  };
  // "1" means review for the normal package and "2" for the alternate one; the other two pairings
  // are not in review.
  const std::vector<Case> cases = {{"1", false, true}, {"2", false, false}, {"2", true, true}, {"1", true, false}};
  for (const auto& c : cases) {
    // The nested braces make a JSON object with one member, which overwrites the "isss" of the
    // case before.
    Manager().ParseServerJson(nlohmann::json{{"isss", c.isss}});
    Manager().SetMajiaMode(c.majia);
    EXPECT_EQ(Manager().isReview(), c.review) << c.isss << " " << c.majia;
  }
}

}  // namespace
