/*
 * Runs manifest loading, download sizing and clean-up as operations spread over frames: Start
 * gathers the work, Update carries it on until Finish. Both manifest operations wait for all their
 * loaders and then join the errors of the failed ones; InitializeVersions registers and releases
 * its loaders itself, while UpdateVersions keeps them for its caller. Sizing and clean-up step
 * through a list with an index kept between frames and yield once the Updater's budget is spent.
 */
#include "assets/version_operations.h"

#include <filesystem>
#include <system_error>
#include <unordered_set>

#include <fmt/format.h>

#include "assets/content_signature.h"
#include "assets/manifest_file.h"
#include "assets/updater.h"
#include "assets/utility.h"
#include "assets/versions.h"
#include "logging/logger.h"

namespace Strata {

namespace fs = std::filesystem;

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

// A failed loader gives up its reference and is unloaded by the sweep.
bool Failed(const ManifestFile& loader) {
  return loader.status == LoadableStatus::FailedToLoad || loader.status == LoadableStatus::Unloaded;
}

// True for an empty list, so an operation without loaders ends at its first Update.
bool AllDone(const std::vector<std::shared_ptr<ManifestFile>>& loaders) {
  for (const auto& loader : loaders) {
    if (!loader->isDone()) return false;
  }
  return true;
}

std::string FileNameOf(const std::string& pathOrURL) { return fs::path(pathOrURL).filename().string(); }

bool IsRegularFile(const fs::path& path) {
  std::error_code ec;
  // Not following links: a link is never taken for the file it points to.
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

}  // namespace

// ---- InitializeVersions -----------------------------------------------------------

void InitializeVersions::Start() {
  for (const std::string& name : manifests) {
    // An unnamed entry is reported when the operation ends but does not keep the other manifests
    // from loading.
    if (name.empty()) {
      errors.push_back("Failed to load an unnamed manifest");
      continue;
    }
    if (auto loader = ManifestFile::LoadAsync(name, true)) assets.push_back(loader);
  }
  Operation::Start();
}

void InitializeVersions::Update() {
  if (!AllDone(assets)) return;
  for (const auto& loader : assets) {
    if (Failed(*loader)) {
      errors.push_back("Failed to load " + loader->pathOrURL + " with " + loader->error);
      continue;
    }
    // Registered first and released after, so the manifest is taken over while this operation
    // still holds its reference.
    loader->Override();
    loader->Release();
  }
  assets.clear();
  Finish(Joined(errors));
}

// ---- UpdateVersions ------------------------------------------------------------------

void UpdateVersions::Start() {
  Operation::Start();
  // Offline no loader is created, so `version` stays empty and `changed` stays false.
  if (Versions::OfflineMode) {
    Finish();
    return;
  }
  for (const std::string& name : manifests) {
    if (name.empty()) continue;
    if (auto loader = ManifestFile::LoadAsync(name, false)) assets.push_back(loader);
  }
}

void UpdateVersions::Update() {
  if (!AllDone(assets)) return;
  std::vector<std::string> errors;
  for (const auto& loader : assets) {
    if (Failed(*loader)) errors.push_back("Failed to load " + FileNameOf(loader->pathOrURL) + " with " + loader->error);
  }
  Finish(Joined(errors));
}

// Loaders with versions 3 and 7 give "3.7". Failed loaders take part too, so the number of fields
// matches the number of loaders.
std::string UpdateVersions::version() const {
  std::string joined;
  for (const auto& loader : assets) {
    if (!joined.empty()) joined += '.';
    joined += std::to_string(loader->version());
  }
  return joined;
}

bool UpdateVersions::changed() const {
  for (const auto& loader : assets) {
    if (!Failed(*loader) && loader->changed()) return true;
  }
  return false;
}

// Only manifests that arrived whole are taken over: a failed loader's
// manifest is empty, and registering it would make every bundle unneeded.
void UpdateVersions::Override() {
  if (Versions::OfflineMode) return;
  for (const auto& loader : assets) {
    if (!Failed(*loader)) loader->Override();
  }
}

void UpdateVersions::SaveVersion() {
  if (Versions::OfflineMode) return;
  for (const auto& loader : assets) {
    if (!Failed(*loader)) loader->SaveVersion();
  }
}

void UpdateVersions::Dispose() {
  for (const auto& loader : assets) {
    // A failed loader has already let go of its reference.
    if (!Failed(*loader)) loader->Release();
  }
  // With the list empty a second call does nothing, and neither do Override and SaveVersion, which
  // therefore have to come before Dispose.
  assets.clear();
}

// ---- GetDownloadSize -------------------------------------------------------------------

std::vector<BundleInfo> GetDownloadSize::Candidates(const std::vector<std::shared_ptr<Manifest>>& manifests,
                                                    const std::vector<std::string>& groups) {
  std::vector<BundleInfo> candidates;
  std::unordered_set<std::string> seen;
  for (const auto& manifest : manifests) {
    if (!manifest) continue;
    for (const BundleInfo* bundle : manifest->GetBundlesWithGroups(groups)) {
      // The order of the two tests matters: a built-in record is not entered in `seen`, so a
      // differing record of the same name in a later manifest can still become a candidate. Among
      // the remaining records the first manifest's wins.
      if (Versions::IsBuiltin(*bundle) || !seen.insert(bundle->name).second) continue;
      candidates.push_back(*bundle);
    }
  }
  return candidates;
}

void GetDownloadSize::Start() {
  Operation::Start();
  index = 0;
  totalSize = 0;
  if (Versions::OfflineMode || bundles.empty()) Finish();
}

void GetDownloadSize::Update() {
  // At least one bundle a frame, so an operation that ignores the budget
  // still moves when the budget is already spent.
  do {
    if (index >= bundles.size()) {
      Finish();
      return;
    }
    // On false, Measure has already finished the operation with an error, so nothing more may be
    // done here.
    if (!Measure(bundles[index])) return;
    ++index;
    // After the third of four bundles this is 0.75. An empty list returns above, so the divisor is
    // not zero.
    progress = static_cast<float>(static_cast<double>(index) / static_cast<double>(bundles.size()));
  } while (!Updater::busy());
}

// Candidates are unique by name, so each save path comes up once.
bool GetDownloadSize::Measure(const BundleInfo& bundle) {
  // One unfit name ends the whole operation; the entries measured before it stay in `result` and
  // `totalSize`.
  if (!Utility::IsSafeRelativeName(bundle.name)) {
    Finish(fmt::format("bundle name \"{0}\" would leave the download folder", bundle.name));
    return false;
  }
  if (Versions::IsDownloaded(bundle)) return true;
  DownloadInfo info;
  info.crc = bundle.crc;
  info.url = Versions::GetDownloadURL(bundle.name);
  info.size = bundle.size;
  info.savePath = Versions::GetDownloadDataPath(bundle.name);
  // Bundles of 100 bytes (already present), 200 and 50 give a total of 250 and two results. The
  // full size is added even when part of the file has arrived.
  totalSize += bundle.size;
  result.push_back(std::move(info));
  return true;
}

// ---- ClearVersions ----------------------------------------------------------------------

void ClearVersions::Start() {
  Operation::Start();
  Versions::SetDefaultPaths();
  if (Versions::Manifests.empty()) {
    // Without a manifest nothing is known to be unneeded; deleting would
    // throw away every download.
    Logger::W("ClearVersions: no manifest is registered; nothing is deleted");
    Finish();
    return;
  }
  std::error_code ec;
  // Looks at one level only, so files in subfolders are left alone. If the folder cannot be
  // opened, `ec` ends the loop and the empty list finishes the operation below.
  for (fs::directory_iterator it(Versions::DownloadDataPath, ec), end; !ec && it != end; it.increment(ec)) {
    // Both lists are built with GetDownloadDataPath because IsUsed compares text: a needed file
    // spelled differently in the two would be deleted.
    if (IsRegularFile(it->path())) allFiles.push_back(Versions::GetDownloadDataPath(it->path().filename().string()));
  }
  size = static_cast<int>(allFiles.size());
  for (const auto& manifest : Versions::Manifests) {
    usedFiles.push_back(Versions::GetDownloadDataPath(manifest->name));
    usedFiles.push_back(Versions::GetDownloadDataPath(Manifest::GetVersionFile(manifest->name)));
    usedFiles.push_back(Versions::GetDownloadDataPath(SignatureFileName(manifest->name)));
    for (const BundleInfo& bundle : manifest->bundles) {
      if (!bundle.name.empty()) usedFiles.push_back(Versions::GetDownloadDataPath(bundle.name));
    }
  }
  for (const std::string& file : usedFiles) {
    used_.insert(file);
    // A transfer of a needed file, running or to be resumed.
    used_.insert(Download::PartialPath(file));
  }
  if (allFiles.empty()) Finish();
}

bool ClearVersions::IsUsed(const std::string& file) const { return used_.count(file) != 0; }

void ClearVersions::Update() {
  do {
    if (next_ >= allFiles.size()) {
      Finish();
      return;
    }
    // Taken before the file is handled, so four files report 0, 0.25, 0.5 and 0.75.
    progress = static_cast<float>(next_) / static_cast<float>(size);
    const std::string& file = allFiles[next_++];
    // The type is tested again because frames may have passed since the listing, and the file may
    // be gone or replaced by now.
    if (!IsUsed(file) && IsRegularFile(file)) {
      std::error_code ec;
      fs::remove(file, ec);
      // A file that cannot be deleted is logged and passed over; the operation still ends without
      // an error.
      if (ec) Logger::E("Unable to delete {0}: {1}", file, ec.message());
    }
  } while (!Updater::busy());
}

}  // namespace Strata
