#pragma once

// The update operations over the version registry: initialise from the
// package manifests, fetch the server manifests, size what is missing, and
// clear the downloaded files no manifest needs. Versions starts them
// (InitializeAsync, UpdateAsync, GetDownloadSizeAsync, ClearAsync).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "assets/download.h"
#include "assets/manifest.h"
#include "assets/operation.h"

namespace Strata {

class ManifestFile;

// Registers the package's copies of the named manifests (or newer ones
// kept in the download folder).
class InitializeVersions final : public Operation {
 public:
  explicit InitializeVersions(std::vector<std::string> names) : manifests(std::move(names)) {}

  std::vector<std::string> manifests;
  std::vector<std::shared_ptr<ManifestFile>> assets;  // the loaders while they run
  std::vector<std::string> errors;

  void Start() override;
  void Update() override;
  std::string_view ClassName() const override { return "InitializeVersions"; }
};

// Fetches the server's copies of the named manifests. The loaders stay
// referenced after it ends: the caller registers (Override), keeps
// (SaveVersion) and lets go of them (Dispose).
class UpdateVersions final : public Operation {
 public:
  explicit UpdateVersions(std::vector<std::string> names) : manifests(std::move(names)) {}

  std::vector<std::string> manifests;
  std::vector<std::shared_ptr<ManifestFile>> assets;

  // The loaders' versions joined by ".".
  std::string version() const;
  // Whether any fetched manifest is newer than the registered one.
  bool changed() const;
  // Registers the manifests that were fetched (not offline).
  void Override();
  // Keeps the fetched manifests and version files in the download folder (not offline).
  void SaveVersion();
  // Releases the loaders.
  void Dispose();

  void Start() override;
  void Update() override;
  std::string_view ClassName() const override { return "UpdateVersions"; }
};

// Sizes the bundles that are neither built in nor downloaded.
class GetDownloadSize final : public Operation {
 public:
  // The bundles of the named groups (every bundle without names) of the
  // manifests, minus the built-in ones, each once.
  static std::vector<BundleInfo> Candidates(const std::vector<std::shared_ptr<Manifest>>& manifests,
                                            const std::vector<std::string>& groups);

  explicit GetDownloadSize(std::vector<BundleInfo> candidates) : bundles(std::move(candidates)) {}

  std::vector<BundleInfo> bundles;
  std::vector<DownloadInfo> result;
  std::size_t index = 0;
  std::uint64_t totalSize = 0;

  void Start() override;
  void Update() override;
  std::string_view ClassName() const override { return "GetDownloadSize"; }

 private:
  bool Measure(const BundleInfo& bundle);
};

// Deletes the regular files directly in the download folder that no
// registered manifest names (its manifest, version file and bundles).
class ClearVersions final : public Operation {
 public:
  std::vector<std::string> allFiles;   // the files found at the start, looked at in order
  std::vector<std::string> usedFiles;  // download-folder paths the manifests need
  int size = 0;                        // files found at the start

  void Start() override;
  void Update() override;
  std::string_view ClassName() const override { return "ClearVersions"; }

 private:
  bool IsUsed(const std::string& file) const;
  std::unordered_set<std::string> used_;  // usedFiles and their partial downloads
  std::size_t next_ = 0;
};

}  // namespace Strata
