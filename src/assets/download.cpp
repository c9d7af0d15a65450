#include "assets/download.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "assets/bandwidth_throttle.h"
#include "assets/updater.h"
#include "assets/utility.h"
#include "engine/main_thread_queue.h"
#include "engine/settings.h"
#include "engine/web_request.h"
#include "logging/logger.h"

namespace Strata {

namespace fs = std::filesystem;

namespace {

// Writes reach the disk in pieces this large.
constexpr std::size_t kFileBufferSize = 1024 * 1024;
// The client hands over the body in pieces up to this size. A bandwidth
// limit keeps the configured read size, so its pacing stays fine-grained.
constexpr std::size_t kFastReadSize = 512 * 1024;
constexpr long kHttpPartialContent = 206;
constexpr long kHttpRangeNotSatisfiable = 416;
constexpr long kHttpFirstError = 400;

}  // namespace

namespace detail {

// What a worker hands the main thread when its run ends.
struct DownloadOutcome {
  std::weak_ptr<Download> download;
  std::uint64_t run = 0;
  DownloadStatus status = DownloadStatus::Failed;
  std::string error;
};

// What a scheduler and its workers share.
struct DownloadWorkerLink {
  engine::MainThreadQueue<DownloadOutcome> outcomes{"download outcomes"};
  std::atomic<std::int64_t> maxBandwidth{0};
  std::atomic<int> runningCount{0};

  // Bytes per second each running download may take; 0 = unlimited.
  std::uint64_t BandwidthShare() const {
    const std::int64_t limit = maxBandwidth.load(std::memory_order_relaxed);
    if (limit <= 0) return 0;
    const int running = std::max(1, runningCount.load(std::memory_order_relaxed));
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(limit) / static_cast<std::uint64_t>(running));
  }
};

}  // namespace detail

using detail::DownloadOutcome;

struct Download::SchedulerState {
  DownloadSettings settings;
  std::shared_ptr<detail::DownloadWorkerLink> link = std::make_shared<detail::DownloadWorkerLink>();
  std::vector<DownloadOutcome> adopting;  // reused every frame
  std::vector<std::shared_ptr<Download>> prepared;
  std::vector<std::shared_ptr<Download>> progressing;
  std::unordered_map<std::string, std::shared_ptr<Download>> cache;
  // Ended downloads whose worker is still winding down after a cancel.
  std::vector<std::shared_ptr<Download>> retiring;
  // Finished downloads a late caller asked for: completed on the next frame.
  std::vector<std::shared_ptr<Download>> lateCompletions;
  double lastSampleTime = 0;
  std::uint64_t lastTotalDownloadedBytes = 0;
  std::int64_t totalBandwidth = 0;
};

// ---- the default scheduler's faces ---------------------------------------------

DownloadSettings Download::Settings() { return DownloadScheduler::Default().Settings(); }
void Download::SetSettings(const DownloadSettings& settings) { DownloadScheduler::Default().SetSettings(settings); }
void Download::UpdateDownloads() { DownloadScheduler::Default().Update(Updater::time()); }
void Download::ClearAllDownloads() { DownloadScheduler::Default().ClearAll(); }
std::int64_t Download::TotalBandwidth() { return DownloadScheduler::Default().TotalBandwidth(); }
std::uint64_t Download::TotalDownloadedBytes() { return DownloadScheduler::Default().TotalDownloadedBytes(); }
std::uint64_t Download::TotalSize() { return DownloadScheduler::Default().TotalSize(); }
bool Download::Working() { return DownloadScheduler::Default().Working(); }
std::uint64_t Download::BandwidthShare() { return DownloadScheduler::Default().BandwidthShare(); }
const std::vector<std::shared_ptr<Download>>& Download::Prepared() { return DownloadScheduler::Default().Prepared(); }
const std::vector<std::shared_ptr<Download>>& Download::Progressing() {
  return DownloadScheduler::Default().Progressing();
}
const std::unordered_map<std::string, std::shared_ptr<Download>>& Download::Cache() {
  return DownloadScheduler::Default().Cache();
}

const char* DownloadStatusName(DownloadStatus status) {
  switch (status) {
    case DownloadStatus::Wait: return "Wait";
    case DownloadStatus::Progressing: return "Progressing";
    case DownloadStatus::Success: return "Success";
    case DownloadStatus::Failed: return "Failed";
  }
  return "Unknown";
}

std::string Download::PartialPath(const std::string& savePath) { return savePath + ".part"; }

// ---- requesting --------------------------------------------------------------

std::shared_ptr<Download> Download::DownloadAsync(const std::string& url, const std::string& savePath,
                                                  Callback completedCallback, std::uint64_t size, std::uint32_t crc) {
  DownloadInfo info;
  info.url = url;
  info.savePath = savePath;
  info.size = size;
  info.crc = crc;
  return DownloadAsync(info, std::move(completedCallback));
}

std::shared_ptr<Download> Download::DownloadAsync(const DownloadInfo& info, Callback completedCallback) {
  Updater::EnsureCreated();
  return DownloadScheduler::Default().Request(info, std::move(completedCallback));
}

std::shared_ptr<Download> DownloadScheduler::Request(const DownloadInfo& info, Download::Callback completedCallback) {
  Download::SchedulerState& s = *state_;
  if (auto cached = s.cache.find(info.url); cached != s.cache.end()) {
    std::shared_ptr<Download> download = cached->second;
    // A failed transfer is not handed out again, nor a finished one whose file
    // is no longer where this caller wants it: the new caller gets a fresh try.
    const bool reusable = download->status_ == DownloadStatus::Success
                              ? download->info_.savePath == info.savePath && Utility::FileLength(info.savePath)
                              : download->status_ != DownloadStatus::Failed;
    if (reusable) {
      Logger::W("Download url {0} already exist.", engine::RedactUrl(info.url));
      if (completedCallback) download->completed.push_back(std::move(completedCallback));
      // An ended download is no longer watched: complete the new caller next frame.
      if (download->isDone()) s.lateCompletions.push_back(download);
      return download;
    }
  }
  auto download = std::make_shared<Download>(*this, info, std::move(completedCallback));
  s.prepared.push_back(download);
  s.cache[info.url] = download;
  return download;
}

Download::Download(DownloadScheduler& scheduler, DownloadInfo info, Callback completedCallback)
    : info_(std::move(info)), scheduler_(scheduler.state_), link_(scheduler.state_->link) {
  expectedSize_.store(info_.size);
  if (completedCallback) completed.push_back(std::move(completedCallback));
}

// Destroying a std::thread that is still joinable ends the program, so the worker is told to stop
// and waited for.
Download::~Download() {
  cancel_.store(true, std::memory_order_release);
  Join();
}

float Download::progress() const {
  const std::uint64_t total = size();
  if (total == 0) return isDone() ? 1.0f : 0.0f;
  return std::min(1.0f, static_cast<float>(static_cast<double>(downloadedBytes()) / static_cast<double>(total)));
}

// ---- one download, main thread ---------------------------------------------

void Download::Start() {
  if (status_ != DownloadStatus::Wait) return;
  Join();
  status_ = DownloadStatus::Progressing;
  const std::shared_ptr<SchedulerState> scheduler = scheduler_.lock();
  const DownloadSettings settings = scheduler ? scheduler->settings : DownloadSettings{};
  job_.maxRetryTimes = settings.maxRetryTimes;
  const std::size_t configured = static_cast<std::size_t>(std::max(1024, settings.readBufferSize));
  job_.readBufferSize = settings.maxBandwidth > 0 ? configured : std::max(configured, kFastReadSize);
  job_.ftpUser = settings.ftpUserID;
  job_.ftpPassword = settings.ftpPassword;
  job_.timeoutMs = settings.timeoutMilliseconds;
  job_.readTimeoutMs = settings.readTimeoutMilliseconds;
  job_.retryPauseMs = settings.retryPauseMilliseconds;
  cancel_.store(false);
  exited_.store(false);
  ++run_;
  thread_ = std::thread([this, run = run_] { Work(run); });
}

// The main thread sees the download as failed at once; the worker notices cancel_ later, at its
// next check. The completed listeners are called by UpdateDownloads, not here.
void Download::Cancel() {
  if (isDone()) return;
  status_ = DownloadStatus::Failed;
  error_ = "User Cancel.";
  cancel_.store(true, std::memory_order_release);
}

void Download::Retry() {
  const std::shared_ptr<SchedulerState> scheduler = scheduler_.lock();
  if (!isDone() || !scheduler) return;
  SchedulerState& s = *scheduler;
  status_ = DownloadStatus::Wait;
  error_.clear();
  retryTimes_.store(0);
  downloadedBytes_.store(0);
  expectedSize_.store(info_.size);
  if (std::find(s.prepared.begin(), s.prepared.end(), shared_from_this()) == s.prepared.end()) {
    s.prepared.push_back(shared_from_this());
  }
  s.cache[info_.url] = shared_from_this();
}

void DownloadScheduler::AdoptOutcomes() {
  Download::SchedulerState& s = *state_;
  s.link->outcomes.TakeAll(s.adopting);
  for (DownloadOutcome& outcome : s.adopting) {
    const std::shared_ptr<Download> download = outcome.download.lock();
    // A cancelled run's outcome arrives after the main thread has ended the
    // download itself, and perhaps after a retry has started the next run.
    if (!download || download->run_ != outcome.run || download->status_ != DownloadStatus::Progressing) continue;
    download->error_ = std::move(outcome.error);
    download->status_ = outcome.status;
    if (download->info_.size == 0) download->info_.size = download->size();
  }
  s.adopting.clear();
}

void Download::Join() {
  if (thread_.joinable()) thread_.join();
}

void Download::InvokeCompleted() {
  // The list is moved out first, so a listener may add another or call Retry without disturbing
  // the loop, and each listener is called once.
  std::vector<Callback> listeners = std::move(completed);
  completed.clear();
  for (Callback& listener : listeners) {
    if (listener) listener(*this);
  }
}

// ---- one download, worker thread -------------------------------------------

// One try at the transfer: the partial file and what the response said.
struct Download::Attempt final : engine::TransferSink {
  Download& download;
  fs::path partial;
  std::FILE* file = nullptr;
  std::uint64_t resumeFrom = 0;  // bytes kept from the partial file, as requested
  std::uint64_t heldLength = 0;  // length of the partial file before the request
  bool http = true;
  bool acceptedComplete = false;  // a 416 for a file already complete and correct
  bool tooLong = false;           // the server sent more than the expected size
  std::string failure;            // why the sink stopped the transfer
  // CRC-32 of the file's bytes so far, kept as they arrive so the check at
  // the end needs no second pass over the file.
  std::uint32_t crc = 0;
  bool crcTracked = false;
  BandwidthThrottle throttle;
  // Not zero-filled: stdio writes it before it reads it.
  std::unique_ptr<char[]> fileBuffer = std::make_unique_for_overwrite<char[]>(kFileBufferSize);

  explicit Attempt(Download& d) : download(d) {}
  ~Attempt() override { Close(); }

  // fclose writes out what is still buffered, so a full disk may not show up until here;
  // RunAttempt checks the result after the transfer.
  bool Close() {
    if (!file) return true;
    const bool ok = std::fclose(file) == 0;
    file = nullptr;
    return ok;
  }

  bool Truncate(std::uint64_t length) {
    std::fflush(file);
    std::error_code ec;
    fs::resize_file(partial, length, ec);
    if (ec || std::fseek(file, static_cast<long>(length), SEEK_SET) != 0) {
      failure = fmt::format("cannot write {}: {}", partial.string(), ec ? ec.message() : "seek failed");
      return false;
    }
    download.downloadedBytes_.store(length);
    return TrackCrcFrom(length);
  }

  // Starts the running CRC over the `length` bytes kept from the partial file.
  bool TrackCrcFrom(std::uint64_t length) {
    crc = 0;
    crcTracked = false;
    if (length > 0) {
      std::FILE* kept = std::fopen(partial.string().c_str(), "rb");
      if (!kept) {
        failure = fmt::format("cannot read {}: {}", partial.string(), std::generic_category().message(errno));
        return false;
      }
      const auto buffer = std::make_unique_for_overwrite<char[]>(kFileBufferSize);
      std::uint64_t left = length;
      while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kFileBufferSize));
        const std::size_t got = std::fread(buffer.get(), 1, want, kept);
        if (got == 0) break;
        crc = Utility::ComputeCRC32(std::string_view(buffer.get(), got), crc);
        left -= got;
      }
      std::fclose(kept);
      if (left > 0) {
        failure = fmt::format("cannot read {}", partial.string());
        return false;
      }
    }
    crcTracked = true;
    return true;
  }

  bool OnResponse(const engine::TransferResponse& response) override {
    if (http && response.status == kHttpRangeNotSatisfiable) return OnRangeRefused();
    if (http && response.status >= kHttpFirstError) {
      failure = fmt::format("The server returned HTTP status {}", response.status);
      return false;
    }
    // A server that ignores the range sends the whole file: start from zero.
    const bool restart = http && resumeFrom > 0 && response.status != kHttpPartialContent;
    // For a resumed transfer this cuts off the last held byte, which the server now sends again:
    // of 1000 bytes held, 999 stay.
    if (!Truncate(restart ? 0 : resumeFrom)) return false;
    // The length in a response covers the bytes still to come, so those already counted are added.
    if (download.expectedSize_.load() == 0 && response.contentLength && *response.contentLength > 0) {
      download.expectedSize_.store(download.downloadedBytes() + *response.contentLength);
    }
    return true;
  }

  // The server has no bytes from the requested offset on. That is only right
  // when the file already holds the whole, correct content.
  bool OnRangeRefused() {
    // Returning false stops the transfer in both cases; acceptedComplete tells RunAttempt which
    // one is a success. Otherwise the file is emptied so that the next try begins at zero.
    const std::uint64_t expected = download.expectedSize_.load();
    if (expected > 0 && heldLength == expected &&
        (download.info_.crc == 0 || Utility::ComputeCRC32(partial.string()) == download.info_.crc)) {
      download.downloadedBytes_.store(heldLength);
      acceptedComplete = true;
      return false;
    }
    Truncate(0);
    failure = fmt::format("The server returned HTTP status {}", kHttpRangeNotSatisfiable);
    return false;
  }

  bool OnData(std::string_view bytes) override {
    const std::uint64_t expected = download.expectedSize_.load();
    const std::uint64_t have = download.downloadedBytes();
    std::string_view keep = bytes;
    const bool overflow = expected > 0 && have + bytes.size() > expected;
    // Never grow the file past the expected size.
    if (overflow) keep = bytes.substr(0, static_cast<std::size_t>(expected - have));
    if (!keep.empty() && std::fwrite(keep.data(), 1, keep.size(), file) != keep.size()) {
      failure = fmt::format("cannot write {}: {}", partial.string(), std::generic_category().message(errno));
      return false;
    }
    crc = Utility::ComputeCRC32(keep, crc);
    download.downloadedBytes_.store(have + keep.size(), std::memory_order_relaxed);
    if (overflow) {
      tooLong = true;
      failure = fmt::format("download size {0} mismatch {1}", have + bytes.size(), expected);
      return false;
    }
    throttle.Add(bytes.size());
    throttle.Wait([link = download.link_.get()] { return link->BandwidthShare(); }, [this] { return KeepGoing(); });
    return true;
  }

  bool KeepGoing() override { return !download.cancel_.load(std::memory_order_acquire); }
};

void Download::ReportOutcome(std::uint64_t run, DownloadStatus outcome, std::string error) {
  // At most one outcome per running download waits at a time, far below the
  // queue's bound, so the push is never refused.
  link_->outcomes.Push({weak_from_this(), run, outcome, std::move(error)});
}

void Download::Work(std::uint64_t run) {
  while (true) {
    Attempt attempt(*this);
    const std::string failure = RunAttempt(attempt);
    if (cancel_.load()) break;
    if (failure.empty()) {
      ReportOutcome(run, DownloadStatus::Success, {});
      break;
    }
    if (retryTimes_.load() >= job_.maxRetryTimes) {
      ReportOutcome(run, DownloadStatus::Failed, failure);
      break;
    }
    // The pause before a retry ends early, and for good, on a cancel.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(job_.retryPauseMs);
    while (!cancel_.load() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long>(20, job_.retryPauseMs)));
    }
    if (cancel_.load()) break;
    retryTimes_.fetch_add(1);
  }
  exited_.store(true, std::memory_order_release);
}

// Returns the failure text, empty when the file is complete and correct.
std::string Download::RunAttempt(Attempt& attempt) {
  const fs::path save(info_.savePath);
  attempt.partial = PartialPath(info_.savePath);
  const std::uint64_t expected = expectedSize_.load();
  const std::uint32_t crc = info_.crc;
  downloadedBytes_.store(0);

  // A file already in place at full size is done without a transfer.
  if (expected > 0 && Utility::FileLength(save) == expected) {
    if (crc == 0 || Utility::ComputeCRC32(info_.savePath) == crc) {
      downloadedBytes_.store(expected);
      return {};
    }
    Utility::DeleteFile(save);
  }
  std::error_code ec;
  if (save.has_parent_path()) fs::create_directories(save.parent_path(), ec);
  // A partial file left at the save path itself is resumed like our own.
  if (expected > 0 && Utility::FileLength(save).value_or(0) > 0 && !Utility::FileLength(attempt.partial)) {
    fs::rename(save, attempt.partial, ec);
  }

  const std::uint64_t held = expected > 0 ? Utility::FileLength(attempt.partial).value_or(0) : 0;
  const bool resume = held > 0 && held <= expected;
  attempt.heldLength = resume ? held : 0;
  // The last byte held is fetched again.
  attempt.resumeFrom = resume ? held - 1 : 0;
  attempt.file = std::fopen(attempt.partial.string().c_str(), resume ? "r+b" : "wb");
  if (!attempt.file) {
    return fmt::format("cannot write {}: {}", attempt.partial.string(), std::generic_category().message(errno));
  }
  std::setvbuf(attempt.file, attempt.fileBuffer.get(), _IOFBF, kFileBufferSize);
  downloadedBytes_.store(attempt.resumeFrom);

  engine::TransferOptions options;
  options.url = info_.url;
  options.http10 = true;
  options.resumeFrom = attempt.resumeFrom;
  options.responseTimeoutMs = job_.timeoutMs;
  options.readTimeoutMs = job_.readTimeoutMs;
  options.bufferSize = job_.readBufferSize;
  attempt.http = !engine::IsFtpUrl(info_.url);
  if (!attempt.http && !job_.ftpUser.empty()) {
    options.ftpUser = job_.ftpUser;
    options.ftpPassword = job_.ftpPassword;
  }
  const engine::TransferResult result = engine::RunTransfer(options, attempt);
  const bool closed = attempt.Close();

  if (cancel_.load()) return "User Cancel.";
  if (!attempt.failure.empty()) {
    // Bytes past the expected size mean the server's file is another one.
    if (attempt.tooLong) Utility::DeleteFile(attempt.partial);
    return attempt.failure;
  }
  // A body that ended early is judged by the size check below.
  if (!attempt.acceptedComplete && !result.completed && !result.endedEarly) {
    return result.error.empty() ? std::string("the transfer stopped") : result.error;
  }
  if (!closed) return fmt::format("cannot write {}", attempt.partial.string());

  // A reply without a length for a file of unknown size: what came is the file.
  if (expectedSize_.load() == 0) expectedSize_.store(downloadedBytes());
  const std::uint64_t want = expectedSize_.load();
  if (downloadedBytes() != want) return fmt::format("download size {0} mismatch {1}", downloadedBytes(), want);
  if (crc != 0) {
    const std::uint32_t actual = attempt.crcTracked ? attempt.crc : Utility::ComputeCRC32(attempt.partial.string());
    if (actual != crc) {
      Utility::DeleteFile(attempt.partial);
      return fmt::format("download crc {0} mismatch {1}", actual, crc);
    }
  }
  if (std::string failure = engine::RenameDurably(attempt.partial, save); !failure.empty()) {
    return fmt::format("cannot replace {}: {}", info_.savePath, failure);
  }
  return {};
}

// ---- scheduler ---------------------------------------------------------------

DownloadScheduler::DownloadScheduler(DownloadSettings settings) : state_(std::make_shared<Download::SchedulerState>()) {
  SetSettings(settings);
}

// No worker may outlive the lists that own its download.
DownloadScheduler::~DownloadScheduler() { ClearAll(); }

DownloadScheduler& DownloadScheduler::Default() {
  static DownloadScheduler scheduler;
  return scheduler;
}

const DownloadSettings& DownloadScheduler::Settings() const { return state_->settings; }

void DownloadScheduler::SetSettings(const DownloadSettings& settings) {
  state_->settings = settings;
  state_->link->maxBandwidth.store(settings.maxBandwidth, std::memory_order_relaxed);
}

void DownloadScheduler::StartPrepared() {
  Download::SchedulerState& s = *state_;
  std::size_t taken = 0;
  while (taken < s.prepared.size() && static_cast<int>(s.progressing.size()) < s.settings.maxDownloads) {
    std::shared_ptr<Download> next = s.prepared[taken++];
    s.progressing.push_back(next);
    next->Start();
  }
  s.prepared.erase(s.prepared.begin(), s.prepared.begin() + static_cast<long>(taken));
  s.link->runningCount.store(static_cast<int>(s.progressing.size()));
}

void DownloadScheduler::Update(double now) {
  Download::SchedulerState& s = *state_;

  for (std::size_t i = 0; i < s.lateCompletions.size(); ++i) s.lateCompletions[i]->InvokeCompleted();
  s.lateCompletions.clear();
  std::erase_if(s.retiring, [](const std::shared_ptr<Download>& d) {
    if (!d->WorkerExited()) return false;
    d->Join();
    return true;
  });

  StartPrepared();

  if (s.progressing.empty()) {
    if (!s.cache.empty()) {
      s.cache.clear();
      s.lastTotalDownloadedBytes = 0;
    }
    s.lastSampleTime = now;
    return;
  }

  AdoptOutcomes();
  for (std::size_t i = 0; i < s.progressing.size();) {
    std::shared_ptr<Download> download = s.progressing[i];
    for (std::size_t u = 0; u < download->updated.size(); ++u) {
      if (download->updated[u]) download->updated[u](*download);
    }
    if (!download->isDone()) {
      ++i;
      continue;
    }
    if (download->status_ == DownloadStatus::Failed) {
      Logger::E("Unable to download {0} with error {1}", engine::RedactUrl(download->info_.url), download->error_);
    } else {
      Logger::I("Success to download {0}", engine::RedactUrl(download->info_.url));
    }
    if (i < s.progressing.size() && s.progressing[i] == download) s.progressing.erase(s.progressing.begin() + long(i));
    if (download->WorkerExited()) {
      download->Join();
    } else {
      s.retiring.push_back(download);
    }
    download->InvokeCompleted();
  }
  // Slots freed above are refilled in the same frame, so a short transfer
  // costs one frame rather than two.
  StartPrepared();

  if (now - s.lastSampleTime >= 1.0) {
    const std::uint64_t total = TotalDownloadedBytes();
    s.totalBandwidth = static_cast<std::int64_t>(total) - static_cast<std::int64_t>(s.lastTotalDownloadedBytes);
    s.lastTotalDownloadedBytes = total;
    s.lastSampleTime = now;
  }
}

void DownloadScheduler::ClearAll() {
  Download::SchedulerState& s = *state_;
  for (auto& download : s.progressing) download->Cancel();
  for (auto& download : s.prepared) download->Cancel();
  // No worker may outlive the lists that own its download.
  for (auto& download : s.progressing) download->Join();
  for (auto& download : s.retiring) download->Join();
  s.prepared.clear();
  s.progressing.clear();
  s.retiring.clear();
  s.lateCompletions.clear();
  s.cache.clear();
  s.lastTotalDownloadedBytes = 0;
  s.totalBandwidth = 0;
  s.link->runningCount.store(0);
}

std::int64_t DownloadScheduler::TotalBandwidth() const { return state_->totalBandwidth; }

std::uint64_t DownloadScheduler::TotalDownloadedBytes() const {
  std::uint64_t total = 0;
  for (const auto& [url, download] : state_->cache) total += download->downloadedBytes();
  return total;
}

std::uint64_t DownloadScheduler::TotalSize() const {
  std::uint64_t total = 0;
  for (const auto& [url, download] : state_->cache) total += download->size();
  return total;
}

bool DownloadScheduler::Working() const { return !state_->progressing.empty(); }

std::uint64_t DownloadScheduler::BandwidthShare() const { return state_->link->BandwidthShare(); }

const std::vector<std::shared_ptr<Download>>& DownloadScheduler::Prepared() const { return state_->prepared; }
const std::vector<std::shared_ptr<Download>>& DownloadScheduler::Progressing() const { return state_->progressing; }
const std::unordered_map<std::string, std::shared_ptr<Download>>& DownloadScheduler::Cache() const {
  return state_->cache;
}

}  // namespace Strata
