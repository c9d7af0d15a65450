#pragma once

// Asset bundles: archives of assets named by their asset paths
// ("Assets/ResSource/UI/Bag.png"), opened at once or over frames, from which
// assets load by path and type at once or over frames. Objects loaded from a
// bundle belong to it: unloading it with its objects makes their handles test
// false. Main thread only, like every engine object; opening a bundle over
// frames reads it on the engine's load worker.
//
// A bundle is kept through a shared pointer; dropping the last one unloads it
// together with its objects.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/asset_types.h"
#include "engine/scene.h"
#include "engine/task.h"
#include "engine/tracked.h"

namespace engine {

class AssetRequest;
class BundleRequest;
class EntryReader;
class FinishedLoads;
class LoadJob;
class LoadWorker;
class ZipArchive;

class Bundle final : public Tracked, public std::enable_shared_from_this<Bundle> {
 public:
  // Null, with an error line naming the file, when the file is missing,
  // truncated or not a bundle.
  static std::shared_ptr<Bundle> LoadFromFile(const std::filesystem::path& file);
  // The same on the engine's load worker, finished on the main thread in a
  // later frame of the current engine.
  static std::shared_ptr<BundleRequest> LoadFromFileAsync(const std::filesystem::path& file);
  ~Bundle() override;

  // The bundle's file name.
  const std::string& Name() const { return name_; }
  // Until Unload.
  bool IsLoaded() const;
  // Asset paths are matched ignoring case.
  bool Contains(std::string_view assetPath) const;
  std::vector<std::string> AllAssetNames() const;
  std::vector<std::string> AllScenePaths() const;

  // The asset as `type` (Any: the kind its path implies). Loading an asset
  // again gives the same object. An empty handle when the bundle does not
  // hold it, holds it as another kind, or it is damaged (logged).
  Handle<AssetObject> LoadAsset(std::string_view assetPath, AssetType type = AssetType::Any);
  template <class T>
  Handle<T> LoadAsset(std::string_view assetPath) {
    return LoadAsset(assetPath, T::kType).template As<T>();
  }
  // The same over frames of the current engine.
  std::shared_ptr<AssetRequest> LoadAssetAsync(std::string_view assetPath, AssetType type = AssetType::Any);

  // Closes the bundle; its pending asset requests fail. With true every
  // object loaded from it is destroyed now; with false they live on with the
  // engine.
  void Unload(bool unloadAllLoadedObjects);

 private:
  friend class AssetRequest;
  friend class BundleRequest;
  friend class BundleSource;
  struct Wanted;
  Bundle(std::string name, std::unique_ptr<ZipArchive> archive);
  // Nothing when the bundle lacks the asset, or holds it as another kind
  // (`problem` set).
  std::optional<Wanted> Find(std::string_view assetPath, AssetType type, std::string* problem) const;
  AssetObject* Cached(const Wanted& wanted) const;
  Handle<AssetObject> Decode(const Wanted& wanted, std::string bytes);
  std::optional<std::string> ReadBytes(std::string_view assetPath);
  void LogProblem(std::string_view assetPath, std::string_view problem) const;

  std::string name_;
  std::unique_ptr<ZipArchive> archive_;
  std::map<std::pair<std::string, AssetType>, std::unique_ptr<AssetObject>> objects_;  // by lower-case path
  std::vector<std::weak_ptr<AssetRequest>> pending_;
};

// Opening a bundle file over frames.
class BundleRequest final : public AsyncOperation {
 public:
  ~BundleRequest() override;  // withdraws the open, waiting for it if it is running
  BundleRequest(const BundleRequest&) = delete;
  BundleRequest& operator=(const BundleRequest&) = delete;

  bool IsDone() const override { return done_; }
  float Progress() const { return done_ ? 1.0f : progress_.load(std::memory_order_relaxed); }
  // The bundle once done; null before and on failure (Error()).
  const std::shared_ptr<Bundle>& Result() const { return result_; }
  const std::string& Error() const { return error_; }
  // Finishes now, as a phone does when a pending request's bundle is asked
  // for: opens the file here when the worker has not begun it, else waits
  // for the worker.
  const std::shared_ptr<Bundle>& Complete();

 private:
  friend class Bundle;
  struct Outcome;
  explicit BundleRequest(std::filesystem::path file) : file_(std::move(file)) {}
  void Start(std::weak_ptr<BundleRequest> self);
  void OpenOnWorker(const std::weak_ptr<BundleRequest>& self, FinishedLoads& queue);
  void Finish(Outcome& outcome);

  const std::filesystem::path file_;
  std::atomic<float> progress_{0};
  std::shared_ptr<FinishedLoads> finished_;
  std::shared_ptr<LoadWorker> worker_;
  std::shared_ptr<LoadJob> job_;
  std::shared_ptr<Bundle> result_;
  std::string error_;
  bool done_ = false;
};

// Loading an asset from a bundle over frames.
class AssetRequest final : public AsyncOperation {
 public:
  ~AssetRequest() override;
  AssetRequest(const AssetRequest&) = delete;
  AssetRequest& operator=(const AssetRequest&) = delete;

  bool IsDone() const override { return done_; }
  float Progress() const;
  // The object once done; empty before, and when the asset could not be
  // loaded (Error()).
  const Handle<AssetObject>& Result() const { return result_; }
  template <class T>
  Handle<T> ResultAs() const {
    return result_.As<T>();
  }
  const std::string& Error() const { return error_; }
  const std::string& AssetPath() const { return path_; }

 private:
  friend class Bundle;
  AssetRequest(std::weak_ptr<Bundle> bundle, std::string path, AssetType type);
  bool Step();  // true once finished
  void Finish(Handle<AssetObject> result, std::string error);

  std::weak_ptr<Bundle> bundle_;
  const std::string path_;
  const AssetType type_;
  std::unique_ptr<Bundle::Wanted> wanted_;
  std::unique_ptr<EntryReader> reader_;
  Handle<AssetObject> result_;
  std::string error_;
  bool done_ = false;
};

// The templates and scenes of a loaded bundle as engine content
// (Engine::AddContentSource), so a scene in the bundle loads by its path or
// its bare name. Serves nothing once the bundle is unloaded or gone.
class BundleSource final : public ContentSource {
 public:
  explicit BundleSource(std::weak_ptr<Bundle> bundle) : bundle_(std::move(bundle)) {}
  std::optional<std::string> Read(std::string_view path) override;
  std::optional<SceneFile> ReadScene(std::string_view nameOrPath) override;

 private:
  static std::optional<SceneFile> ReadSceneEntry(Bundle& bundle, const std::string& path);
  std::weak_ptr<Bundle> bundle_;
};

}  // namespace engine
