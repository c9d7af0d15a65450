/*
 * Checks how Logger fills numbered placeholders, what it does with a faulty format and which
 * switches silence it. Each call is judged by the lines that arrive at an engine log listener.
 */
#include "logging/logger.h"

#include <gtest/gtest.h>

#include "log_test_support.h"

namespace {

using Strata::Logger;
using namespace logging_test;

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_listener = engine::Log::AddMainThreadListener([this](const engine::LogLine& line) { m_lines.push_back(line); });
  }
  void TearDown() override {
    engine::Log::RemoveListener(m_listener);
    // Loggable is static and would stay off for later tests.
    Logger::Loggable = true;
  }
  QuietEngineLog m_log;
  engine::LogListenerId m_listener = 0;
  std::vector<engine::LogLine> m_lines;
};

TEST_F(LoggerTest, FormatsPositionalPlaceholders) {
  Logger::I("load {0} from {1} ({0})", "Main.lua", std::string("bundle"));
  // The numbers pick the arguments, not their order in the text: {1} is 7 and {0} is 3.
  Logger::W("{1}/{0}", 3, 7);
  Logger::E("{{0}} stays literal");
  ASSERT_EQ(m_lines.size(), 3u);
  EXPECT_EQ(m_lines[0].message, "load Main.lua from bundle (Main.lua)");
  EXPECT_EQ(m_lines[0].type, engine::LogType::Log);
  EXPECT_EQ(m_lines[1].message, "7/3");
  EXPECT_EQ(m_lines[1].type, engine::LogType::Warning);
  EXPECT_EQ(m_lines[2].message, "{0} stays literal");
  EXPECT_EQ(m_lines[2].type, engine::LogType::Error);
  EXPECT_NE(m_lines[0].stackTrace.find("logger_test.cpp"), std::string::npos);
}

TEST_F(LoggerTest, MismatchedFormatsAreLoggedAsWrittenNeverThrown) {
  // Only argument 0 is passed, so {1} has no value. A format specifier such as F2 counts as an
  // error too.
  const char* formats[] = {"missing {1}", "unclosed {0", "stray }", "{x}", "{0:F2}"};
  for (const char* format : formats) {
    m_lines.clear();
    EXPECT_NO_THROW(Logger::E(format, 1));
    ASSERT_EQ(m_lines.size(), 1u) << format;
    // The format comes first, unchanged, and the error note follows it.
    EXPECT_TRUE(m_lines[0].message.starts_with(format)) << m_lines[0].message;
    EXPECT_NE(m_lines[0].message.find("[format error"), std::string::npos) << m_lines[0].message;
  }
}

TEST_F(LoggerTest, EitherSwitchOffWritesNothing) {
  Logger::Loggable = false;
  Logger::I("a {0}", 1);
  // Back on, so that the engine's switch alone has to stop the next line.
  Logger::Loggable = true;
  engine::Log::SetEnabled(false);
  Logger::E("b {0}", 2);
  engine::Log::SetEnabled(true);
  EXPECT_TRUE(m_lines.empty());
}

}  // namespace
