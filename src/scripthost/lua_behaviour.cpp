/*
 * Forwards an object's life and clicks to Lua in two ways. Awake, Start and OnClick look up a
 * function by the object's current name at each call, whereas click handlers are function
 * references kept in `buttons` under the instance id of the clicked object. AddClick fills that
 * map, Click reads it, and RemoveClick and ClearClick dispose of a reference before dropping its
 * entry.
 */
#include "scripthost/lua_behaviour.h"

#include "scripthost/script_call.h"
#include "scripthost/util.h"

namespace Tarnwell {

void LuaBehaviour::OnAwake() {
  Util::CallMethod(GetObject().Name(), "Awake", engine::Handle<engine::Object>(&GetObject()));
}

void LuaBehaviour::OnStart() { Util::CallMethod(GetObject().Name(), "Start"); }

void LuaBehaviour::OnClick() { Util::CallMethod(GetObject().Name(), "OnClick"); }

bool LuaBehaviour::OnMessage(std::string_view name, const std::any&) {
  if (name != "OnClick") return false;
  OnClick();
  return true;
}

void LuaBehaviour::AddClick(engine::Handle<engine::Object> go, lua::FunctionRef luafunc) {
  if (!go || !luafunc) return;
  // Needed for replacement: emplace leaves an existing entry alone, so the old handler would stay
  // and the new one be lost.
  RemoveClick(go);
  // The id is read before `go` is moved into the map on the next line.
  const std::uint64_t id = go->InstanceId();
  buttons.emplace(id, std::make_pair(std::move(go), std::move(luafunc)));
}

void LuaBehaviour::RemoveClick(const engine::Handle<engine::Object>& go) {
  if (!go) return;
  auto found = buttons.find(go->InstanceId());
  if (found == buttons.end()) return;
  found->second.second.Dispose();
  buttons.erase(found);
}

void LuaBehaviour::ClearClick() {
  for (auto& [id, button] : buttons) button.second.Dispose();
  buttons.clear();
}

bool LuaBehaviour::Click(const engine::Handle<engine::Object>& go) {
  if (!go) return false;
  auto found = buttons.find(go->InstanceId());
  if (found == buttons.end()) return false;
  // The handler may remove itself while it runs; call a copy.
  const lua::FunctionRef handler = found->second.second;
  CallWhileOpen(handler, go);
  return true;
}

}  // namespace Tarnwell
