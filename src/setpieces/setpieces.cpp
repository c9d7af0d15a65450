#include "setpieces/setpieces.h"

#include <string>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/object.h"
#include "engine/engine_lua.h"
#include "lua/binding.h"
#include "setpieces/camera_fit.h"
#include "setpieces/boss_entrance.h"
#include "setpieces/digital.h"
#include "setpieces/guide_anims.h"

void RegisterSetpiecesComponents() {
  RegisterCameraComponents();
  RegisterDigitalComponents();
  RegisterBossEntranceComponents();
  RegisterGuideComponents();
}

namespace {

// Set pieces are templates of the content; a script (or a tool driving one)
// builds one by its path through the engine's content sources, which keep
// the path inside the package.
struct SetPieces {};

engine::Handle<engine::Object> InstantiateSetPiece(const std::string& path, engine::Handle<engine::Transform> parent) {
  engine::Engine* engine = engine::Engine::Current();
  if (!engine) throw lua::Error("no engine is running");
  const std::optional<engine::Template> piece = engine->LoadTemplate(path);
  if (!piece) return nullptr;
  return engine->Instantiate(*piece, parent.Get());
}

}  // namespace

void RegisterSetpiecesLua(lua::State& state) {
  if (!state.L()) return;
  // The components inherit the engine's classes, which come first.
  if (lua::detail::ClassFor(state.L(), typeid(engine::Component)) == nullptr) engine::RegisterEngineLua(state);
  RegisterCameraLua(state);
  RegisterDigitalLua(state);
  RegisterBossGuideLua(state);
  // nil, with the problem logged, when the template cannot be read.
  lua::ClassBuilder<SetPieces>(state, "SetPieces").Static("Instantiate", &InstantiateSetPiece);
}
