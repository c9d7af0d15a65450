#include "setpieces/setpieces.h"

#include "engine/component.h"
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

void RegisterSetpiecesLua(lua::State& state) {
  if (!state.L()) return;
  // The components inherit the engine's classes, which come first.
  if (lua::detail::ClassFor(state.L(), typeid(engine::Component)) == nullptr) engine::RegisterEngineLua(state);
  RegisterCameraLua(state);
  RegisterDigitalLua(state);
  RegisterBossGuideLua(state);
}
