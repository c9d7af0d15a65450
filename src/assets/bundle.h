#pragma once

// Reference-counted asset bundles, shared through a cache by name: a bundle
// is read once however many of its assets are loaded. A bundle in the
// package or the download folder is opened from its file (LocalBundle); one
// that is still on the content server is downloaded into the download
// folder first (DownloadBundle). While loaded, its templates and scenes are
// engine content, so scenes in it load by name. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/loadable.h"
#include "assets/manifest.h"

namespace engine {
class Bundle;
class BundleRequest;
class ContentSource;
class Engine;
}  // namespace engine

namespace Strata {

class Download;

class Bundle : public Loadable {
 public:
  static std::unordered_map<std::string, std::shared_ptr<Bundle>>& Cache();
  // Bundles whose last reference was released; unloaded by the sweep once done.
  static std::vector<std::shared_ptr<Bundle>>& Unused();

  // The cached bundle of the record (a new one when there is none, or it
  // was unloaded), with one more reference; loaded at once when
  // `mustCompleteOnNextFrame`.
  static std::shared_ptr<Bundle> LoadInternal(const BundleInfo& info, bool mustCompleteOnNextFrame);
  // Per-frame sweep of Unused, within the frame budget.
  static void UpdateBundles();
  // Unloads every cached bundle and forgets them all (driver gone).
  static void ClearAll();

  ~Bundle() override;

  BundleInfo info;
  std::shared_ptr<engine::Bundle> assetBundle;

  std::string_view ClassName() const override { return "Bundle"; }

 protected:
  void OnUnused() override;
  void OnUnload() override;
  // Whether the record's name may become a file name; fails the bundle if not.
  bool CheckName();
  // Takes the opened engine bundle (null: "assetBundle == null") and ends the load.
  void Loaded(std::shared_ptr<engine::Bundle> opened);

 private:
  void Publish();
  void Withdraw();

  // The engine content source of the loaded bundle, and the engine it was added to.
  std::shared_ptr<engine::ContentSource> source_;
  engine::Engine* engine_ = nullptr;
};

// A bundle file in the package or the download folder.
class LocalBundle final : public Bundle {
 public:
  std::shared_ptr<engine::BundleRequest> request;

  void LoadImmediate() override;
  std::string_view ClassName() const override { return "LocalBundle"; }

 protected:
  void OnLoad() override;
  void OnUpdate() override;
  void OnUnload() override;
};

// A bundle still on the content server: downloaded, then opened from the
// download folder. Later requests read the local file.
class DownloadBundle final : public Bundle {
 public:
  std::shared_ptr<Download> download;
  std::shared_ptr<engine::BundleRequest> request;

  // Drives the downloads on the calling thread until this one has ended,
  // then opens the file. Gives up when no download moves a byte for this
  // long (a download that never ends must not hang the main thread).
  static inline long ImmediateStallMilliseconds = 30000;
  void LoadImmediate() override;
  std::string_view ClassName() const override { return "DownloadBundle"; }

 protected:
  void OnLoad() override;
  void OnUpdate() override;
  void OnUnload() override;

 private:
  void OnDownloadProgress(const Download& transfer);
  void OnDownloadCompleted(const Download& transfer);
  void DriveDownloadToEnd();
  std::string savePath_;
};

}  // namespace Strata
