#include "logging/dbg.h"

#include <gtest/gtest.h>

#include <regex>

#include "log_test_support.h"

namespace {

using Mina::Dbg;
using Mina::DEBUGLEVEL;
using namespace logging_test;

class DbgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_listener = engine::Log::AddMainThreadListener([this](const engine::LogLine& line) { m_lines.push_back(line); });
  }
  void TearDown() override {
    engine::Log::RemoveListener(m_listener);
    // The level is static, so a test that lowered it would otherwise silence the tests after it.
    Dbg::debugLevel = DEBUGLEVEL::DEBUG;
  }
  QuietEngineLog m_log;
  engine::LogListenerId m_listener = 0;
  std::vector<engine::LogLine> m_lines;
};

TEST_F(DbgTest, EachLevelLetsThroughWhatItShould) {
  struct Case {
    DEBUGLEVEL level;
    bool debug, warning, error;
  };
  const Case cases[] = {{DEBUGLEVEL::DEBUG, true, true, true},
                        {DEBUGLEVEL::INFO, false, true, true},
                        {DEBUGLEVEL::WARNING, false, true, true},
                        {DEBUGLEVEL::ERROR, false, false, true},
                        {DEBUGLEVEL::NOLOG, false, false, false}};
  for (const Case& c : cases) {
    m_lines.clear();
    Dbg::debugLevel = c.level;
    Dbg::DEBUG_MSG("d");
    Dbg::INFO_MSG("i");
    Dbg::WARNING_MSG("w");
    Dbg::ERROR_MSG("e");
    Dbg::profileStart("p");
    Dbg::profileEnd("p");
    std::vector<engine::LogType> expected;
    if (c.debug) expected.push_back(engine::LogType::Log);
    if (c.warning) expected.push_back(engine::LogType::Warning);
    if (c.error) expected.push_back(engine::LogType::Error);
    ASSERT_EQ(m_lines.size(), expected.size()) << static_cast<int>(c.level);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(m_lines[i].type, expected[i]);
  }
}

TEST_F(DbgTest, LinesStartWithAMillisecondHead) {
  const std::regex head(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \d{3}\] $)");
  EXPECT_TRUE(std::regex_match(Dbg::getHead(), head)) << Dbg::getHead();
  Dbg::WARNING_MSG("socket closed");
  ASSERT_EQ(m_lines.size(), 1u);
  const std::string& text = m_lines[0].message;
  // The head is 26 characters long: 10 for the date, 8 for the time, 3 for the milliseconds, 2
  // brackets and 3 spaces.
  EXPECT_TRUE(std::regex_match(text.substr(0, 26), head)) << text;
  EXPECT_EQ(text.substr(26), "socket closed");
  EXPECT_NE(m_lines[0].stackTrace.find("dbg_test.cpp"), std::string::npos);
}

}  // namespace
