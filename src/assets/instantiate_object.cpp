/*
 * Loads a template asset and creates an object from it, holding the asset until the object is
 * destroyed. `Start` puts the operation in a shared list that keeps it alive; `Update` waits for
 * the load, then instantiates; `UpdateObjects` sweeps out operations that have ended without a
 * result and has `Destroy` release their asset.
 */
#include "assets/instantiate_object.h"

#include "assets/asset.h"
#include "engine/engine.h"

namespace Strata {

std::vector<std::shared_ptr<InstantiateObject>>& InstantiateObject::AllObjects() {
  static std::vector<std::shared_ptr<InstantiateObject>> all;
  return all;
}

std::shared_ptr<InstantiateObject> InstantiateObject::InstantiateAsync(const std::string& path) {
  auto operation = std::make_shared<InstantiateObject>(path);
  operation->Start();
  return operation;
}

void InstantiateObject::Start() {
  if (status != OperationStatus::Idle) return;
  Operation::Start();
  asset = Asset::LoadAsync(path, engine::AssetType::Template);
  AllObjects().push_back(std::static_pointer_cast<InstantiateObject>(shared_from_this()));
}

void InstantiateObject::Update() {
  if (!asset) {
    Finish("asset == null");
    return;
  }
  progress = asset->progress;
  if (!asset->isDone()) return;
  // Its error stays when the sweep has unloaded it already.
  if (asset->status == LoadableStatus::FailedToLoad || !asset->error.empty()) {
    Finish("asset.status == LoadableStatus.LoadFailed");
    return;
  }
  const auto* original = asset->Get<engine::TemplateAsset>();
  engine::Engine* engine = engine::Engine::Current();
  if (!original || !engine) {
    Finish("asset.asset == null");
    return;
  }
  result = engine->Instantiate(original->GetTemplate());
  Finish();
}

// Takes two calls for a running operation: the first only ends it, and the sweep in
// `UpdateObjects` then calls again to release the asset. Resetting `asset` makes a further call
// release nothing.
void InstantiateObject::Destroy() {
  if (!isDone()) {
    // The sweep releases the template once the operation has ended.
    Finish("User Cancelled");
    return;
  }
  if (status == OperationStatus::Success && result) result->Destroy();
  result = nullptr;
  // A failed load has already given up its reference.
  if (asset && asset->error.empty()) asset->Release();
  asset.reset();
}

void InstantiateObject::UpdateObjects() {
  auto& all = AllObjects();
  for (std::size_t i = 0; i < all.size();) {
    // This copy keeps the operation alive once `erase` drops the list's reference.
    std::shared_ptr<InstantiateObject> operation = all[i];
    if (!operation->isDone() || operation->result) {
      ++i;
      continue;
    }
    // `i` stays put, as the next entry moves into this place.
    all.erase(all.begin() + long(i));
    operation->Destroy();
  }
}

void InstantiateObject::ClearAll() { AllObjects().clear(); }

}  // namespace Strata
