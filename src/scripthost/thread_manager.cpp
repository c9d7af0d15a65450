/*
 * Runs queued jobs on one worker thread and brings their results back to the main thread. AddEvent
 * puts an event in the queue and wakes ThreadLoop, which handles it by key; the handlers push
 * reports into a second queue, which DeliverReports empties. The mutex covers the event queue, the
 * callback and the stop mark, and it is held neither while a job runs nor while a callback does.
 * Stopping sets both stop marks before joining, so a transfer under way can end early.
 */
#include "scripthost/thread_manager.h"

#include "framework/app_const.h"
#include "framework/base.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "engine/web_request.h"
#include "scripthost/script_source.h"

namespace Tarnwell {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUpdateExtract = "UpdateExtract";
constexpr const char* kUpdateDownload = "UpdateDownload";
constexpr const char* kUpdateProgress = "UpdateProgress";

// Created on first use and shared by all managers. No lock guards it, so setting it and delivering
// reports must stay on the same thread.
ThreadManager::MessageSink& Sink() {
  static ThreadManager::MessageSink sink;
  return sink;
}

// Writes the body to a file and calls back as the percentage grows.
class ProgressFileSink final : public engine::TransferSink {
 public:
  // Borrows the open file and the stop flag, so both must outlive the transfer; closing the file
  // is left to the caller.
  ProgressFileSink(std::FILE* out, const std::atomic<bool>& stop, std::function<void(int, std::uint64_t)> onPercent)
      : out_(out), stop_(stop), onPercent_(std::move(onPercent)) {}

  // Refusing a status of 400 or more here keeps an error page's body out of the file. A response
  // without a length leaves the total at 0, which turns progress calls off.
  bool OnResponse(const engine::TransferResponse& response) override {
    if (response.status >= 400) return false;
    total_ = response.contentLength.value_or(0);
    return true;
  }
  bool OnData(std::string_view bytes) override {
    if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) {
      // Remembered apart from the transfer's own result, so that a short write also prevents the
      // rename.
      failed_ = true;
      return false;
    }
    received_ += bytes.size();
    if (total_ > 0) {
      // Whole percent, rounded down: 505 of 1000 bytes gives 50, and 509 gives 50 again, so no
      // second call follows. Starting from -1 lets 0 percent count as growth. 100 is held back
      // because the file is not yet closed and renamed.
      const int percent = static_cast<int>(received_ * 100 / total_);
      if (percent > lastPercent_ && percent < 100) {
        lastPercent_ = percent;
        onPercent_(percent, received_);
      }
    }
    return true;
  }
  bool KeepGoing() override { return !stop_.load(); }
  bool Failed() const { return failed_; }
  std::uint64_t Received() const { return received_; }

 private:
  std::FILE* out_;
  const std::atomic<bool>& stop_;
  std::function<void(int, std::uint64_t)> onPercent_;
  std::uint64_t total_ = 0;
  std::uint64_t received_ = 0;
  int lastPercent_ = -1;
  bool failed_ = false;
};

}  // namespace

void ThreadManager::SetMessageSink(MessageSink sink) { Sink() = std::move(sink); }

ThreadManager::ThreadManager() = default;

// Stops again even if OnDestroy did, because destroying a joinable std::thread ends the process; a
// second stop finds nothing to join.
ThreadManager::~ThreadManager() { StopThread(); }

void ThreadManager::OnAwake() {
  const engine::Device& device = GetEngine().GetDevice();
  m_writableFolders = {device.PersistentDataPath(), device.TemporaryCachePath()};
}

void ThreadManager::OnStart() {
  // Keeps a second start from replacing a live worker. Stopping is final: nothing resets the stop
  // marks, so a thread started afterwards would return at once.
  if (thread.joinable()) return;
  thread = std::thread([this] { ThreadLoop(); });
}

void ThreadManager::OnDestroy() { StopThread(); }

void ThreadManager::StopThread() {
  {
    // Setting the mark under the lock keeps the worker from missing the wake-up between testing
    // its condition and falling asleep.
    std::lock_guard lock(m_lockObject);
    m_stop = true;
  }
  m_stopFlag.store(true);
  m_wake.notify_all();
  if (thread.joinable()) thread.join();
}

void ThreadManager::AddEvent(ThreadEvent event, SyncEvent callback) {
  {
    std::lock_guard lock(m_lockObject);
    events.push_back(std::move(event));
    // There is one callback for all events: a later call also redirects reports of earlier events
    // not yet delivered, and an empty callback silences them.
    m_SyncEvent = std::move(callback);
  }
  m_wake.notify_one();
}

void ThreadManager::ThreadLoop() {
  for (;;) {
    ThreadEvent event;
    {
      std::unique_lock lock(m_lockObject);
      m_wake.wait(lock, [this] { return m_stop || !events.empty(); });
      // Tested before the queue is used, so events still waiting at a stop are dropped.
      if (m_stop) return;
      event = std::move(events.front());
      events.pop_front();
    }
    // An exception leaving the thread function would end the process; caught here, it costs only
    // this event and the loop goes on.
    try {
      Handle(event);
    } catch (const std::exception& e) {
      engine::Log::Error("ThreadManager: event '" + event.Key + "' failed: " + e.what());
    }
  }
}

void ThreadManager::Handle(const ThreadEvent& event) {
  if (event.Key == kUpdateExtract) {
    OnExtractFile(event.evParams);
  } else if (event.Key == kUpdateDownload) {
    OnDownloadFile(event.evParams);
  } else {
    engine::Log::Warning("ThreadManager: no handler for the event '" + event.Key + "'");
  }
}

void ThreadManager::OnExtractFile(const std::vector<std::string>& params) {
  engine::Log::Warning("Thread evParams: >>" + fmt::format("{}", fmt::join(params, ", ")));
  Report(kUpdateDownload, {});
}

bool ThreadManager::MayWrite(const std::string& file) const {
  for (const std::string& folder : m_writableFolders) {
    if (!folder.empty() && IsInsideFolder(folder, file) && fs::path(file).has_filename()) return true;
  }
  return false;
}

// Checks the target, streams into a ".part" file, closes it and renames it into place. On failure
// it sends no final report, so a receiver hears of success only.
void ThreadManager::OnDownloadFile(const std::vector<std::string>& params) {
  if (params.size() < 2) {
    engine::Log::Error("ThreadManager: UpdateDownload needs a URL and a file");
    return;
  }
  const std::string& url = params[0];
  currDownFile = params[1];
  if (!MayWrite(currDownFile)) {
    engine::Log::Error("ThreadManager: refusing to download into " + currDownFile +
                       " (outside the persistent-data and cache folders)");
    return;
  }
  std::error_code ec;
  // The error code is not checked because a missing directory makes the fopen below fail, which is
  // logged.
  fs::create_directories(fs::path(currDownFile).parent_path(), ec);
  // Lies beside the target, "a.bin.part" for "a.bin", so the rename stays within one directory.
  const fs::path temporary = currDownFile + ".part";
  std::FILE* out = std::fopen(temporary.string().c_str(), "wb");
  if (out == nullptr) {
    engine::Log::Error("ThreadManager: cannot write " + temporary.string());
    return;
  }
  sw = std::chrono::steady_clock::now();
  ProgressFileSink sink(out, m_stopFlag, [this](int, std::uint64_t received) {
    // The speed is the average since the start, not the current rate: 1048576 bytes after 2
    // seconds gives "512.00 kb/s".
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sw).count();
    const double kilobytesPerSecond = seconds > 0 ? static_cast<double>(received) / 1024.0 / seconds : 0.0;
    Report(kUpdateProgress, fmt::format("{:.2f} kb/s", kilobytesPerSecond));
  });
  engine::TransferOptions options;
  options.url = engine::ToUrl(url);
  const engine::TransferResult result = engine::RunTransfer(options, sink);
  // Closing writes out what stdio still buffers, so a full disk may show only here; it must come
  // before the rename.
  const bool closed = std::fclose(out) == 0;
  std::string renameFailure;
  if (result.completed && !sink.Failed() && closed) renameFailure = engine::RenameDurably(temporary, currDownFile);
  if (!result.completed || sink.Failed() || !closed || !renameFailure.empty()) {
    fs::remove(temporary, ec);
    // A stop also ends up here, and is not logged as an error.
    if (!m_stopFlag.load()) {
      engine::Log::Error("ThreadManager: download of " + engine::RedactUrl(url) + " failed: " +
                         (!renameFailure.empty() ? renameFailure
                          : result.error.empty() ? std::string("the transfer stopped")
                                                 : result.error));
    }
    return;
  }
  sw = std::chrono::steady_clock::now();
  // Sent after the rename, so the receiver finds the complete file under its final name.
  Report(kUpdateDownload, currDownFile);
}

void ThreadManager::Report(std::string name, std::string param) {
  m_reports.Push({std::move(name), std::move(param)});  // a full queue refuses with its error line
}

void ThreadManager::DeliverReports() {
  const std::vector<NotiData> reports = m_reports.TakeAll();
  SyncEvent callback;
  {
    std::lock_guard lock(m_lockObject);
    // Copied so that it runs without the lock: a callback may then call AddEvent, which takes the
    // same mutex. The whole batch goes to this copy, even if a callback installs another.
    callback = m_SyncEvent;
  }
  for (const NotiData& report : reports) {
    if (callback) callback(report);
    if (Sink()) Sink()(report);
  }
}

}  // namespace Tarnwell

namespace Tarnwell {

// The framework's Base cannot see this class, so its getter lives here.
ThreadManager* Base::GetThreadManager() { return Cached(m_ThreadMgr, ManagerName::Thread); }

}  // namespace Tarnwell
