#include "assets/versions.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "assets/manifest.h"
#include "assets/manifest_file.h"
#include "assets/utility.h"
#include "engine/engine.h"
#include "engine/web_request.h"
#include "logging/logger.h"

namespace Strata {

namespace fs = std::filesystem;


void Versions::SetDefaultPaths() {
  engine::Engine* engine = engine::Engine::Current();
  if (!engine) return;
  const engine::Device& device = engine->GetDevice();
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

std::string Versions::GetDownloadURL(const std::string& file) {
  if (getDownloadURL) {
    std::string url = getDownloadURL(file);
    if (!url.empty()) return url;
  }
  SetDefaultPaths();
  std::string base = DownloadURL;
  // The base comes from a server reply; without its "/" every URL would be wrong.
  if (!base.empty() && base.back() != '/') base += '/';
  return base + PlatformName + "/" + engine::PercentEncodePath(file);
}

std::string Versions::GetTemporaryPath(const std::string& file) {
  SetDefaultPaths();
  const fs::path path = fs::path(TemporaryPath) / file;
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  return TemporaryPath + "/" + file;
}

std::shared_ptr<Manifest> Versions::GetManifest(const std::string& name) {
  const auto found = NameWithManifests.find(name);
  return found == NameWithManifests.end() ? nullptr : found->second;
}

void Versions::Override(const std::shared_ptr<Manifest>& manifest) {
  if (!manifest) return;
  if (auto old = GetManifest(manifest->name)) {
    manifest->id = old->id;
    Manifests[static_cast<std::size_t>(old->id)] = manifest;
  } else {
    manifest->id = static_cast<int>(Manifests.size());
    Manifests.push_back(manifest);
  }
  NameWithManifests[manifest->name] = manifest;
}

void Versions::OnReadAsset(const std::string& path) {
  if (!customLoadPath) return;
  const std::string alias = customLoadPath(path);
  if (alias.empty()) return;
  const auto [entry, added] = NameWithPaths.try_emplace(alias, path);
  if (!added && entry->second != path) Logger::W("{0} already exist {1}", alias, entry->second);
}

std::shared_ptr<ManifestFile> Versions::CreateManifest(const std::string& name, bool builtin) {
  if (!FuncCreateManifest) FuncCreateManifest = ManifestFile::Create;
  return FuncCreateManifest(name, builtin);
}

void Versions::Reset() {
  PlayerDataPath.clear();
  DownloadURL.clear();
  DownloadDataPath.clear();
  TemporaryPath.clear();
  LocalProtocol.clear();
  PlatformName.clear();
  getDownloadURL = nullptr;
  Manifests.clear();
  NameWithManifests.clear();
  NameWithPaths.clear();
  customLoadPath = nullptr;
  FuncCreateManifest = nullptr;
}

}  // namespace Strata
