/*
 * Checks the file sink: how it names its file, when it clears old ones, how records are laid out
 * and what closing does. The tests pass a fixed start time, which makes the file name predictable,
 * and read the file back as text. They call Close before reading, because it is what guarantees
 * that earlier records are in the file.
 */
#include "logging/qfile_log_output.h"

#include <gtest/gtest.h>

#include <thread>

#include "log_test_support.h"

namespace {

namespace fs = std::filesystem;
using Tarnwell::LogData;
using Tarnwell::LogLevel;
using Tarnwell::QFileLogOutput;
using namespace logging_test;

std::size_t FileCount(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.is_regular_file();
  return count;
}

TEST(QFileLogOutputName, UsesTwoDigitFieldsAndTheTwelveHourClock) {
  struct Case {
    int hour, minute, second;
    const char* expected;
  };
  // Hour 15 becomes 03, and both 0 and 12 become 12. Nothing marks the half of the day, so
  // 03:04:05 and 15:04:05 share a name.
  for (const Case& c : {Case{15, 4, 5, "FT_240309_030405.txt"}, Case{0, 30, 0, "FT_240309_123000.txt"},
                        Case{12, 0, 59, "FT_240309_120059.txt"}, Case{9, 59, 1, "FT_240309_095901.txt"}}) {
    EXPECT_EQ(QFileLogOutput::FileNameFor(LocalTime(2024, 3, 9, c.hour, c.minute, c.second)), c.expected);
  }
}

class QFileLogOutputTest : public ::testing::Test {
 protected:
  fs::path LogFolder() const { return m_root.Path() / "Log"; }

  void AddOldFiles(int count) {
    fs::create_directories(LogFolder());
    for (int i = 0; i < count; ++i) std::ofstream(LogFolder() / ("FT_old_" + std::to_string(i) + ".txt")) << "old";
  }

  QuietEngineLog m_log;
  TempFolder m_root;
  const std::chrono::system_clock::time_point m_start = LocalTime(2024, 3, 9, 15, 4, 5);
};

TEST_F(QFileLogOutputTest, MoreThanFiveOldFilesEmptiesTheFolder) {
  struct Case {
    int oldFiles;
    std::size_t filesAfter;
  };
  // Old files are counted before the new one is created: five stay and make 6 with it, while six
  // are removed and leave 1.
  for (const Case& c : {Case{0, 1}, Case{5, 6}, Case{6, 1}, Case{9, 1}}) {
    // All cases share one root folder, so each has to start without the files of the case before.
    fs::remove_all(LogFolder());
    AddOldFiles(c.oldFiles);
    QFileLogOutput output(m_root.Path(), m_start);
    EXPECT_TRUE(output.IsRunning());
    EXPECT_EQ(FileCount(LogFolder()), c.filesAfter) << c.oldFiles << " old files";
    EXPECT_TRUE(fs::exists(LogFolder() / "FT_240309_030405.txt"));
  }
}

TEST_F(QFileLogOutputTest, SameStartSecondReplacesTheEarlierFile) {
  {
    // The block destroys the first sink, and so ends its writing, before the second opens the same
    // path.
    QFileLogOutput first(m_root.Path(), m_start);
    first.Log({"first run", "", LogLevel::LOG});
  }
  QFileLogOutput second(m_root.Path(), m_start);
  second.Log({"second run", "", LogLevel::LOG});
  second.Close();
  const std::string text = ReadFile(second.FilePath());
  EXPECT_EQ(CountOf(text, "first run"), 0u);
  EXPECT_EQ(CountOf(text, "second run"), 1u);
  EXPECT_EQ(FileCount(LogFolder()), 1u);
}

TEST_F(QFileLogOutputTest, ErrorRecordsAreFramedAndCarryTheirTrace) {
  const std::string frame(117, '_');
  QFileLogOutput output(m_root.Path(), m_start);
  output.Log({"plain line", "unused trace", LogLevel::LOG});
  output.Log({"bad thing", "Battle:Update()", LogLevel::ERROR});
  output.Log({"warned", "", LogLevel::WARNING});
  output.Close();
  const std::string text = ReadFile(output.FilePath());

  std::istringstream lines(text);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // One plain line, five for the error (frame, text, blank, trace, frame) and one for the warning.
  // The checks below index up to got[6].
  ASSERT_EQ(got.size(), 7u) << text;
  EXPECT_TRUE(got[0].ends_with(" \t plain line"));
  EXPECT_EQ(got[1], frame);
  EXPECT_TRUE(got[2].ends_with(" \t bad thing"));
  EXPECT_EQ(got[3], "");
  EXPECT_EQ(got[4], "Battle:Update()");
  EXPECT_EQ(got[5], frame);
  EXPECT_TRUE(got[6].ends_with(" \t warned"));
  // Only the error's trace is written; the one given with the plain record is left out.
  EXPECT_EQ(CountOf(text, "unused trace"), 0u);
}

TEST_F(QFileLogOutputTest, RecordsAfterCloseAreDroppedAndEarlierOnesKept) {
  QFileLogOutput output(m_root.Path(), m_start);
  for (int i = 0; i < 100; ++i) output.Log({"before " + std::to_string(i), "", LogLevel::LOG});
  // Called straight after the loop, so Close itself has to wait until all 100 records are written.
  output.Close();
  EXPECT_FALSE(output.IsRunning());
  output.Log({"after close", "", LogLevel::ERROR});
  output.Close();  // twice is harmless
  const std::string text = ReadFile(output.FilePath());
  EXPECT_EQ(CountOf(text, "before "), 100u);
  // The line break ties the match to the end of the record, which shows that the last one is
  // complete.
  EXPECT_EQ(CountOf(text, "before 99\n"), 1u);
  EXPECT_EQ(CountOf(text, "after close"), 0u);
}

TEST_F(QFileLogOutputTest, ManyProducersLoseNoRecord) {
  constexpr int kThreads = 4, kPerThread = 250;
  QFileLogOutput output(m_root.Path(), m_start);
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&output, t] {
      for (int i = 0; i < kPerThread; ++i) {
        output.Log({"p" + std::to_string(t) + "-" + std::to_string(i), "", LogLevel::LOG});
      }
    });
  }
  // All producers must finish before Close, since a record logged after it would be dropped.
  for (auto& producer : producers) producer.join();
  output.Close();
  const std::string text = ReadFile(output.FilePath());
  // 4 x 250 = 1000 records. The separator in front of the p keeps other text from being counted.
  EXPECT_EQ(CountOf(text, " \t p"), static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_EQ(CountOf(text, " \t p3-249\n"), 1u);
}

TEST_F(QFileLogOutputTest, UnopenableFileLeavesASilentSink) {
  // The temporary stream closes at once and leaves a regular file, under which no log folder can
  // be created.
  std::ofstream(m_root.Path() / "blocked") << "a file where the folder should be";
  QFileLogOutput output(m_root.Path() / "blocked", m_start);
  EXPECT_FALSE(output.IsRunning());
  // Nothing is checked afterwards: the test passes as long as logging and closing without a file
  // do not throw or hang.
  output.Log({"nowhere", "", LogLevel::ERROR});
  output.Close();
}

}  // namespace
