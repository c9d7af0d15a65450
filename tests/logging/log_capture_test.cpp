/*
 * Checks that LogCapture passes engine log lines on to its sinks: with the right level, once each,
 * and no longer after it is destroyed or the log is switched off. Most tests plug in a sink that
 * stores records in the fixture, and the last one writes a real file. Lines come from the main
 * thread and from workers, so some tests drain the main-thread queue before they check the result.
 */
#include "logging/log_capture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "log_test_support.h"
#include "logging/qfile_log_output.h"

namespace {

using Tarnwell::LogCapture;
using Tarnwell::LogData;
using Tarnwell::LogLevel;
using namespace logging_test;

// The capture owns this sink, so the records are kept by reference in the fixture, where they can
// still be read once the capture is gone.
class RecordingOutput final : public Tarnwell::ILogOutput {
 public:
  explicit RecordingOutput(std::vector<LogData>& records, std::mutex& mutex) : m_records(records), m_mutex(mutex) {}
  void Log(const LogData& data) override {
    // Lines may be logged from a worker thread, so storing them needs the lock.
    std::lock_guard lock(m_mutex);
    m_records.push_back(data);
  }
  void Close() override { ++closes; }
  int closes = 0;

 private:
  std::vector<LogData>& m_records;
  std::mutex& m_mutex;
};

class LogCaptureTest : public ::testing::Test {
 protected:
  LogCapture::LogOutputList Recorder() {
    LogCapture::LogOutputList outputs;
    outputs.push_back(std::make_unique<RecordingOutput>(m_records, m_mutex));
    return outputs;
  }
  QuietEngineLog m_log;
  std::mutex m_mutex;
  std::vector<LogData> m_records;
};

TEST_F(LogCaptureTest, MapsEngineTypesToLevelsWithoutFiltering) {
  struct Case {
    engine::LogType type;
    LogLevel level;
  };
  const Case cases[] = {{engine::LogType::Log, LogLevel::LOG},
                        {engine::LogType::Warning, LogLevel::WARNING},
                        {engine::LogType::Assert, LogLevel::ASSERT},
                        {engine::LogType::Error, LogLevel::ERROR},
                        {engine::LogType::Exception, LogLevel::ERROR}};
  LogCapture capture(Recorder());
  for (const Case& c : cases) engine::Log::Write(c.type, "line", "trace");
  ASSERT_EQ(m_records.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(m_records[i].Level, cases[i].level) << i;
    EXPECT_EQ(m_records[i].Log, "line");
    EXPECT_EQ(m_records[i].Track, "trace");
  }
}

TEST_F(LogCaptureTest, SwitchedOffLogReachesNoSink) {
  LogCapture capture(Recorder());
  engine::Log::SetEnabled(false);
  engine::Log::Error("hidden");
  std::thread([] { engine::Log::Error("hidden on a worker"); }).join();
  // Delivers whatever the worker might have queued, so a line that slipped through would show up
  // in the check.
  engine::Log::DrainMainThreadLines();
  EXPECT_TRUE(m_records.empty());
}

TEST_F(LogCaptureTest, NoLineAfterDestruction) {
  { LogCapture capture(Recorder()); }
  // The capture died with its block, so a record now would mean that its listener outlived it.
  engine::Log::Info("after");
  EXPECT_TRUE(m_records.empty());
}

TEST_F(LogCaptureTest, CloseOutputsClosesEverySink) {
  LogCapture capture(Recorder());
  capture.CloseOutputs();
  EXPECT_EQ(static_cast<RecordingOutput&>(*capture.Outputs()[0]).closes, 1);
}

// The whole path: engine log -> capture -> file, from both kinds of thread,
// with the frame draining queued lines in between.
TEST_F(LogCaptureTest, EachLineReachesTheFileExactlyOnce) {
  // Declared before the capture so that it is destroyed after it, once nothing writes into the
  // folder any more.
  TempFolder root;
  LogCapture::LogOutputList outputs;
  outputs.push_back(std::make_unique<Tarnwell::QFileLogOutput>(root.Path()));
  // Taken before the list is moved. The sink itself lives on the heap, so the reference stays
  // good.
  const auto& file = static_cast<Tarnwell::QFileLogOutput&>(*outputs[0]);
  LogCapture capture(std::move(outputs));

  std::thread([] { engine::Log::Warning("from the worker"); }).join();
  // The worker's line is waiting in the queue, yet it must not be written a second time when it is
  // drained.
  EXPECT_EQ(engine::Log::DrainMainThreadLines(), 1u);
  engine::Log::Info("from the main thread");
  engine::Log::DrainMainThreadLines();
  // The file is read only after closing, so that every record has been written.
  capture.CloseOutputs();

  const std::string text = ReadFile(file.FilePath());
  EXPECT_EQ(CountOf(text, "from the worker"), 1u) << text;
  EXPECT_EQ(CountOf(text, "from the main thread"), 1u) << text;
}

}  // namespace
