/*
 * Runs the start-up sequence as a coroutine that OnStart launches and that waits on each version
 * operation in turn. Its inputs are the component's fields, which ApplyFields fills from the
 * scene; its results go into the static state of Versions. A failed step is logged and does not
 * stop the sequence, so the onFinished listeners are told of the end, not of success.
 */
#include "assets/startup.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "assets/version_operations.h"
#include "assets/versions.h"
#include "engine/object.h"
#include "logging/logger.h"

namespace Strata {

namespace {

// A missing or ill-typed field leaves the value as it was: "autoUpdate": "yes" logs a warning and
// keeps the present setting.
template <class T>
void Read(const nlohmann::json& fields, const char* key, T& value) {
  const auto member = fields.find(key);
  if (member == fields.end()) return;
  try {
    value = member->get<T>();
  } catch (const nlohmann::json::exception&) {
    Logger::W("Startup: the field \"{0}\" is not understood", key);
  }
}

}  // namespace

// With the key "Prefabs", "Assets/Prefabs/Hero.prefab" becomes "Hero.prefab" under LoadByName and
// "Hero" otherwise. Keys match case-sensitively anywhere in the path, and empty ones are skipped
// because they would match every path.
std::string Startup::AliasFor(const std::string& path, const std::vector<std::string>& keys, LoadMode mode) {
  const bool keyed = std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
    return !key.empty() && path.find(key) != std::string::npos;
  });
  if (!keyed) return {};
  const std::filesystem::path file = std::filesystem::path(path).filename();
  return (mode == LoadMode::LoadByName ? file : file.stem()).string();
}

void Startup::ApplyFields(const nlohmann::json& fields) {
  engine::Component::ApplyFields(fields);
  Read(fields, "downloadURL", downloadURL);
  Read(fields, "autoUpdate", autoUpdate);
  Read(fields, "loggable", loggable);
  Read(fields, "keys", keys);
  // Starting from the present mode keeps it when the field is absent; a number outside 0 to 2 is
  // ignored.
  int mode = static_cast<int>(loadMode);
  Read(fields, "loadMode", mode);
  if (mode >= 0 && mode <= static_cast<int>(LoadMode::LoadByCustom)) loadMode = static_cast<LoadMode>(mode);
}

void Startup::OnStart() { StartTask(Run()); }

void Startup::OnUpdate() { Logger::Loggable.store(loggable); }

void Startup::InstallAliasRule() {
  // A custom rule is whatever the game has set.
  if (loadMode == LoadMode::LoadByCustom) return;
  // Captures copies, not the component, because the static rule can outlive it. Later changes to
  // keys or loadMode therefore do not reach the installed rule.
  Versions::customLoadPath = [keys = keys, mode = loadMode](const std::string& path) {
    return AliasFor(path, keys, mode);
  };
}

engine::Task Startup::Run() {
  InstallAliasRule();
  GetObject().SetSurvivesSceneLoads(true);
  std::shared_ptr<InitializeVersions> initialize = Versions::InitializeAsync(&GetEngine());
  // Keeps start-up advancing even when the frame budget is spent.
  initialize->isIgnoreBusy = true;
  co_await engine::WaitFor(initialize);
  if (initialize->status == OperationStatus::Failed) {
    Logger::E("Failed to initialize Runtime with error: {0}", initialize->error);
  } else {
    Logger::I("Success to initialize Runtime with:");
  }
  Versions::DownloadURL = downloadURL;
  Logger::I("API Version: {0}", Versions::APIVersion);
  Logger::I("Manifests Version: {0}", Versions::ManifestsVersion());
  Logger::I("PlayerDataPath: {0}", Versions::PlayerDataPath);
  Logger::I("DownloadDataPath: {0}", Versions::DownloadDataPath);
  Logger::I("DownloadURL: {0}", Versions::DownloadURL);
  if (autoUpdate && !Versions::OfflineMode) {
    std::shared_ptr<UpdateVersions> update = Versions::UpdateAsync(initialize->manifests);
    update->isIgnoreBusy = true;
    co_await engine::WaitFor(update);
    // Called whatever the status, and before the log line below reads the manifests' version.
    update->Override();
    if (update->status == OperationStatus::Failed) {
      Logger::E("Failed to initialize Runtime with error: {0}", update->error);
    } else {
      Logger::I("Success to update versions with version: {0}", Versions::ManifestsVersion());
    }
    update->Dispose();
  }
  finished_ = true;
  // Iterating over a copy lets a listener change onFinished safely. One added after this point is
  // not called, so late callers should check finished(), which is already true here.
  const std::vector<std::function<void()>> listeners = onFinished;
  for (const auto& listener : listeners) {
    if (listener) listener();
  }
}

}  // namespace Strata
