#pragma once

// The version registry and the one place that knows where files live: in the
// package, in the download folder, in the temporary folder or on the content
// server.
//
// This is the seed the manifests and the downloader need: the folder and URL
// accessors, the manifest registry with its alias hook, and the manifest
// loader factory. The update operations (initialise, update, size, clear),
// the bundle locations and the asset queries are added on top of it.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Strata {

class Manifest;
class ManifestFile;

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

  // Fills the folders that are still empty from the current engine's device
  // paths. Safe to call any number of times.
  static void SetDefaultPaths();

  static std::string GetPlayerDataPath(const std::string& file);
  static std::string GetPlayerDataURL(const std::string& file);
  static std::string GetDownloadDataPath(const std::string& file);
  // The base URL gets its missing "/" and the file name is percent-encoded.
  static std::string GetDownloadURL(const std::string& file);
  // Temporary cache path + "/" + file; the file's folder is created.
  static std::string GetTemporaryPath(const std::string& file);

  // ---- manifest registry ----
  static inline std::vector<std::shared_ptr<Manifest>> Manifests;  // a manifest's id is its index
  static inline std::unordered_map<std::string, std::shared_ptr<Manifest>> NameWithManifests;
  static std::shared_ptr<Manifest> GetManifest(const std::string& name);
  // Registers a manifest, replacing one of the same name in place (keeping its id).
  static void Override(const std::shared_ptr<Manifest>& manifest);

  // ---- asset aliases ----
  static inline std::unordered_map<std::string, std::string> NameWithPaths;
  static inline std::function<std::string(const std::string&)> customLoadPath;
  // Maps the alias `customLoadPath` gives for a path; the first mapping stays.
  static void OnReadAsset(const std::string& path);

  // ---- factories ----
  static inline std::function<std::shared_ptr<ManifestFile>(const std::string&, bool)> FuncCreateManifest;
  static std::shared_ptr<ManifestFile> CreateManifest(const std::string& name, bool builtin);

  // Forgets every registered manifest, alias and setting (tests, restarts).
  static void Reset();
};

}  // namespace Strata
