#pragma once

// A component that hands an object's life to the scripts: the Lua table
// named after the object gets `Awake(object)` when the component is created,
// `Start()` when it starts and `OnClick()` when the object is clicked (the
// message "OnClick"). Click handlers for other objects, added with AddClick,
// are kept per object and released when the component is destroyed.
//
// Missing tables or functions are skipped silently. Main thread only.

#include <cstdint>
#include <map>
#include <utility>

#include "engine/component.h"
#include "engine/object.h"
#include "lua/function_ref.h"

namespace Tarnwell {

class LuaBehaviour : public engine::Component {
 public:
  // Replaces the object's handler.
  void AddClick(engine::Handle<engine::Object> go, lua::FunctionRef luafunc);
  void RemoveClick(const engine::Handle<engine::Object>& go);
  void ClearClick();
  // A click on `go`: calls its handler with the object; false without one.
  bool Click(const engine::Handle<engine::Object>& go);
  void OnClick();
  std::size_t ClickCount() const { return buttons.size(); }

  bool OnMessage(std::string_view name, const std::any& argument) override;

 protected:
  void OnAwake() override;
  void OnStart() override;
  void OnDestroy() override { ClearClick(); }

 private:
  std::map<std::uint64_t, std::pair<engine::Handle<engine::Object>, lua::FunctionRef>> buttons;
};

}  // namespace Tarnwell
