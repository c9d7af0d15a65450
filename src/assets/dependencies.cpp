/*
 * Turns an asset path into the bundles it needs and follows them until all have ended or one has
 * failed. OnLoad takes one reference on each bundle, OnUpdate polls them in order, and OnUnload
 * gives the references back.
 */
#include "assets/dependencies.h"

#include <algorithm>

#include "assets/bundle.h"
#include "assets/versions.h"

namespace Strata {

namespace {
constexpr float kShare = 0.5f;
}

std::shared_ptr<Dependencies> Dependencies::Create(const std::string& path) {
  auto dependencies = std::make_shared<Dependencies>();
  dependencies->pathOrURL = path;
  return dependencies;
}

std::shared_ptr<engine::Bundle> Dependencies::assetBundle() const { return bundle ? bundle->assetBundle : nullptr; }

void Dependencies::OnLoad() {
  AssetDependencies found;
  if (!Versions::GetDependencies(pathOrURL, found)) {
    Finish("Dependencies not found");
    return;
  }
  // A record missing from the manifest (an id outside its bundle list) is
  // as fatal for a dependency as for the own bundle.
  if (!found.bundle ||
      std::find(found.dependencies.begin(), found.dependencies.end(), nullptr) != found.dependencies.end()) {
    Finish("info == null");
    return;
  }
  // Every record was checked above before the first reference is taken, so a failed lookup leaves
  // nothing to release.
  bundle = Bundle::LoadInternal(*found.bundle, mustCompleteOnNextFrame);
  bundles.push_back(bundle);
  for (const BundleInfo* dependency : found.dependencies) {
    bundles.push_back(Bundle::LoadInternal(*dependency, mustCompleteOnNextFrame));
  }
}

void Dependencies::OnUpdate() {
  if (status != LoadableStatus::Loading) return;
  float sum = 0;
  std::size_t done = 0;
  for (; done < bundles.size(); ++done) {
    const Bundle& item = *bundles[done];
    sum += item.progress;
    if (!item.error.empty()) {
      Finish(item.error);
      return;
    }
    // Stops at the first unfinished bundle, so the progress and errors of later ones count only
    // once it is done.
    if (!item.isDone()) break;
  }
  // Two bundles at 1.0 and 0.5 give 1.5 / 2 * 0.5 = 0.375.
  progress = bundles.empty() ? 0.0f : sum / static_cast<float>(bundles.size()) * kShare;
  if (done < bundles.size()) return;
  Finish(assetBundle() ? std::string() : std::string("assetBundle == null"));
}

void Dependencies::LoadImmediate() {
  if (isDone()) return;
  for (const auto& item : bundles) item->LoadImmediate();
}

void Dependencies::OnUnload() {
  for (const auto& item : bundles) {
    // A failed bundle has already given up the reference of this request.
    if (item->error.empty()) item->Release();
  }
  bundles.clear();
  // The own bundle is also the first list entry, so the loop has already dealt with its reference.
  bundle.reset();
}

}  // namespace Strata
