#pragma once

// Loaders of a manifest: one for the copy built into the package, one for the
// copy on the content server. Each fetches the small version file first and
// the manifest only when the copy already held does not match it.

#include <memory>
#include <string>
#include <vector>

#include "assets/loadable.h"
#include "assets/manifest.h"
#include "assets/manifest_version_file.h"

namespace engine {
class WebRequest;
}

namespace Strata {

class Download;

class ManifestFile : public Loadable {
 public:
  // Loaders whose last reference was released; unloaded once done.
  static std::vector<std::shared_ptr<ManifestFile>>& Unused();
  // Creates (through the registry's factory, name in lower case) and loads.
  static std::shared_ptr<ManifestFile> LoadAsync(const std::string& name, bool builtin);
  // A BuiltinManifestFile when `builtin`, otherwise a DownloadManifestFile.
  static std::shared_ptr<ManifestFile> Create(const std::string& name, bool builtin);
  // Per-frame sweep of `Unused`, within the frame budget.
  static void UpdateUnused();

  std::string name;
  std::shared_ptr<Manifest> target;
  ManifestVersionFile versionFile;
  bool hasVersionFile = false;  // a version file was read

  int version() const { return hasVersionFile ? versionFile.version : 0; }
  // Whether the version file read is newer than the registered manifest.
  bool changed() const;

  // Registers the manifest with the version registry.
  virtual void Override() {}
  // Keeps the fetched files in the download folder.
  virtual void SaveVersion() {}

  std::string_view ClassName() const override { return "ManifestFile"; }

 protected:
  void OnLoad() override;
  void OnUnused() override;
  // Fails the loader when the name would leave its folders.
  bool CheckName();
  void ReadVersionFile(const std::string& path);
  // "Builtin/N" or "Download/N" in the temporary folder.
  std::string TemporaryFile(const std::string& kind, const std::string& file) const;
};

class BuiltinManifestFile final : public ManifestFile {
 public:
  std::shared_ptr<engine::WebRequest> request;

  void Override() override;
  std::string_view ClassName() const override { return "BuiltinManifestFile"; }

 protected:
  void OnLoad() override;
  void OnUpdate() override;
  void OnUnload() override;

 private:
  void CheckVersion();
  void Downloading();
  // Whether the manifest kept in the download folder carries a valid signature.
  bool IsTrustedDownload() const;
  std::string TemporaryVersionFile() const;
  std::string TemporaryManifest() const;
};

// Downloaded manifests are trusted only with a valid signature (fetched
// beside them, see content_signature.h) unless the registry accepts unsigned
// content; a refused one fails its loader, so nothing of it is registered or
// kept.
class DownloadManifestFile final : public ManifestFile {
 public:
  std::shared_ptr<Download> download;
  std::shared_ptr<Download> signatureDownload;  // null when no signature is needed
  std::string versionName;

  void Override() override;
  void SaveVersion() override;
  std::string_view ClassName() const override { return "DownloadManifestFile"; }

 protected:
  void OnLoad() override;
  void OnUpdate() override;
  void OnUnload() override;

 private:
  void CheckVersion();
  void Downloading();
  void ReadManifest();
  // Empty when the fetched version file and manifest may be trusted.
  std::string CheckSignature() const;
  // The name the manifest is registered and saved under: N up to its first "_".
  std::string SavedName() const;
  std::string TemporaryVersionFile() const;
  std::string TemporaryManifest() const;
  std::string TemporarySignature() const;
  bool crcChecked_ = false;  // the temporary manifest matched the version file's CRC
};

}  // namespace Strata
