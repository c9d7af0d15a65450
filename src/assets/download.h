#pragma once

// Downloads one file from a web or ftp URL into a local path on a worker
// thread: resumes a partial file, retries, and checks size and CRC-32. A
// static scheduler, advanced once per frame by the driver, runs at most
// `MaxDownloads` at a time, reports completions on the main thread, measures
// the overall speed and can limit the bandwidth.
//
// Threads: the main thread owns the lists, the cache, the callbacks and the
// public status and error. A worker owns its file; it publishes its progress
// through atomics (the bytes so far, the size it learned) and hands its
// outcome to the main thread through the scheduler's "download outcomes"
// queue, which the scheduler drains once per frame. Cancelling sets an
// atomic flag the worker checks many times a second.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/task.h"

namespace Strata {

struct DownloadInfo {
  std::uint32_t crc = 0;  // 0 = not checked
  std::string savePath;
  std::uint64_t size = 0;  // 0 = unknown, taken from the response
  std::string url;
};

// The scheduler's settings as one value. The defaults here are the
// application's; a test or a tool takes them and changes what it needs
// (`DownloadSettings{.maxRetryTimes = 0}`), never re-typing the others.
struct DownloadSettings {
  int maxDownloads = 10;
  std::int64_t maxBandwidth = 0;  // bytes per second for all; 0 = unlimited
  int maxRetryTimes = 3;
  int readBufferSize = 4096;
  std::string ftpUserID{};  // optional ftp credentials
  std::string ftpPassword{};
  long timeoutMilliseconds = 10000;     // connection and response headers
  long readTimeoutMilliseconds = 1000;  // longest wait for more body bytes
  long retryPauseMilliseconds = 1000;   // pause before each retry

  bool operator==(const DownloadSettings&) const = default;
};

enum class DownloadStatus { Wait = 0, Progressing = 1, Success = 2, Failed = 3 };
const char* DownloadStatusName(DownloadStatus status);

class Download final : public engine::AsyncOperation, public std::enable_shared_from_this<Download> {
 public:
  using Callback = std::function<void(Download&)>;

  // ---- scheduler settings (main thread; MaxBandwidth may change while
  // workers read it). Process-wide like the scheduler; each download copies
  // them when it starts. Defaults from DownloadSettings. ----
  static inline int MaxDownloads = DownloadSettings{}.maxDownloads;
  static inline std::atomic<std::int64_t> MaxBandwidth{DownloadSettings{}.maxBandwidth};
  static inline int MaxRetryTimes = DownloadSettings{}.maxRetryTimes;
  // The least a read takes; without a bandwidth limit reads are far larger.
  static inline int ReadBufferSize = DownloadSettings{}.readBufferSize;
  static inline std::string FtpUserID;
  static inline std::string FtpPassword;
  static inline long TimeoutMilliseconds = DownloadSettings{}.timeoutMilliseconds;
  static inline long ReadTimeoutMilliseconds = DownloadSettings{}.readTimeoutMilliseconds;
  static inline long RetryPauseMilliseconds = DownloadSettings{}.retryPauseMilliseconds;

  // The settings in force, as one value.
  static DownloadSettings Settings() {
    return {MaxDownloads, MaxBandwidth.load(), MaxRetryTimes,           ReadBufferSize,        FtpUserID,
            FtpPassword,  TimeoutMilliseconds, ReadTimeoutMilliseconds, RetryPauseMilliseconds};
  }
  // Replaces every setting: `SetSettings({})` restores the defaults.
  static void SetSettings(const DownloadSettings& settings) {
    MaxDownloads = settings.maxDownloads;
    MaxBandwidth = settings.maxBandwidth;
    MaxRetryTimes = settings.maxRetryTimes;
    ReadBufferSize = settings.readBufferSize;
    FtpUserID = settings.ftpUserID;
    FtpPassword = settings.ftpPassword;
    TimeoutMilliseconds = settings.timeoutMilliseconds;
    ReadTimeoutMilliseconds = settings.readTimeoutMilliseconds;
    RetryPauseMilliseconds = settings.retryPauseMilliseconds;
  }

  // ---- requesting ----
  static std::shared_ptr<Download> DownloadAsync(const std::string& url, const std::string& savePath,
                                                 Callback completed = {}, std::uint64_t size = 0,
                                                 std::uint32_t crc = 0);
  static std::shared_ptr<Download> DownloadAsync(const DownloadInfo& info, Callback completed = {});

  // ---- scheduler (main thread) ----
  static void UpdateDownloads();
  // Cancels everything, waits for every worker to stop and empties the lists.
  static void ClearAllDownloads();
  static std::int64_t TotalBandwidth();  // bytes in the last one-second sample
  static std::uint64_t TotalDownloadedBytes();
  static std::uint64_t TotalSize();
  static bool Working();
  // Where a transfer into `savePath` keeps its bytes until they are complete.
  static std::string PartialPath(const std::string& savePath);
  // Bytes per second each running download may take under MaxBandwidth; 0 = unlimited.
  static std::uint64_t BandwidthShare();
  static const std::vector<std::shared_ptr<Download>>& Prepared();
  static const std::vector<std::shared_ptr<Download>>& Progressing();
  static const std::unordered_map<std::string, std::shared_ptr<Download>>& Cache();

  Download(DownloadInfo info, Callback completed);  // use DownloadAsync
  ~Download() override;                             // stops and joins a worker still running
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;

  // ---- one download (main thread) ----
  const DownloadInfo& info() const { return info_; }
  DownloadStatus status() const { return status_; }
  const std::string& error() const { return error_; }
  std::uint64_t downloadedBytes() const { return downloadedBytes_.load(std::memory_order_relaxed); }
  // The expected size; learned from the response when the description had none.
  std::uint64_t size() const { return expectedSize_.load(std::memory_order_relaxed); }
  int retryTimes() const { return retryTimes_.load(std::memory_order_relaxed); }
  bool isDone() const { return status_ == DownloadStatus::Success || status_ == DownloadStatus::Failed; }
  bool IsDone() const override { return isDone(); }
  float progress() const;

  std::vector<Callback> completed;  // called once, when it ends
  std::vector<Callback> updated;    // called every frame while it runs

  // Back to waiting and scheduled again (only once it has ended).
  void Retry();
  // Fails with "User Cancel."; a running transfer stops at once.
  void Cancel();

 private:
  struct Attempt;
  // Moves waiting downloads into free slots and starts them.
  static void StartPrepared();
  void Start();
  // The worker's last act: hands the run's outcome to the main thread.
  void ReportOutcome(std::uint64_t run, DownloadStatus outcome, std::string error);
  // Main thread: takes the outcomes the workers handed over since last frame.
  static void AdoptOutcomes();
  bool WorkerExited() const { return exited_.load(std::memory_order_acquire); }
  void Join();
  void Work(std::uint64_t run);  // worker thread
  std::string RunAttempt(Attempt& attempt);
  void InvokeCompleted();

  DownloadInfo info_;
  DownloadStatus status_ = DownloadStatus::Wait;
  std::string error_;

  // Copied on the main thread when the worker starts.
  struct Job {
    int maxRetryTimes = 3;
    std::size_t readBufferSize = 4096;
    std::string ftpUser, ftpPassword;
    long timeoutMs = 10000, readTimeoutMs = 1000, retryPauseMs = 1000;
  } job_;

  // Shared with the worker.
  std::atomic<std::uint64_t> downloadedBytes_{0};
  std::atomic<std::uint64_t> expectedSize_{0};
  std::atomic<int> retryTimes_{0};
  std::atomic<bool> cancel_{false};
  std::atomic<bool> exited_{true};
  // Counts the worker runs, so an outcome left over from a run that was
  // cancelled is never taken for the outcome of a retry.
  std::uint64_t run_ = 0;
  std::thread thread_;
};

// Puts settings in force for its lifetime and the previous ones back after
// it, so whoever sets them (a test, a tool running a client) owns them for a
// scope and leaves nothing changed behind.
class ScopedDownloadSettings {
 public:
  explicit ScopedDownloadSettings(const DownloadSettings& settings) : previous_(Download::Settings()) {
    Download::SetSettings(settings);
  }
  ~ScopedDownloadSettings() { Download::SetSettings(previous_); }
  ScopedDownloadSettings(const ScopedDownloadSettings&) = delete;
  ScopedDownloadSettings& operator=(const ScopedDownloadSettings&) = delete;

 private:
  DownloadSettings previous_;
};

}  // namespace Strata
