/*
 * Keeps the registry of manifests and answers from it, the settings and the files on disk where a
 * bundle lives, whether it still has to be fetched and which bundles an asset needs.
 * InitializeAsync prepares settings, folders and factories, then starts the operation that
 * registers the package's manifests; the other starters fetch, size, download, unpack and clear.
 * Override is where a manifest enters the registry, and it also forgets remembered locations and
 * checks that no longer hold. The state is static and used here without a lock, so calls belong on
 * one thread.
 */
#include "assets/versions.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "assets/asset.h"
#include "assets/download.h"
#include "assets/download_versions.h"
#include "assets/manifest.h"
#include "assets/manifest_file.h"
#include "assets/manifest_version_file.h"
#include "assets/player_settings.h"
#include "assets/scene.h"
#include "assets/unpack_binary.h"
#include "assets/utility.h"
#include "assets/version_operations.h"
#include "engine/engine.h"
#include "engine/web_request.h"
#include "logging/logger.h"

namespace Strata {

namespace fs = std::filesystem;

namespace {

// Built on first use and shared by InitializeAsync, Initialization and Reset; null until the first
// initialization.
std::shared_ptr<InitializeVersions>& LatestInitialization() {
  static std::shared_ptr<InitializeVersions> latest;
  return latest;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // The casts are required: `tolower` is undefined for negative values, which a plain char above
    // 0x7F can have.
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// Package URLs need a scheme where the streaming-assets path is a plain path.
std::string LocalProtocolFor(std::string_view platform) {
  if (platform == "iOS" || platform == "OSX" || platform == "macOS") return "file://";
  // A Windows path starts with a drive letter and not with "/", so the third slash has to come
  // from here.
  if (platform == "Windows") return "file:///";
  return {};
}

}  // namespace

// ---- folders and URLs --------------------------------------------------------

void Versions::SetDefaultPaths() {
  if (engine::Engine* engine = engine::Engine::Current()) SetDefaultPaths(engine->GetDevice());
}

// Fills only what is still empty, so folders set beforehand are kept and the first values found
// stay in force. The path getters call it each time and therefore work before InitializeAsync too,
// as long as there is a current engine; without one the fields stay as they are.
void Versions::SetDefaultPaths(const engine::Device& device) {
  if (PlayerDataPath.empty()) PlayerDataPath = device.StreamingAssetsPath() + "/Bundles";
  if (DownloadDataPath.empty()) DownloadDataPath = device.PersistentDataPath() + "/Bundles";
  if (TemporaryPath.empty()) TemporaryPath = device.TemporaryCachePath();
  if (PlatformName.empty()) PlatformName = Utility::GetPlatformName(device.Platform());
}

std::string Versions::GetPlayerDataPath(const std::string& file) {
  SetDefaultPaths();
  return PlayerDataPath + "/" + file;
}

std::string Versions::GetPlayerDataURL(const std::string& file) {
  SetDefaultPaths();
  return LocalProtocol + PlayerDataPath + "/" + file;
}

std::string Versions::GetDownloadDataPath(const std::string& file) {
  SetDefaultPaths();
  return DownloadDataPath + "/" + file;
}

std::string Versions::GetDownloadDataSystemPath(const std::string& file) {
  SetDefaultPaths();
  return (fs::path(DownloadDataPath) / fs::path(file)).make_preferred().string();
}

std::string Versions::GetDownloadURL(const std::string& file) {
  if (getDownloadURL) {
    std::string url = getDownloadURL(file);
    // An empty answer from the hook means it has no URL for this file, and the default is built
    // instead.
    if (!url.empty()) return url;
  }
  SetDefaultPaths();
  std::string base = DownloadURL;
  // The base comes from a server reply; without its "/" every URL would be wrong.
  if (!base.empty() && base.back() != '/') base += '/';
  // Base "cdn", platform "iOS" and file "a" give "cdn/iOS/a". Only the file part is
  // percent-encoded; base and platform go in as they are.
  return base + PlatformName + "/" + engine::PercentEncodePath(file);
}

std::string Versions::GetTemporaryPath(const std::string& file) {
  SetDefaultPaths();
  const fs::path path = fs::path(TemporaryPath) / file;
  std::error_code ec;
  // Creates the folder the file will lie in, including any subfolder named in `file`, but not the
  // file itself. An error is left for the later write to meet.
  fs::create_directories(path.parent_path(), ec);
  return TemporaryPath + "/" + file;
}

// ---- bundle locations -----------------------------------------------------------

std::string Versions::GetBundlePathOrURL(const BundleInfo& bundle) {
  // A remembered location is returned without a look at the disk, so code that moves or replaces a
  // bundle has to update the entry, as SetBundlePathOrURl, Override and ClearDownloadData do.
  if (const auto cached = BundleWithPathOrUrLs.find(bundle.name); cached != BundleWithPathOrUrLs.end()) {
    return cached->second;
  }
  std::string location;
  // Has to be asked before IsDownloaded, which is also true for built-in bundles; the other way
  // round they would be looked for in the download folder.
  if (IsBuiltin(bundle)) {
    location = GetPlayerDataPath(bundle.name);
  } else if (IsDownloaded(bundle)) {
    location = GetDownloadDataPath(bundle.name);
  } else if (DownloadURL.empty() && !getDownloadURL) {
    // No content server is named: where it would be downloaded to, rather
    // than a server-less "URL" that reads as a path relative to anywhere.
    return GetDownloadDataPath(bundle.name);
  } else {
    // Not remembered: the content server may still be named (or renamed)
    // by the account server's reply before the bundle is fetched.
    return GetDownloadURL(bundle.name);
  }
  BundleWithPathOrUrLs[bundle.name] = location;
  return location;
}

// Replaces any remembered location and does not check that the new one exists.
void Versions::SetBundlePathOrURl(const std::string& name, const std::string& pathOrURL) {
  BundleWithPathOrUrLs[name] = pathOrURL;
}

bool Versions::IsRemote(const std::string& pathOrURL) {
  // The content server's base may use a scheme not listed below, so it gets its own test. It is
  // compared exactly, the schemes without regard to case.
  if (!DownloadURL.empty() && pathOrURL.starts_with(DownloadURL)) return true;
  for (const std::string_view scheme : {"http://", "https://", "ftp://", "ftps://"}) {
    if (StartsWithIgnoringCase(pathOrURL, scheme)) return true;
  }
  return false;
}

void Versions::ClearDownloadData() {
  SetDefaultPaths();
  // A transfer still writing into the folder would bring its file back.
  const fs::path folder = DownloadDataPath;
  // The closing slash keeps a sibling folder such as "Bundles2" from matching the prefix
  // "Bundles".
  const std::string inside = DownloadDataPath + "/";
  for (const auto* list : {&Download::Prepared(), &Download::Progressing()}) {
    for (const std::shared_ptr<Download>& download : *list) {
      if (download->info().savePath.starts_with(inside)) download->Cancel();
    }
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec) Logger::E("Unable to delete {0}: {1}", folder.string(), ec.message());
  fs::create_directories(folder, ec);
  // Both sets describe files that were just deleted. Kept, they would send a load to a missing
  // path or let a fresh download pass without its check.
  BundleWithPathOrUrLs.clear();
  CheckedDownloads.clear();
}

// True for a copy in the download folder whose CRC is known and that CheckedDownloads does not
// list yet. A `crc` of 0 leaves nothing to compare with. `location` has to equal
// GetDownloadDataPath's text exactly, so a path spelled otherwise is not checked.
bool Versions::NeedsDownloadCheck(const BundleInfo& bundle, const std::string& location) {
  return bundle.crc != 0 && !IsBuiltin(bundle) && !CheckedDownloads.contains(bundle.name) &&
         location == GetDownloadDataPath(bundle.name);
}

// Goes by the name alone, and offline accepts every name; the BundleInfo overload also asks
// whether the package holds this very version.
bool Versions::IsBuiltin(const std::string& bundleName) { return OfflineMode || PlayerAssets.count(bundleName) != 0; }

namespace {

struct PackageRecord {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};
using PackageRecords = std::unordered_map<std::string, PackageRecord>;

// The package's manifest files never change while the application runs:
// each is read once, by path (a test or tool may point the package folder
// elsewhere).
std::unordered_map<std::string, PackageRecords>& PackageManifests() {
  static std::unordered_map<std::string, PackageRecords> manifests;
  return manifests;
}

// The reference stays valid while the map grows, since `unordered_map` does not move its elements,
// but not beyond Reset. A manifest that has an unfit name or fails to load is remembered as an
// empty record set, so it is not tried again on each query.
const PackageRecords& PackageRecordsOf(const std::string& manifestName) {
  auto& manifests = PackageManifests();
  const std::string path = Versions::GetPlayerDataPath(manifestName);
  if (auto it = manifests.find(path); it != manifests.end()) return it->second;
  PackageRecords records;
  Manifest packaged;
  if (Utility::IsSafeRelativeName(manifestName) && packaged.Load(path).empty()) {
    for (const BundleInfo& bundle : packaged.bundles) records[bundle.name] = {bundle.size, bundle.crc};
  }
  return manifests.emplace(path, std::move(records)).first->second;
}

}  // namespace

// Example: the settings list a bundle and the package's manifest gives it 100 bytes. A registered
// record with 120 bytes is then not built in and has to be downloaded, while one with the same
// size and CRC is. The first registered manifest whose packaged copy lists the name decides; later
// ones are not asked.
bool Versions::IsBuiltin(const BundleInfo& bundle) {
  if (OfflineMode) return true;
  if (!IsBuiltin(bundle.name)) return false;
  // The package's copy is the one its own manifest describes; a registered
  // record that differs is a newer version from the content server. Without
  // such a record the settings' word stands.
  if (bundle.crc == 0) return true;
  for (const auto& manifest : Manifests) {
    const PackageRecords& records = PackageRecordsOf(manifest->name);
    if (const auto it = records.find(bundle.name); it != records.end()) {
      return it->second.size == bundle.size && it->second.crc == bundle.crc;
    }
  }
  return true;
}

// Compares the length only: a bundle of 100 bytes with a 60-byte file on disk is not downloaded
// yet. Whether the content still has to be verified is for NeedsDownloadCheck to say.
bool Versions::IsDownloaded(const BundleInfo& bundle) {
  if (IsBuiltin(bundle)) return true;
  if (!Utility::IsSafeRelativeName(bundle.name)) return false;
  const std::optional<std::uint64_t> length = Utility::FileLength(GetDownloadDataPath(bundle.name));
  return length && *length == bundle.size;
}

// A registered manifest matches when its name is contained in `manifestName`, and the first match
// decides. Registered version 4 against 5 on disk is changed, 5 against 5 is not; without a match
// the answer is true.
bool Versions::IsChanged(const std::string& manifestName) {
  const ManifestVersionFile downloaded =
      ManifestVersionFile::Load(GetDownloadDataPath(Manifest::GetVersionFile(manifestName)));
  for (const auto& manifest : Manifests) {
    if (manifestName.find(manifest->name) != std::string::npos) return manifest->version < downloaded.version;
  }
  return true;
}

// ---- manifest registry -------------------------------------------------------------

std::shared_ptr<Manifest> Versions::GetManifest(const std::string& name) {
  const auto found = NameWithManifests.find(name);
  return found == NameWithManifests.end() ? nullptr : found->second;
}

void Versions::Override(const std::shared_ptr<Manifest>& manifest) {
  if (!manifest) return;
  if (auto old = GetManifest(manifest->name)) {
    // A bundle the new manifest describes differently is looked for anew
    // and checked again on its next load.
    for (const BundleInfo& bundle : manifest->bundles) {
      const BundleInfo* before = old->GetBundle(bundle.name);
      // Same size and CRC mean the file at hand is still the right one, so its location and its
      // passed check are kept. A bundle the old manifest did not know goes on to be forgotten like
      // a changed one.
      if (before != nullptr && before->size == bundle.size && before->crc == bundle.crc) continue;
      BundleWithPathOrUrLs.erase(bundle.name);
      CheckedDownloads.erase(bundle.name);
    }
    // A manifest's `id` is its index in `Manifests`. The replacement takes over the old slot, so
    // the search order and the field order of ManifestsVersion stay the same.
    manifest->id = old->id;
    Manifests[static_cast<std::size_t>(old->id)] = manifest;
  } else {
    manifest->id = static_cast<int>(Manifests.size());
    Manifests.push_back(manifest);
  }
  NameWithManifests[manifest->name] = manifest;
}

// Fields follow the order of registration: versions 3 and 7 give "3.7", and an empty registry
// gives an empty text.
std::string Versions::ManifestsVersion() {
  std::string joined;
  for (const auto& manifest : Manifests) {
    if (!joined.empty()) joined += '.';
    joined += std::to_string(manifest->version);
  }
  return joined;
}

// ---- asset queries -------------------------------------------------------------------

void Versions::GetActualPath(std::string& path) {
  // Resolves one step only; the path found is not looked up as an alias again.
  if (const auto alias = NameWithPaths.find(path); alias != NameWithPaths.end()) path = alias->second;
}

// Rewrites the caller's `path` from alias to real path, even when no manifest then has the asset.
// Of several manifests with the asset, the first registered answers.
const AssetInfo* Versions::GetAsset(std::string& path) {
  GetActualPath(path);
  for (const auto& manifest : Manifests) {
    if (const AssetInfo* asset = manifest->GetAsset(path)) return asset;
  }
  return nullptr;
}

// Searches from the last registered manifest backwards, so when two hold the asset the later one
// supplies both the bundle and its dependencies; ids are looked up in that same manifest because
// they count only there. True means the asset was found: `found.bundle` can still be null, with an
// empty dependency list.
bool Versions::GetDependencies(const std::string& assetPath, AssetDependencies& found) {
  for (auto manifest = Manifests.rbegin(); manifest != Manifests.rend(); ++manifest) {
    const AssetInfo* asset = (*manifest)->GetAsset(assetPath);
    if (!asset) continue;
    found.manifest = *manifest;
    found.bundle = (*manifest)->GetBundle(asset->bundle);
    found.dependencies.clear();
    if (found.bundle) {
      // Kept one for one, so a missing record shows as a hole, not a shorter list.
      for (const int id : found.bundle->deps) found.dependencies.push_back((*manifest)->GetBundle(id));
    }
    return true;
  }
  return false;
}

const BundleInfo* Versions::GetBundle(const std::string& name) {
  for (const auto& manifest : Manifests) {
    if (const BundleInfo* bundle = manifest->GetBundle(name)) return bundle;
  }
  return nullptr;
}

// Keeps the order in which paths are first met; a path listed by several manifests appears once.
std::vector<std::string> Versions::GetAllAssetPaths() {
  std::vector<std::string> paths;
  std::unordered_set<std::string> seen;
  for (const auto& manifest : Manifests) {
    for (const std::string& path : manifest->allAssetPaths) {
      if (seen.insert(path).second) paths.push_back(path);
    }
  }
  return paths;
}

// ---- aliases -------------------------------------------------------------------------

void Versions::OnReadAsset(const std::string& path) {
  if (!customLoadPath) return;
  const std::string alias = customLoadPath(path);
  if (alias.empty()) return;
  // The first asset to claim an alias keeps it and a different one is only logged. The same pair
  // again passes silently, so a manifest can be read twice.
  const auto [entry, added] = NameWithPaths.try_emplace(alias, path);
  if (!added && entry->second != path) Logger::W("{0} already exist {1}", alias, entry->second);
}

// ---- factories -------------------------------------------------------------------------

std::shared_ptr<Asset> Versions::CreateAsset(const std::string& path, engine::AssetType type) {
  if (path.empty()) throw std::invalid_argument("path");
  // Set on first use, so the factory works without a prior InitializeAsync, and one installed by
  // the application is not replaced.
  if (!FuncCreateAsset) FuncCreateAsset = BundledAsset::Create;
  return FuncCreateAsset(path, type);
}

std::shared_ptr<Scene> Versions::CreateScene(const std::string& path, bool additive) {
  if (path.empty()) throw std::invalid_argument("path");
  if (!FuncCreateScene) FuncCreateScene = BundledScene::Create;
  return FuncCreateScene(path, additive);
}

std::shared_ptr<ManifestFile> Versions::CreateManifest(const std::string& name, bool builtin) {
  if (name.empty()) throw std::invalid_argument("name");
  if (!FuncCreateManifest) FuncCreateManifest = ManifestFile::Create;
  return FuncCreateManifest(name, builtin);
}

// ---- operations ------------------------------------------------------------------------

std::shared_ptr<InitializeVersions> Versions::InitializeAsync() { return InitializeAsync(engine::Engine::Current()); }

// With a null engine the settings are the defaults, folders and protocol are left alone and
// unsigned content is not accepted. The order counts: settings, factories and folders have to be
// in place before the operation starts, because its loaders work with them.
std::shared_ptr<InitializeVersions> Versions::InitializeAsync(engine::Engine* engine) {
  const PlayerSettings settings = engine ? PlayerSettings::Load(*engine) : PlayerSettings{};
  // Assigned rather than merged, so names from an earlier initialization do not linger as built
  // in.
  PlayerAssets = std::unordered_set<std::string>(settings.assets.begin(), settings.assets.end());
  ContentKeys = settings.contentKeys;
  // Decided by each launch: a development run never leaves a later one trusting.
  AcceptUnsignedContent = engine && engine->LaunchArgument(kDevelopmentModeArgument).has_value();
  if (AcceptUnsignedContent) {
    Logger::W("Development mode: downloaded manifests are accepted without a valid signature");
  }
  if (!FuncCreateAsset) FuncCreateAsset = BundledAsset::Create;
  if (!FuncCreateScene) FuncCreateScene = BundledScene::Create;
  if (!FuncCreateManifest) FuncCreateManifest = ManifestFile::Create;
  if (engine) {
    SetDefaultPaths(engine->GetDevice());
    if (LocalProtocol.empty()) LocalProtocol = LocalProtocolFor(engine->GetDevice().Platform());
  }
  std::error_code ec;
  if (!DownloadDataPath.empty()) fs::create_directories(DownloadDataPath, ec);
  auto operation = std::make_shared<InitializeVersions>(settings.manifests);
  // Stored before Start, so whatever Start sets off already finds this operation through
  // Initialization. It takes the place of an earlier one.
  LatestInitialization() = operation;
  operation->Start();
  return operation;
}

std::shared_ptr<InitializeVersions> Versions::Initialization() { return LatestInitialization(); }

// The returned operation holds its loaders until Dispose is called on it, so the caller has to do
// that once the manifests are registered and saved.
std::shared_ptr<UpdateVersions> Versions::UpdateAsync(std::vector<std::string> manifests) {
  auto operation = std::make_shared<UpdateVersions>(std::move(manifests));
  operation->Start();
  return operation;
}

std::shared_ptr<GetDownloadSize> Versions::GetDownloadSizeAsync(const std::shared_ptr<UpdateVersions>& update,
                                                                std::vector<std::string> groups) {
  std::vector<std::shared_ptr<Manifest>> manifests;
  if (update) {
    for (const auto& loader : update->assets) {
      // Failed or unfinished loaders are left out, so their bundles are missing from the total.
      // After Dispose the update has no loaders left, so ask for the size before that; a null
      // `update` likewise gives an operation that finishes at once with no result.
      if (loader && loader->target && loader->status == LoadableStatus::SuccessToLoad)
        manifests.push_back(loader->target);
    }
  }
  auto operation = std::make_shared<GetDownloadSize>(GetDownloadSize::Candidates(manifests, groups));
  operation->Start();
  return operation;
}

// Sizes what the registered manifests list, so it has to follow their registration; with an empty
// registry the operation finishes at once with nothing to download.
std::shared_ptr<GetDownloadSize> Versions::GetDownloadSizeAsync(std::vector<std::string> groups) {
  auto operation = std::make_shared<GetDownloadSize>(GetDownloadSize::Candidates(Manifests, groups));
  operation->Start();
  return operation;
}

std::shared_ptr<DownloadVersions> Versions::DownloadAsync(std::vector<DownloadInfo> infos) {
  auto operation = std::make_shared<DownloadVersions>(std::move(infos));
  operation->Start();
  return operation;
}

std::shared_ptr<ClearVersions> Versions::ClearAsync() {
  auto operation = std::make_shared<ClearVersions>();
  operation->Start();
  return operation;
}

std::shared_ptr<UnpackBinary> Versions::UnpackAsync(const std::string& packPath) {
  auto operation = std::make_shared<UnpackBinary>(packPath);
  operation->Start();
  return operation;
}

// Clears the registry, caches, hooks and factories; the factories are chosen anew at the next use.
// Operations already started are not stopped, only the reference to the latest initialization is
// dropped.
void Versions::Reset() {
  SetSettings({});
  getDownloadURL = nullptr;
  PlayerAssets.clear();
  ContentKeys.clear();
  AcceptUnsignedContent = false;
  BundleWithPathOrUrLs.clear();
  CheckedDownloads.clear();
  // Without this, a package folder refilled under the same path would still be judged by the
  // records read before.
  PackageManifests().clear();
  Manifests.clear();
  NameWithManifests.clear();
  NameWithPaths.clear();
  customLoadPath = nullptr;
  FuncCreateAsset = nullptr;
  FuncCreateScene = nullptr;
  FuncCreateManifest = nullptr;
  LatestInitialization().reset();
}

}  // namespace Strata
