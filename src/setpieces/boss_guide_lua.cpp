// The boss entrance and the guided animations as the scripts reach them.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/object.h"
#include "lua/binding.h"
#include "setpieces/boss_entrance.h"
#include "setpieces/guide_anims.h"
#include "setpieces/setpieces.h"

#include <lua.hpp>

namespace {

using engine::Handle;
using engine::Object;

// ShowAni:AddShowGO({{object, "0.2"}, ...}): the pairs hold objects, which
// the typed binding's table reader does not take, so they are walked here.
// Entries that are not pairs, or whose object is nil, count as missing.
int AddShowGO(lua_State* L) {
  const std::optional<ShowAni*> self = lua::TryGet<ShowAni*>(L, 1);
  // The optional may be empty (wrong type) or hold a null pointer, so both are tested before self
  // is used.
  if (!self || !*self || !lua_istable(L, 2)) {
    lua_pushstring(L, "ShowAni:AddShowGO needs a table of {object, delay} pairs");
    // lua_error does not return, and in a Lua built as C it jumps past C++ destructors. The
    // arguments are therefore checked before the vector and the strings exist.
    return lua_error(L);
  }
  std::vector<std::pair<Object*, std::string>> pairs;
  const int count = static_cast<int>(lua_objlen(L, 2));
  for (int i = 1; i <= count; ++i) {
    lua_rawgeti(L, 2, i);
    // These defaults stand for an entry that is not a table. It is still appended, so {{a, "0.2"},
    // 5} yields (a, "0.2") and (null, "") and the later pairs keep their positions.
    Object* object = nullptr;
    std::string delay;
    if (lua_istable(L, -1)) {
      lua_rawgeti(L, -1, 1);
      if (const std::optional<Object*> found = lua::TryGet<Object*>(L, -1)) object = *found;
      lua_pop(L, 1);
      lua_rawgeti(L, -1, 2);
      // A number is accepted too: lua_tostring turns the stack's copy of 0.2 into text and leaves
      // the table alone. nil gives a null pointer and so an empty delay. The text is copied before
      // the pop, since the pointer holds only while the value is on the stack.
      if (const char* text = lua_tostring(L, -1)) delay = text;
      lua_pop(L, 1);
    }
    // Drops the entry itself, table or not; without it the stack would grow by one slot per pass.
    lua_pop(L, 1);
    pairs.emplace_back(object, std::move(delay));
  }
  (*self)->AddShowGO(pairs);
  return 0;
}

}  // namespace

void RegisterBossGuideLua(lua::State& state) {
  // The lambdas turn script handles into the plain pointers the component takes. A null unit is
  // logged and then ignored by SetCharacterData. The function given to ExecuteBehavior is held by
  // the run until its end is reported. Slots and steps are not exposed here; they come from
  // ApplyFields.
  lua::ClassBuilder<BattleBossInCtrl>(state, "BattleBossInCtrl")
      .Inherits<engine::Component>()
      .Field("_bossInDuration", &BattleBossInCtrl::_bossInDuration)
      .Method("ExecuteBehavior",
              [](BattleBossInCtrl& c, std::function<void(bool)> f) { c.ExecuteBehavior(std::move(f)); })
      .Method("SetCharacterData",
              [](BattleBossInCtrl& c, int pos, Handle<Object> unit) { c.SetCharacterData(pos, unit.Get()); })
      .Method("SetCameraData", [](BattleBossInCtrl& c, Handle<Object> camera) { c.SetCameraData(camera.Get()); })
      .Method("GetCameraRoot", [](const BattleBossInCtrl& c) { return Handle<Object>(c.GetCameraRoot()); });
  lua::ClassBuilder<GuideBattleAnim>(state, "GuideBattleAnim")
      .Inherits<engine::Component>()
      .Method("AddUnitShowGo", [](GuideBattleAnim& g, Handle<Object> go) { g.AddUnitShowGo(go.Get()); })
      .Method("AddUnitCarShowGo", [](GuideBattleAnim& g, Handle<Object> go) { g.AddUnitCarShowGo(go.Get()); })
      .Method("PlayUnitBoarding", &GuideBattleAnim::PlayUnitBoarding)
      .Method("PlayCarShake", &GuideBattleAnim::PlayCarShake);
  lua::ClassBuilder<GuideBattleSpring>(state, "GuideBattleSpring")
      .Inherits<engine::Component>()
      .Field("unit_spring", &GuideBattleSpring::unit_spring)
      .Field("unit_run", &GuideBattleSpring::unit_run)
      .Method("PlayDeadAnim", &GuideBattleSpring::PlayDeadAnim);
  lua::ClassBuilder<GuideCameraAnim>(state, "GuideCameraAnim")
      .Inherits<engine::Component>()
      .Field("Cameras", &GuideCameraAnim::Cameras)
      .Field("m_DefaultFov", &GuideCameraAnim::m_DefaultFov)
      .Field("m_SaveRot", &GuideCameraAnim::m_SaveRot)
      .Method("PlayAnimation_1", &GuideCameraAnim::PlayAnimation_1)
      .Method("PlayAnimation_2", &GuideCameraAnim::PlayAnimation_2)
      .Method("PlayAnimation_3", &GuideCameraAnim::PlayAnimation_3);
  // AddShowGO works on the Lua stack directly, so it checks its own arguments, with the component
  // at index 1.
  lua::ClassBuilder<ShowAni>(state, "ShowAni")
      .Inherits<engine::Component>()
      .RawMethod("AddShowGO", &AddShowGO)
      .Method("PlayShow", &ShowAni::PlayShow)
      .Method("GetAniTime", &ShowAni::GetAniTime);
}
