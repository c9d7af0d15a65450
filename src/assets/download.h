#pragma once

// Downloads one file from a web or ftp URL into a local path on a worker
// thread: resumes a partial file, retries, and checks size and CRC-32. A
// scheduler, advanced once per frame, runs at most `maxDownloads` at a time,
// reports completions on the main thread, measures the overall speed and can
// limit the bandwidth. The application has one, `DownloadScheduler::Default()`,
// which the asset driver advances and which `Download`'s static members
// (`DownloadAsync`, `MaxDownloads`, ...) stand for; a test or a tool may own
// another with its own settings and advance it itself.
//
// Threads: the main thread owns the lists, the cache, the callbacks and the
// public status and error. A worker owns its file; it publishes its progress
// through atomics (the bytes so far, the size it learned) and hands its
// outcome to the main thread through its scheduler's "download outcomes"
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

class Download;
class DownloadScheduler;

// One setting of the default scheduler under its own name:
// `Download::MaxRetryTimes = 0` changes it there and reading the name reads
// it there. Defined below DownloadScheduler.
template <class T, T DownloadSettings::*Member>
class DefaultDownloadSetting {
 public:
  operator T() const;  // NOLINT: implicit on purpose, so the name reads like the value
  const DefaultDownloadSetting& operator=(T value) const;
};

namespace detail {
struct DownloadWorkerLink;
}

class Download final : public engine::AsyncOperation, public std::enable_shared_from_this<Download> {
 public:
  using Callback = std::function<void(Download&)>;

  // ---- the default scheduler's settings, one name each (main thread). Each
  // download copies them when it starts; the bandwidth limit also applies
  // to the transfers already running. ----
  static constexpr DefaultDownloadSetting<int, &DownloadSettings::maxDownloads> MaxDownloads{};
  static constexpr DefaultDownloadSetting<std::int64_t, &DownloadSettings::maxBandwidth> MaxBandwidth{};
  static constexpr DefaultDownloadSetting<int, &DownloadSettings::maxRetryTimes> MaxRetryTimes{};
  // The least a read takes; without a bandwidth limit reads are far larger.
  static constexpr DefaultDownloadSetting<int, &DownloadSettings::readBufferSize> ReadBufferSize{};
  static constexpr DefaultDownloadSetting<std::string, &DownloadSettings::ftpUserID> FtpUserID{};
  static constexpr DefaultDownloadSetting<std::string, &DownloadSettings::ftpPassword> FtpPassword{};
  static constexpr DefaultDownloadSetting<long, &DownloadSettings::timeoutMilliseconds> TimeoutMilliseconds{};
  static constexpr DefaultDownloadSetting<long, &DownloadSettings::readTimeoutMilliseconds> ReadTimeoutMilliseconds{};
  static constexpr DefaultDownloadSetting<long, &DownloadSettings::retryPauseMilliseconds> RetryPauseMilliseconds{};

  // The default scheduler's settings, as one value.
  static DownloadSettings Settings();
  // Replaces every one of them: `SetSettings({})` restores the defaults.
  static void SetSettings(const DownloadSettings& settings);

  // ---- requesting, from the default scheduler ----
  static std::shared_ptr<Download> DownloadAsync(const std::string& url, const std::string& savePath,
                                                 Callback completed = {}, std::uint64_t size = 0,
                                                 std::uint32_t crc = 0);
  static std::shared_ptr<Download> DownloadAsync(const DownloadInfo& info, Callback completed = {});

  // ---- the default scheduler (main thread) ----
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

  // Use DownloadAsync or DownloadScheduler::Request.
  Download(DownloadScheduler& scheduler, DownloadInfo info, Callback completed);
  ~Download() override;  // stops and joins a worker still running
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

  // Back to waiting and scheduled again (only once it has ended, and only
  // while its scheduler lives).
  void Retry();
  // Fails with "User Cancel."; a running transfer stops at once.
  void Cancel();

 private:
  friend class DownloadScheduler;
  struct Attempt;
  struct SchedulerState;

  void Start();
  // The worker's last act: hands the run's outcome to the main thread.
  void ReportOutcome(std::uint64_t run, DownloadStatus outcome, std::string error);
  bool WorkerExited() const { return exited_.load(std::memory_order_acquire); }
  void Join();
  void Work(std::uint64_t run);  // worker thread
  std::string RunAttempt(Attempt& attempt);
  void InvokeCompleted();

  DownloadInfo info_;
  DownloadStatus status_ = DownloadStatus::Wait;
  std::string error_;
  // The scheduler's lists, gone once the scheduler is.
  std::weak_ptr<SchedulerState> scheduler_;
  // What the worker shares with its scheduler: the outcome queue and the
  // bandwidth figures. Held, so it outlives the scheduler if need be.
  std::shared_ptr<detail::DownloadWorkerLink> link_;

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

// Runs downloads under one set of settings: the waiting and running lists,
// the cache of every download requested since it was last idle, and the
// speed figures. Main thread, apart from the bandwidth limit, which the
// running workers read. Destroying it cancels and joins its workers.
class DownloadScheduler {
 public:
  explicit DownloadScheduler(DownloadSettings settings = {});
  ~DownloadScheduler();
  DownloadScheduler(const DownloadScheduler&) = delete;
  DownloadScheduler& operator=(const DownloadScheduler&) = delete;

  // The application's scheduler, which the asset driver advances every frame.
  static DownloadScheduler& Default();

  const DownloadSettings& Settings() const;
  // Downloads that start from now on take the new settings; a new bandwidth
  // limit reaches the running ones at once.
  void SetSettings(const DownloadSettings& settings);

  // Reuses the cached download of the URL while it can serve this caller
  // ("Download url {0} already exist."), else queues a new one.
  std::shared_ptr<Download> Request(const DownloadInfo& info, Download::Callback completed = {});
  // One frame at real time `nowSeconds`: starts waiting downloads, reports
  // ended ones and takes the one-second speed sample.
  void Update(double nowSeconds);
  // Cancels everything, waits for every worker to stop and empties the lists.
  void ClearAll();

  std::int64_t TotalBandwidth() const;
  std::uint64_t TotalDownloadedBytes() const;
  std::uint64_t TotalSize() const;
  bool Working() const;
  std::uint64_t BandwidthShare() const;
  const std::vector<std::shared_ptr<Download>>& Prepared() const;
  const std::vector<std::shared_ptr<Download>>& Progressing() const;
  const std::unordered_map<std::string, std::shared_ptr<Download>>& Cache() const;

 private:
  friend class Download;
  // Moves waiting downloads into free slots and starts them.
  void StartPrepared();
  // Takes the outcomes the workers handed over since last frame.
  void AdoptOutcomes();

  std::shared_ptr<Download::SchedulerState> state_;
};

template <class T, T DownloadSettings::*Member>
DefaultDownloadSetting<T, Member>::operator T() const {
  return DownloadScheduler::Default().Settings().*Member;
}

template <class T, T DownloadSettings::*Member>
const DefaultDownloadSetting<T, Member>& DefaultDownloadSetting<T, Member>::operator=(T value) const {
  DownloadSettings settings = DownloadScheduler::Default().Settings();
  settings.*Member = std::move(value);
  DownloadScheduler::Default().SetSettings(settings);
  return *this;
}

// Puts settings in force on a scheduler (the default one unless named) for
// its lifetime and the previous ones back after it, so whoever sets them (a
// test, a tool running a client) owns them for a scope and leaves nothing
// changed behind.
class ScopedDownloadSettings {
 public:
  explicit ScopedDownloadSettings(const DownloadSettings& settings,
                                  DownloadScheduler& scheduler = DownloadScheduler::Default())
      : scheduler_(scheduler), previous_(scheduler.Settings()) {
    scheduler_.SetSettings(settings);
  }
  ~ScopedDownloadSettings() { scheduler_.SetSettings(previous_); }
  ScopedDownloadSettings(const ScopedDownloadSettings&) = delete;
  ScopedDownloadSettings& operator=(const ScopedDownloadSettings&) = delete;

 private:
  DownloadScheduler& scheduler_;
  DownloadSettings previous_;
};

}  // namespace Strata
