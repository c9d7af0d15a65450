/*
 * Opens bundle files, shares them through a cache by bundle name, and offers each opened one to
 * the engine as a content source. A request creates a local or a download bundle, depending on
 * where the file is and whether a downloaded copy still needs its check. The local kind opens its
 * file directly; the download kind first fetches the file to its save path and then opens that
 * copy. An opened bundle goes through Loaded, which publishes it and then finishes the load. The
 * sweep unloads unused bundles, withdrawing the content source before the bundle is closed.
 */
#include "assets/bundle.h"

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "assets/download.h"
#include "assets/updater.h"
#include "assets/utility.h"
#include "assets/versions.h"
#include "engine/bundle.h"
#include "engine/engine.h"
#include "logging/logger.h"

namespace Strata {

namespace {

// The download fills the first half of the progress and opening the file the second.
constexpr float kDownloadShare = 0.5f;
constexpr const char* kNoAssetBundle = "assetBundle == null";

}  // namespace

// ---- Bundle ----------------------------------------------------------------------

std::unordered_map<std::string, std::shared_ptr<Bundle>>& Bundle::Cache() {
  static std::unordered_map<std::string, std::shared_ptr<Bundle>> cache;
  return cache;
}

std::vector<std::shared_ptr<Bundle>>& Bundle::Unused() {
  static std::vector<std::shared_ptr<Bundle>> unused;
  return unused;
}

std::shared_ptr<Bundle> Bundle::LoadInternal(const BundleInfo& record, bool mustCompleteOnNextFrame) {
  auto& cache = Cache();
  std::shared_ptr<Bundle> bundle;
  if (const auto found = cache.find(record.name);
      found != cache.end() && found->second->status != LoadableStatus::Unloaded) {
    bundle = found->second;
  } else {
    // An unsafe name is never turned into a local path here. The bundle is still created, and
    // CheckName fails its load, so the caller gets a failed bundle and not null.
    std::string location =
        Utility::IsSafeRelativeName(record.name) ? Versions::GetBundlePathOrURL(record) : record.name;
    // A download-folder copy is first loaded through the downloader, which
    // checks its CRC on its worker and fetches it again when it is damaged.
    const bool check = Versions::NeedsDownloadCheck(record, location);
    if (check) location = Versions::GetDownloadURL(record.name);
    // A copy that needs its check goes to the downloader whatever its address looks like.
    if (check || Versions::IsRemote(location)) {
      bundle = std::make_shared<DownloadBundle>();
    } else {
      bundle = std::make_shared<LocalBundle>();
    }
    // Both fields must be set before Load, because OnLoad reads them.
    bundle->pathOrURL = location;
    bundle->info = record;
    cache[record.name] = bundle;
  }
  // LocalBundle::OnLoad reads this flag to decide whether to start a worker request, so it comes
  // before Load.
  bundle->mustCompleteOnNextFrame = mustCompleteOnNextFrame;
  bundle->Load();
  if (mustCompleteOnNextFrame) bundle->LoadImmediate();
  return bundle;
}

void Bundle::UpdateBundles() {
  WalkWithinBudget(Unused(), [](const std::shared_ptr<Bundle>& bundle) {
    // Returning false keeps the entry for a later sweep; true drops it from the list.
    if (!bundle->isDone()) return false;
    if (!bundle->reference.unused()) return true;  // requested again meanwhile
    bundle->Unload();
    auto& cache = Cache();
    // The name may already belong to a newer bundle, which must stay cached.
    if (const auto found = cache.find(bundle->info.name); found != cache.end() && found->second == bundle) {
      cache.erase(found);
    }
    return true;
  });
}

void Bundle::ClearAll() {
  // Moved out first: unloading must not walk a cache it changes.
  auto cache = std::move(Cache());
  Cache().clear();
  Unused().clear();
  for (auto& [name, bundle] : cache) bundle->Unload();
}

// A bundle destroyed without an unload must still take its source back from the engine.
Bundle::~Bundle() { Withdraw(); }

void Bundle::OnUnused() { Unused().push_back(std::static_pointer_cast<Bundle>(shared_from_this())); }

void Bundle::OnUnload() {
  // Comes first, so the engine no longer has the source when the bundle behind it is closed.
  Withdraw();
  // Its objects go with it: handles to them test false from now on.
  if (assetBundle) assetBundle->Unload(true);
  assetBundle.reset();
}

// On a bad name this has already finished the load with an error, so callers simply return.
bool Bundle::CheckName() {
  if (Utility::IsSafeRelativeName(info.name)) return true;
  Logger::E("The bundle name \"{0}\" would leave the bundle folders; it is not loaded", info.name);
  Finish(kNoAssetBundle);
  return false;
}

void Bundle::Loaded(std::shared_ptr<engine::Bundle> opened) {
  assetBundle = std::move(opened);
  if (!assetBundle) {
    Finish(kNoAssetBundle);
    return;
  }
  // Published before finishing, so the engine can already read its content when the load counts as
  // done.
  Publish();
  Finish();
}

// The engine reads scenes and templates through its content sources; a
// loaded bundle is one of them until it is unloaded.
void Bundle::Publish() {
  engine_ = engine::Engine::Current();
  // An existing source means the bundle is already published; adding it again would leave one
  // behind at withdrawal.
  if (!engine_ || source_) return;
  source_ = std::make_shared<engine::BundleSource>(assetBundle);
  engine_->AddContentSource(source_);
}

void Bundle::Withdraw() {
  // The remembered engine may be gone, so its pointer is only compared, and used only if it is
  // still the current one. Clearing both fields makes a second call harmless, as when the
  // destructor follows an unload.
  if (source_ && engine_ && engine_ == engine::Engine::Current()) engine_->RemoveContentSource(source_.get());
  source_.reset();
  engine_ = nullptr;
}

// ---- LocalBundle ---------------------------------------------------------------------

void LocalBundle::OnLoad() {
  if (!CheckName()) return;
  // A load that completes at once opens the file on this thread: a worker
  // would only be waited for.
  if (mustCompleteOnNextFrame) return;
  request = engine::Bundle::LoadFromFileAsync(pathOrURL);
}

void LocalBundle::OnUpdate() {
  if (status != LoadableStatus::Loading) return;
  // OnLoad starts no request when the load is to complete at once; if updates come first, the
  // request starts here.
  if (!request) request = engine::Bundle::LoadFromFileAsync(pathOrURL);
  progress = request->Progress();
  if (!request->IsDone()) return;
  std::shared_ptr<engine::Bundle> opened = request->Result();
  request.reset();
  Loaded(std::move(opened));
}

void LocalBundle::LoadImmediate() {
  if (isDone()) return;
  // A request already under way is completed instead of opening the file a second time.
  std::shared_ptr<engine::Bundle> opened = request ? request->Complete() : engine::Bundle::LoadFromFile(pathOrURL);
  request.reset();
  Loaded(std::move(opened));
}

void LocalBundle::OnUnload() {
  request.reset();
  Bundle::OnUnload();
}

// ---- DownloadBundle ---------------------------------------------------------------------

void DownloadBundle::OnLoad() {
  if (!CheckName()) return;
  savePath_ = Versions::GetDownloadDataPath(info.name);
  download = Download::DownloadAsync(pathOrURL, savePath_, {}, info.size, info.crc);
  // The download may outlive this bundle (it is shared by URL): it holds
  // only weak references back.
  const std::weak_ptr<DownloadBundle> self = std::static_pointer_cast<DownloadBundle>(shared_from_this());
  download->updated.push_back([self](Download& transfer) {
    if (auto bundle = self.lock()) bundle->OnDownloadProgress(transfer);
  });
  download->completed.push_back([self](Download& transfer) {
    if (auto bundle = self.lock()) bundle->OnDownloadCompleted(transfer);
  });
  status = LoadableStatus::Downloading;
}

void DownloadBundle::OnDownloadProgress(const Download& transfer) {
  // A size of 0 would divide by zero, so progress then stays as it is until the file is being
  // opened.
  if (status != LoadableStatus::Downloading || info.size == 0) return;
  // With 30 of 120 bytes received this gives 0.25 * 0.5 = 0.125.
  progress = static_cast<float>(static_cast<double>(transfer.downloadedBytes()) / static_cast<double>(info.size)) *
             kDownloadShare;
}

void DownloadBundle::OnDownloadCompleted(const Download& transfer) {
  // Lets the completion count once: DriveDownloadToEnd may also call this directly, and a bundle
  // that has already finished ignores a late transfer.
  if (status != LoadableStatus::Downloading) return;
  if (transfer.status() == DownloadStatus::Failed) {
    Finish(transfer.error());
    return;
  }
  if (!assetBundle) request = engine::Bundle::LoadFromFileAsync(savePath_);
  // Later requests read the local file, checked now.
  Versions::SetBundlePathOrURl(info.name, savePath_);
  if (info.crc != 0) Versions::CheckedDownloads.insert(info.name);
  status = LoadableStatus::Loading;
}

void DownloadBundle::OnUpdate() {
  if (status != LoadableStatus::Loading) return;
  if (!request) {
    if (assetBundle) {
      Loaded(assetBundle);
    } else {
      Finish("request == null");
    }
    return;
  }
  // A request half done shows 0.5 + 0.5 * 0.5 = 0.75.
  progress = kDownloadShare + request->Progress() * (1 - kDownloadShare);
  if (!request->IsDone()) return;
  std::shared_ptr<engine::Bundle> opened = request->Result();
  request.reset();
  Loaded(std::move(opened));
}

// Blocks the calling thread until the transfer ends or nothing has moved for longer than the stall
// limit. It updates the downloads itself, since the caller's frame cannot go on meanwhile.
void DownloadBundle::DriveDownloadToEnd() {
  using Clock = std::chrono::steady_clock;
  const auto stallLimit = std::chrono::milliseconds(ImmediateStallMilliseconds);
  // Counts the bytes of all downloads, so a transfer waiting behind others is not taken for
  // stalled while those still move.
  std::uint64_t lastBytes = Download::TotalDownloadedBytes();
  int lastRetry = download->retryTimes();
  auto lastMove = Clock::now();
  while (!download->isDone() && status == LoadableStatus::Downloading) {
    Download::UpdateDownloads();
    // The update may have run the completion callback, which changes the status; testing again
    // avoids a needless sleep or a false stall.
    if (download->isDone() || status != LoadableStatus::Downloading) break;
    const std::uint64_t bytes = Download::TotalDownloadedBytes();
    if (bytes != lastBytes || download->retryTimes() != lastRetry) {
      lastBytes = bytes;
      lastRetry = download->retryTimes();
      lastMove = Clock::now();
    } else if (Clock::now() - lastMove > stallLimit) {
      // Finishes before cancelling, so that a completion caused by the cancel finds another status
      // and is ignored.
      Finish(fmt::format("download of {0} stalled", info.name));
      download->Cancel();
      return;
    }
    // The transfer runs on its worker; let it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Ended without its completion reaching this bundle yet.
  if (status == LoadableStatus::Downloading) OnDownloadCompleted(*download);
}

void DownloadBundle::LoadImmediate() {
  if (isDone()) return;
  if (status == LoadableStatus::Downloading && download) DriveDownloadToEnd();
  // The download may have failed or stalled, which already finished the load. Otherwise the status
  // is now Loading and the request is completed below.
  if (isDone()) return;
  std::shared_ptr<engine::Bundle> opened;
  if (request) {
    opened = request->Complete();
  } else if (assetBundle) {
    opened = assetBundle;
  } else {
    // The save path is empty when OnLoad never got as far as setting it.
    opened = engine::Bundle::LoadFromFile(savePath_.empty() ? Versions::GetDownloadDataPath(info.name) : savePath_);
  }
  request.reset();
  Loaded(std::move(opened));
}

void DownloadBundle::OnUnload() {
  // A transfer still running is left to finish: the file is wanted next time.
  request.reset();
  // Drops only this bundle's share of the transfer; its callbacks hold weak references and do
  // nothing once the bundle is gone.
  download.reset();
  Bundle::OnUnload();
}

}  // namespace Strata
