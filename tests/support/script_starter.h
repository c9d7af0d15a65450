#pragma once

// Stands in for the start-up flow, which ends in the update screen starting
// the scripts: on the start-up message it starts the script host of its
// object, and it lets the frames run unthrottled so a test through
// `tarnwell run` is quick. Register it as "ScriptStarter" and put it beside a
// "LuaManager" in the start-up scene. Links with the script host.

#include <any>
#include <string_view>

#include "engine/component.h"
#include "engine/engine.h"
#include "scripthost/lua_manager.h"

namespace testsupport {

class ScriptStarter : public engine::Component {
 public:
  static inline int frames = 0;
  bool OnMessage(std::string_view name, const std::any&) override {
    if (name != "GameStartUp") return false;
    GetEngine().GetDevice().SetTargetFrameRate(0);
    if (auto* host = GetObject().GetComponent<Tarnwell::LuaManager>()) host->InitStart(false);
    return true;
  }

 protected:
  void OnUpdate() override { ++frames; }
};

}  // namespace testsupport
