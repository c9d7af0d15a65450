#pragma once

// Fetches a list of files with one combined progress; the update flow's
// download step. Every file is handed to the scheduler at once, so as many
// transfers run side by side as it allows, but the operation takes their
// results strictly in list order: the first file is the current one, it
// advances only once that file is done, and it ends with the error of the
// first file (in list order) that failed, stopping the files behind it.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "assets/download.h"
#include "assets/operation.h"

namespace Strata {

class DownloadVersions final : public Operation {
 public:
  explicit DownloadVersions(std::vector<DownloadInfo> infos) : groups(std::move(infos)) {}

  std::vector<DownloadInfo> groups;                             // still to fetch; the first is the current one
  std::shared_ptr<Download> download;                           // the current file's download
  std::uint64_t lastDownloadedBytes = 0;                        // bytes of the files already finished
  std::vector<std::function<void(DownloadVersions&)>> updated;  // every frame
  std::uint64_t totalSize = 0;
  // Bytes of the finished files plus the bytes so far of those in flight.
  std::uint64_t downloadedBytes = 0;

  void Start() override;
  void Update() override;
  // Also stops every file still being fetched.
  void Cancel() override;
  std::string_view ClassName() const override { return "DownloadVersions"; }

 private:
  void CancelPending();
  void UpdateProgress();

  // One per entry of `groups`, in the same order.
  std::vector<std::shared_ptr<Download>> pending_;
};

}  // namespace Strata
