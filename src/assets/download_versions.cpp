/*
 * Fetches a list of files as one operation. Start queues a download for each entry of groups,
 * Update takes finished ones off the front, and UpdateProgress turns the byte counts into one
 * fraction. groups and pending_ are always cut by the same count, so an index means the same file
 * in both.
 */
#include "assets/download_versions.h"

#include <algorithm>

namespace Strata {

void DownloadVersions::Start() {
  totalSize = 0;
  // An entry of size 0 (unknown) adds nothing, so totalSize can be lower than the bytes really
  // fetched.
  for (const DownloadInfo& info : groups) totalSize += info.size;
  Operation::Start();
  if (groups.empty()) {
    Finish();
    return;
  }
  pending_.clear();
  pending_.reserve(groups.size());
  for (const DownloadInfo& info : groups) pending_.push_back(Download::DownloadAsync(info));
  download = pending_.front();
}

void DownloadVersions::Update() {
  std::size_t finished = 0;
  while (finished < pending_.size() && pending_[finished]->isDone()) {
    const std::shared_ptr<Download>& done = pending_[finished];
    if (done->status() == DownloadStatus::Failed) {
      // Copied before the erase, which can shift the elements of pending_ that done refers into.
      const std::string error = done->error();
      // Only the files before the failed one go; groups keeps the failed file and those behind it.
      groups.erase(groups.begin(), groups.begin() + static_cast<long>(finished));
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(finished));
      download = pending_.front();
      CancelPending();
      Finish(error);
      return;
    }
    lastDownloadedBytes += done->downloadedBytes();
    ++finished;
  }
  groups.erase(groups.begin(), groups.begin() + static_cast<long>(finished));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(finished));
  download = pending_.empty() ? nullptr : pending_.front();
  if (finished > 0 && groups.empty()) Finish();
  UpdateProgress();
}

void DownloadVersions::UpdateProgress() {
  downloadedBytes = lastDownloadedBytes;
  for (const auto& inFlight : pending_) downloadedBytes += inFlight->downloadedBytes();
  if (isDone()) {
    progress = 1.0f;
  } else if (totalSize > 0) {
    // Sizes 100 and 0 with 150 bytes fetched give 1.5, which is clamped to 1.
    progress =
        std::min(1.0f, static_cast<float>(static_cast<double>(downloadedBytes) / static_cast<double>(totalSize)));
  } else {
    progress = 0.0f;
  }
  for (std::size_t i = 0; i < updated.size(); ++i) {
    if (updated[i]) updated[i](*this);
  }
}

// The files behind a failed (or cancelled) one are not wanted any more. One
// that another caller waits for too (it shares the scheduler's download of
// that URL and gave a completion callback) goes on for that caller.
void DownloadVersions::CancelPending() {
  for (const auto& inFlight : pending_) {
    if (inFlight->completed.empty()) inFlight->Cancel();
  }
}

void DownloadVersions::Cancel() {
  CancelPending();
  Operation::Cancel();
}

}  // namespace Strata
