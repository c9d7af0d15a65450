/*
 * Advances queued asset work once per frame from a single component. All state is static:
 * `s_driver` names the component in charge, `s_time` holds the real time at which its frame began,
 * and the callback list stays when the driver goes. Drive stamps `s_time` before anything else and
 * `busy` measures against that stamp, so the steps of one frame share one budget.
 */
#include "assets/updater.h"

#include <utility>
#include <vector>

#include "assets/asset.h"
#include "assets/bundle.h"
#include "assets/download.h"
#include "assets/instantiate_object.h"
#include "assets/loadable.h"
#include "assets/manifest_file.h"
#include "assets/operation.h"
#include "assets/scene.h"
#include "engine/engine.h"

namespace Strata {

namespace {

Updater* s_driver = nullptr;
double s_time = 0;

struct UpdateCallback {
  Updater::CallbackId id;
  std::function<void()> run;
};
std::vector<UpdateCallback>& Callbacks() {
  static std::vector<UpdateCallback> callbacks;
  return callbacks;
}
Updater::CallbackId s_nextCallbackId = 1;

double RealNow() { return s_driver ? s_driver->GetEngine().GetTime().RealtimeSinceStartupExact() : 0.0; }

void RunUpdateCallbacks() {
  // Callbacks added while these run start next frame; removed ones stop at once.
  const std::size_t count = Callbacks().size();
  // The second bound matters when a callback removes entries and the list becomes shorter than
  // `count`.
  for (std::size_t i = 0; i < count && i < Callbacks().size(); ++i) {
    // Copied, because a callback that adds or removes entries would otherwise move or destroy the
    // function while it runs.
    const std::function<void()> run = Callbacks()[i].run;
    if (run) run();
  }
}

}  // namespace

double Updater::time() { return s_time; }

// A frame begun at 5.000 s turns busy at 5.010 s. Without a driver there is no budget to spend, so
// the answer is false.
bool Updater::busy() { return s_driver && RealNow() - s_time >= maxUpdateTimeSlice; }

Updater::CallbackId Updater::AddUpdateCallback(std::function<void()> callback) {
  const CallbackId id = s_nextCallbackId++;
  Callbacks().push_back({id, std::move(callback)});
  return id;
}

void Updater::RemoveUpdateCallback(CallbackId id) {
  auto& callbacks = Callbacks();
  for (auto it = callbacks.begin(); it != callbacks.end(); ++it) {
    if (it->id == id) {
      callbacks.erase(it);
      return;
    }
  }
}

Updater* Updater::EnsureCreated(engine::Engine& engine) {
  if (s_driver && &s_driver->GetEngine() == &engine) return s_driver;
  engine::Object* object = engine.CreateObject("Updater");
  object->SetSurvivesSceneLoads(true);
  return object->AddComponent<Updater>();
}

Updater* Updater::EnsureCreated() {
  engine::Engine* engine = engine::Engine::Current();
  return engine ? EnsureCreated(*engine) : nullptr;
}

void Updater::OnAwake() {
  // The first component to awake takes the role; a later one stays idle, since Drive and OnDestroy
  // return early for it.
  if (!s_driver) {
    s_driver = this;
    s_time = RealNow();
  }
}

void Updater::Drive() {
  if (s_driver != this) return;
  s_time = RealNow();
  Download::UpdateDownloads();
  Loadable::UpdateLoadables();
  Operation::UpdateOperations();
  RunUpdateCallbacks();
}

void Updater::OnDestroy() {
  if (s_driver != this) return;
  // Nothing can advance this work any more: stop the transfers (joining
  // their threads) and let go of what was waiting.
  Download::ClearAllDownloads();
  Loadable::ClearLoadables();
  ManifestFile::Unused().clear();
  Operation::ClearOperations();
  // What was loaded goes with the engine that loaded it.
  InstantiateObject::ClearAll();
  Scene::ClearAll();
  Asset::ClearAll();
  Bundle::ClearAll();
  // Cleared last, so the clean-up above can still read the clock through the driver's engine.
  s_driver = nullptr;
}

}  // namespace Strata
