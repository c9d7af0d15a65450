/*
 * Holds a scene object for the UI through a handle and, on request, gives its whole subtree
 * materials of its own. The copying happens once, when the target is set, so renderers added below
 * it later keep the materials they came with.
 */
#include "ui/go_wrapper.h"

#include <memory>
#include <vector>

#include "engine/renderer.h"
#include "engine/transform.h"

namespace ui {
namespace {

void CloneMaterials(engine::Object& root) {
  std::vector<engine::Transform*> pending{&root.GetTransform()};
  while (!pending.empty()) {
    engine::Transform* next = pending.back();
    pending.pop_back();
    for (engine::Component* component : next->GetObject().Components()) {
      auto* renderer = dynamic_cast<engine::Renderer*>(component);
      if (renderer == nullptr) continue;
      std::vector<std::shared_ptr<engine::Material>> copies;
      for (const auto& material : renderer->Materials()) {
        // An empty slot stays null, so the copies keep the indices of the originals.
        copies.push_back(material ? std::make_shared<engine::Material>(*material) : nullptr);
      }
      renderer->SetMaterials(std::move(copies));
    }
    for (engine::Transform* child : next->Children()) pending.push_back(child);
  }
}

}  // namespace

void GoWrapper::SetWrapTarget(engine::Object* target, bool cloneMaterial) {
  target_ = target;
  cloneMaterial_ = cloneMaterial;
  if (target != nullptr && cloneMaterial) CloneMaterials(*target);
}

void GoWrapper::DestroyTarget() {
  // Get() is null once the object is gone, so a second call destroys nothing.
  if (engine::Object* target = target_.Get()) target->Destroy();
  target_ = nullptr;
}

}  // namespace ui
