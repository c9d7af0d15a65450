/*
 * Writes log records to a file on a thread of its own. Producers append to a waiting queue under a
 * lock, and the writer swaps that queue for its empty one and writes the batch with the lock
 * released. The file is opened before the thread starts; if that fails, the running flag stays
 * false and records are dropped. Closing clears the flag, lets the writer drain the queue, joins
 * it and only then closes the file.
 */
#include "logging/qfile_log_output.h"

#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "engine/log.h"

namespace Tarnwell {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code typeError;
    // Subfolders are neither counted nor removed.
    if (it->is_regular_file(typeError)) files.push_back(it->path());
  }
  return files;
}

// Too many old logs: the folder is emptied, not trimmed, so the new file is
// then the only one.
void PrepareLogFolder(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    fs::create_directories(folder, error);
    return;
  }
  const auto files = FilesIn(folder);
  // Five old files stay and the new one makes six; the next start finds six and removes them all.
  if (files.size() <= QFileLogOutput::MaxKeptFiles) return;
  for (const auto& file : files) fs::remove(file, error);
}

const std::string& FrameLine() {
  static const std::string line = std::string(QFileLogOutput::FrameWidth, '_') + "\n";
  return line;
}

std::string RecordText(const LogData& data) {
  // The stamp is taken when the writer builds the line, which can be later than the log call.
  const std::string head = LocalDateTimeText(WallClock::now()) + " \t ";
  if (data.Level != LogLevel::ERROR) return head + data.Log + "\n";
  return FrameLine() + head + data.Log + "\n\n" + data.Track + "\n" + FrameLine();
}

}  // namespace

QFileLogOutput::QFileLogOutput(std::filesystem::path devicePersistentPath, WallClock::time_point startTime)
    : mDevicePersistentPath(std::move(devicePersistentPath)) {
  if (!OpenLogFile(startTime)) {
    engine::Log::Error("===-QFileLogOutput cannot open the log file " + mFilePath.string());
    return;
  }
  // Set before the thread starts, because a writer that finds the flag false and the queue empty
  // ends at once.
  mIsRunning.store(true);
  mFileLogThread = std::thread([this] { WriteLog(); });
}

QFileLogOutput::~QFileLogOutput() { Close(); }

std::string QFileLogOutput::FileNameFor(WallClock::time_point startTime) {
  return "FT_" + FormatLocalTime(startTime, "%y%m%d_%I%M%S") + ".txt";
}

bool QFileLogOutput::OpenLogFile(WallClock::time_point startTime) {
  const fs::path folder = mDevicePersistentPath / LogPath;
  mFilePath = folder / FileNameFor(startTime);
  std::error_code error;
  // Removed before the folder is counted, so it does not add to the old files.
  fs::remove(mFilePath, error);  // a stale file of the same name is replaced
  PrepareLogFolder(folder);
  mLogWriter.open(mFilePath, std::ios::out | std::ios::trunc);
  return mLogWriter.is_open();
}

void QFileLogOutput::Log(const LogData& data) {
  {
    std::lock_guard lock(mLogLock);
    // Tested under the lock that Close holds to clear the flag, so no record can slip in after the
    // writer has ended.
    if (!mIsRunning.load()) return;
    mWaitingLogQueue.push_back(data);
  }
  mLogPulse.notify_one();
}

void QFileLogOutput::Close() {
  // Makes concurrent callers take turns, so the thread is joined once.
  std::lock_guard closing(mCloseLock);
  {
    // Without this lock the flag could change between the writer's test and its wait, and the
    // wake-up would be lost.
    std::lock_guard lock(mLogLock);
    mIsRunning.store(false);
  }
  mLogPulse.notify_one();
  if (mFileLogThread.joinable() && mFileLogThread.get_id() != std::this_thread::get_id()) {
    mFileLogThread.join();
  }
  if (mLogWriter.is_open()) mLogWriter.close();
}

void QFileLogOutput::WriteLog() {
  for (;;) {
    {
      std::unique_lock lock(mLogLock);
      mLogPulse.wait(lock, [this] { return !mWaitingLogQueue.empty() || !mIsRunning.load(); });
      if (mWaitingLogQueue.empty()) return;  // closed and nothing left to write
      std::swap(mWritingLogQueue, mWaitingLogQueue);
    }
    while (!mWritingLogQueue.empty()) {
      WriteRecord(mWritingLogQueue.front());
      mWritingLogQueue.pop_front();
    }
  }
}

// Flushed per record so a crash loses at most the record being written.
void QFileLogOutput::WriteRecord(const LogData& data) {
  try {
    mLogWriter << RecordText(data);
    mLogWriter.flush();
  } catch (const std::exception&) {
    // Out of memory while building one line: skip that line, keep the writer.
  }
}

}  // namespace Tarnwell
