#include "assets/download_versions.h"

#include <algorithm>

namespace Strata {

void DownloadVersions::Start() {
  totalSize = 0;
  for (const DownloadInfo& info : groups) totalSize += info.size;
  Operation::Start();
  if (groups.empty()) {
    Finish();
    return;
  }
  RequestCurrent();
}

void DownloadVersions::RequestCurrent() { download = Download::DownloadAsync(groups.front()); }

void DownloadVersions::Update() {
  if (download && download->isDone()) {
    if (download->status() == DownloadStatus::Failed) {
      Finish(download->error());
      return;
    }
    groups.erase(groups.begin());
    lastDownloadedBytes += download->downloadedBytes();
    download.reset();
    if (groups.empty()) {
      Finish();
    } else {
      RequestCurrent();
    }
  }
  UpdateProgress();
}

void DownloadVersions::UpdateProgress() {
  downloadedBytes = lastDownloadedBytes + (download ? download->downloadedBytes() : 0);
  if (isDone()) {
    progress = 1.0f;
  } else if (totalSize > 0) {
    progress = std::min(1.0f, static_cast<float>(static_cast<double>(downloadedBytes) / static_cast<double>(totalSize)));
  } else {
    progress = 0.0f;
  }
  for (std::size_t i = 0; i < updated.size(); ++i) {
    if (updated[i]) updated[i](*this);
  }
}

void DownloadVersions::Cancel() {
  if (download) download->Cancel();
  Operation::Cancel();
}

}  // namespace Strata
