#pragma once

// The file log sink: records from any thread are queued and written by one
// writer thread to "<persistent data>/Log/FT_yyMMdd_hhmmss.txt", so no
// producer ever waits for file I/O.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "logging/local_time.h"
#include "logging/log_data.h"

namespace Tarnwell {

class QFileLogOutput final : public ILogOutput {
 public:
  static constexpr const char* LogPath = "Log";
  static constexpr std::size_t MaxKeptFiles = 5;  // more files than this and the folder is emptied
  static constexpr std::size_t FrameWidth = 117;

  // Opens the log file for a start at `startTime` and starts the writer.
  explicit QFileLogOutput(std::filesystem::path devicePersistentPath,
                          WallClock::time_point startTime = WallClock::now());
  ~QFileLogOutput() override;

  QFileLogOutput(const QFileLogOutput&) = delete;
  QFileLogOutput& operator=(const QFileLogOutput&) = delete;

  // Any thread. Dropped once closed (or when the file could not be opened).
  void Log(const LogData& data) override;

  // Writes what was queued before, ends the writer and closes the file.
  void Close() override;

  const std::filesystem::path& FilePath() const { return mFilePath; }
  bool IsRunning() const { return mIsRunning.load(); }

  // "FT_" + yyMMdd_hhmmss (12-hour clock) + ".txt".
  static std::string FileNameFor(WallClock::time_point startTime);

 private:
  bool OpenLogFile(WallClock::time_point startTime);
  void WriteLog();
  void WriteRecord(const LogData& data);

  std::filesystem::path mDevicePersistentPath;
  std::filesystem::path mFilePath;

  // "waiting log queue": filled by producers under mLogLock. The writing
  // queue belongs to the writer thread between swaps.
  std::deque<LogData> mWritingLogQueue;
  std::deque<LogData> mWaitingLogQueue;
  std::mutex mLogLock;
  std::condition_variable mLogPulse;

  std::atomic<bool> mIsRunning{false};
  std::mutex mCloseLock;
  std::ofstream mLogWriter;
  std::thread mFileLogThread;
};

}  // namespace Tarnwell
