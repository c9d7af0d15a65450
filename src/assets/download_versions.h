#pragma once

// Fetches a list of files strictly one after another with one combined
// progress; the update flow's download step.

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

  std::vector<DownloadInfo> groups;  // still to fetch; the first is the current one
  std::shared_ptr<Download> download;
  std::uint64_t lastDownloadedBytes = 0;  // bytes of the files already finished
  std::vector<std::function<void(DownloadVersions&)>> updated;  // every frame
  std::uint64_t totalSize = 0;
  std::uint64_t downloadedBytes = 0;

  void Start() override;
  void Update() override;
  // Also stops the file being fetched.
  void Cancel() override;
  std::string_view ClassName() const override { return "DownloadVersions"; }

 private:
  void RequestCurrent();
  void UpdateProgress();
};

}  // namespace Strata
