#include "util/tip_center.h"

#include <gtest/gtest.h>

#include <ostream>

#include <ctime>
#include <optional>
#include <string>

#include "resources_fixture.h"
#include "framework/app_const.h"

namespace resources_test {
namespace {

using Tarnwell::AppConst;
using Tarnwell::TipCenter;

// dateMember is pasted in as raw text with its own trailing comma, so an empty string still gives
// valid JSON without a date. The tips cover a repeated name, an entry without "en" and a value
// that is a number.
std::string Config(const std::string& dateMember) {
  return "{" + dateMember + R"("accURL": "http://127.0.0.1:1/", "action9": {"on": true},
    "tips": [{"name": "retry", "en": "Retry", "de": "Erneut"},
             {"name": "retry", "en": "Second"},
             {"name": "sure", "de": "Gut", "count": 3}]})";
}

struct DateCase {
  const char* label;
  std::string dateMember;
  bool isMajia;
};
void PrintTo(const DateCase& c, std::ostream* os) { *os << c.label; }

class TipDates : public ::testing::TestWithParam<DateCase> {
 protected:
  ~TipDates() override { AppConst::ResetRuntimeValues(); }
};

TEST_P(TipDates, TheFirstTipOfANameWinsAndTheDateSetsTheFlag) {
  engine::Log::SetConsoleOutput(false);
  // Starting from the opposite value proves that ReadTips writes the flag in every case, even when
  // the date is missing or unreadable.
  AppConst::isMajia = !GetParam().isMajia;
  TipCenter tips;
  tips.ReadTips(Config(GetParam().dateMember));
  EXPECT_EQ(AppConst::isMajia, GetParam().isMajia) << GetParam().label;
  EXPECT_EQ(tips.GetTipStr("retry"), "Retry");
  // The second "retry" entry is ignored as a whole, so the map keeps the German text of the first.
  EXPECT_EQ(tips.tipsMap.at("retry").at("de"), "Erneut");
  EXPECT_EQ(tips.GetTipStr("sure"), "");  // no "en"
  // The JSON number 3 is stored as text.
  EXPECT_EQ(tips.tipsMap.at("sure").at("count"), "3");
  EXPECT_EQ(tips.GetTipStr("missing"), "");
  EXPECT_EQ(tips.accURL, "http://127.0.0.1:1/");
  EXPECT_EQ(tips.act9Json, (nlohmann::json{{"on", true}}));
}

// The valid dates lie far from the present, so the results do not depend on the day of the run.
// Only a date still to come sets the flag.
INSTANTIATE_TEST_SUITE_P(, TipDates,
                         ::testing::Values(DateCase{"past", R"("date": "2020-01-01 00:00:00",)", false},
                                           DateCase{"future", R"("date": "2999-12-31 23:59:59",)", true},
                                           DateCase{"malformed", R"("date": "soon",)", false},
                                           DateCase{"not a text", R"("date": 20200101,)", false},
                                           DateCase{"missing", "", false}));

struct ParseCase {
  const char* text;
  bool valid;
};
// Test names show the text, not the case's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class TipDateTexts : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TipDateTexts, ParseAsLocalDateAndTime) {
  EXPECT_EQ(TipCenter::ParseLocalDateTime(GetParam().text).has_value(), GetParam().valid) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(, TipDateTexts,
                         ::testing::Values(ParseCase{"2024-05-01 12:30:00", true},
                                           ParseCase{"2024/05/01 12:30:00", true},
                                           ParseCase{"2024-05-01T12:30:00", true}, ParseCase{"2024-05-01", true},
                                           ParseCase{"2024-02-30 00:00:00", false}, ParseCase{"2024-13-01", false},
                                           ParseCase{"2024-05-01 25:00:00", false}, ParseCase{"2024-05/01", false},
                                           ParseCase{"", false}, ParseCase{"2024-05-01x", false}));

TEST(TipDateValue, IsTheLocalTime) {
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so 4 is May.
  local.tm_year = 2024 - 1900;
  local.tm_mon = 4;
  local.tm_mday = 1;
  local.tm_hour = 12;
  local.tm_min = 30;
  // A negative value lets mktime work out whether daylight saving time applies.
  local.tm_isdst = -1;
  EXPECT_EQ(TipCenter::ParseLocalDateTime("2024-05-01 12:30:00"), std::mktime(&local));
}

class TipLoading : public ResourcesTest {
 protected:
  // The file has to be passed to the base constructor, because that is where the bundle is built.
  TipLoading() : ResourcesTest({{"Config/TipsConfig.json", Config(R"("date": "2020-01-01",)")}}) {}
};

TEST_F(TipLoading, InitTipsReadsTheConfigurationThroughTheResourceManagerAndLetsItGo) {
  TipCenter tips;
  tips.InitTips();
  EXPECT_EQ(tips.GetTipStr("retry"), "Retry");
  // No reference remains, so the asset was released once its text had been read.
  EXPECT_EQ(References(TipCenter::kConfigPath), 0);
}

TEST_F(ResourcesTest, InitTipsFallsBackToThePackagesBuiltInConfigurationBeforeAnyManifestListsIt) {
  // Written beside the bundle after the build, so the manifest does not list it.
  root_.Write(std::string("package/") + TipCenter::kConfigPath, R"({"tips": [{"name": "sure", "en": "OK"}]})");
  TipCenter tips;
  // An entry from before the call must be gone afterwards, which shows that InitTips replaces the
  // map instead of adding to it.
  tips.tipsMap["stale"]["en"] = "gone";
  tips.InitTips();
  EXPECT_EQ(tips.GetTipStr("sure"), "OK");
  EXPECT_EQ(tips.GetTipStr("stale"), "");
}

}  // namespace
}  // namespace resources_test
