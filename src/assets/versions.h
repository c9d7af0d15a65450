#pragma once

// The version registry and the one place that knows where files live: in the
// package, in the download folder, in the temporary folder or on the content
// server. On top of it sit the update operations (initialise from the
// package manifests, fetch the server manifests, size what is missing, clear
// files no manifest needs, unpack a binary pack) and the factories the asset
// loader creates its items with. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/asset_types.h"

namespace engine {
class Device;
class Engine;
}  // namespace engine

namespace Strata {

class Asset;
class AssetInfo;
class BundleInfo;
class ClearVersions;
class DownloadVersions;
class GetDownloadSize;
class InitializeVersions;
class Manifest;
class ManifestFile;
class Scene;
class UnpackBinary;
class UpdateVersions;
struct DownloadInfo;

// What the registry knows about the bundles an asset needs.
struct AssetDependencies {
  std::shared_ptr<Manifest> manifest;  // the manifest that lists the asset; keeps the records alive
  const BundleInfo* bundle = nullptr;  // its own bundle; null when the record is missing
  // The bundles it depends on, in manifest order; null where an id names no record.
  std::vector<const BundleInfo*> dependencies;
};

// The registry's folders, server and mode as one value. Empty folders take
// their defaults from the device on first use, so the default value is the
// application's own; a test or a tool names only what it sets
// (`VersionsSettings{.downloadURL = url}`).
struct VersionsSettings {
  std::string playerDataPath{};
  std::string downloadURL{};
  std::string downloadDataPath{};
  std::string temporaryPath{};
  std::string localProtocol{};
  std::string platformName{};
  bool offlineMode = false;

  bool operator==(const VersionsSettings&) const = default;
};

class Versions {
 public:
  static inline const std::string APIVersion = "6.1.8";

  // ---- folders and URLs; empty ones take their defaults on first use ----
  static inline std::string PlayerDataPath;    // package folder: streaming assets + "/Bundles"
  static inline std::string DownloadURL;       // content server base URL, ending with "/"
  static inline std::string DownloadDataPath;  // download folder: persistent data + "/Bundles"
  static inline std::string TemporaryPath;     // temporary cache path
  static inline std::string LocalProtocol;     // prefix of package URLs; empty here
  static inline std::string PlatformName;      // the server's platform folder, "Android"
  // Optional override of server URLs; an empty result falls back to the default.
  static inline std::function<std::string(const std::string&)> getDownloadURL;
  // Every bundle counts as built in and nothing is updated.
  static inline bool OfflineMode = false;
  // Names of the bundles built into the package (from the settings asset).
  static inline std::unordered_set<std::string> PlayerAssets;
  // Public keys a downloaded version file and manifest must be signed with
  // (from the settings asset); see content_signature.h.
  static inline std::vector<std::string> ContentKeys;
  // Development mode: downloaded manifests are taken without a signature.
  // Set from the launch argument "dev" each time the registry is initialised.
  static inline bool AcceptUnsignedContent = false;
  // Launch argument that turns on AcceptUnsignedContent.
  static constexpr const char* kDevelopmentModeArgument = "dev";
  // Where each bundle was found: a package or download-folder path, or a
  // location set explicitly.
  static inline std::unordered_map<std::string, std::string> BundleWithPathOrUrLs;
  // Downloaded bundles whose file was checked against its manifest's CRC
  // since start. A download-folder copy is found by its size alone, so its
  // first load in a run checks it, and a damaged one is fetched again.
  static inline std::unordered_set<std::string> CheckedDownloads;
  // Whether the first load of this bundle must check its download-folder copy.
  static bool NeedsDownloadCheck(const BundleInfo& bundle, const std::string& location);

  // The settings above, as one value.
  static VersionsSettings Settings() {
    return {PlayerDataPath, DownloadURL, DownloadDataPath, TemporaryPath, LocalProtocol, PlatformName, OfflineMode};
  }
  // Replaces every one of them: `SetSettings({})` puts the defaults back.
  static void SetSettings(const VersionsSettings& settings) {
    PlayerDataPath = settings.playerDataPath;
    DownloadURL = settings.downloadURL;
    DownloadDataPath = settings.downloadDataPath;
    TemporaryPath = settings.temporaryPath;
    LocalProtocol = settings.localProtocol;
    PlatformName = settings.platformName;
    OfflineMode = settings.offlineMode;
  }

  // Fills the folders that are still empty from the device's paths. Safe to
  // call any number of times.
  static void SetDefaultPaths(const engine::Device& device);
  static void SetDefaultPaths();  // from the current engine's device, if any

  static std::string GetPlayerDataPath(const std::string& file);
  static std::string GetPlayerDataURL(const std::string& file);
  static std::string GetDownloadDataPath(const std::string& file);
  // The download folder joined with the file by the platform's path rules.
  static std::string GetDownloadDataSystemPath(const std::string& file);
  // The base URL gets its missing "/" and the file name is percent-encoded.
  static std::string GetDownloadURL(const std::string& file);
  // Temporary cache path + "/" + file; the file's folder is created.
  static std::string GetTemporaryPath(const std::string& file);

  // ---- bundle locations ----
  // The package path of a built-in bundle (or every bundle offline), the
  // download-folder path of a downloaded one, else its server URL (its
  // download-folder path while no server is named). Local paths are
  // remembered; a server URL is worked out anew each time, so a content
  // server named later (by the account server) is the one used.
  static std::string GetBundlePathOrURL(const BundleInfo& bundle);
  static void SetBundlePathOrURl(const std::string& name, const std::string& pathOrURL);
  // Whether a location is fetched from the content server rather than read
  // from a file on the device.
  static bool IsRemote(const std::string& pathOrURL);
  // Stops the downloads into the download folder, then deletes and recreates
  // it and forgets the remembered locations.
  static void ClearDownloadData();
  // Built into the package (or offline).
  static bool IsBuiltin(const std::string& bundleName);
  // Built in, and the package's copy is the one the record describes (as
  // the package's own manifest lists it): a built-in bundle the content
  // server has changed since is fetched like any other.
  static bool IsBuiltin(const BundleInfo& bundle);
  // Built in, or a file of the bundle's name and size is in the download folder.
  static bool IsDownloaded(const BundleInfo& bundle);
  // Whether the download folder's version file of `manifestName` is newer
  // than the registered manifest, or no registered manifest matches it.
  static bool IsChanged(const std::string& manifestName);

  // ---- manifest registry ----
  static inline std::vector<std::shared_ptr<Manifest>> Manifests;  // a manifest's id is its index
  static inline std::unordered_map<std::string, std::shared_ptr<Manifest>> NameWithManifests;
  static std::shared_ptr<Manifest> GetManifest(const std::string& name);
  // Registers a manifest, replacing one of the same name in place (keeping its id).
  static void Override(const std::shared_ptr<Manifest>& manifest);
  // The versions of every registered manifest joined by ".".
  static std::string ManifestsVersion();

  // ---- asset queries ----
  // Replaces an alias by the full path it stands for.
  static void GetActualPath(std::string& path);
  // Resolves the alias in `path`, then the first record of any registered
  // manifest; null when none lists it.
  static const AssetInfo* GetAsset(std::string& path);
  // The bundle of the asset and its dependencies, from the last registered
  // manifest that lists it; false when none does.
  static bool GetDependencies(const std::string& assetPath, AssetDependencies& found);
  // The first bundle of that name, in registry order.
  static const BundleInfo* GetBundle(const std::string& name);
  static std::vector<std::string> GetAllAssetPaths();

  // ---- asset aliases ----
  static inline std::unordered_map<std::string, std::string> NameWithPaths;
  static inline std::function<std::string(const std::string&)> customLoadPath;
  // Maps the alias `customLoadPath` gives for a path; the first mapping stays.
  static void OnReadAsset(const std::string& path);

  // ---- factories ----
  static inline std::function<std::shared_ptr<Asset>(const std::string&, engine::AssetType)> FuncCreateAsset;
  static inline std::function<std::shared_ptr<Scene>(const std::string&, bool)> FuncCreateScene;
  static inline std::function<std::shared_ptr<ManifestFile>(const std::string&, bool)> FuncCreateManifest;
  // An empty path or name throws std::invalid_argument naming it.
  static std::shared_ptr<Asset> CreateAsset(const std::string& path, engine::AssetType type);
  static std::shared_ptr<Scene> CreateScene(const std::string& path, bool additive);
  static std::shared_ptr<ManifestFile> CreateManifest(const std::string& name, bool builtin);

  // ---- operations, each created, started and returned ----
  // Reads the settings asset of the engine's package and its launch
  // arguments, fills the defaults still empty and registers the package
  // manifests it names. Without an engine there are no settings to read.
  static std::shared_ptr<InitializeVersions> InitializeAsync(engine::Engine* engine);
  static std::shared_ptr<InitializeVersions> InitializeAsync();  // of the current engine
  // The most recent initialisation, or null when none was started.
  static std::shared_ptr<InitializeVersions> Initialization();
  static std::shared_ptr<UpdateVersions> UpdateAsync(std::vector<std::string> manifests);
  // Over the manifests an update fetched, or over the registered ones.
  static std::shared_ptr<GetDownloadSize> GetDownloadSizeAsync(const std::shared_ptr<UpdateVersions>& update,
                                                               std::vector<std::string> groups = {});
  static std::shared_ptr<GetDownloadSize> GetDownloadSizeAsync(std::vector<std::string> groups = {});
  static std::shared_ptr<DownloadVersions> DownloadAsync(std::vector<DownloadInfo> infos);
  static std::shared_ptr<ClearVersions> ClearAsync();
  static std::shared_ptr<UnpackBinary> UnpackAsync(const std::string& packPath);

  // Forgets every registered manifest, alias, location and setting (tests, restarts).
  static void Reset();
};

}  // namespace Strata
