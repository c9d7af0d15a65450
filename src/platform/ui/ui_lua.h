#pragma once

// What the scripts see of the UI toolkit so far: `UIObject`, `UIComponent`,
// `UITextField`, `UILoader`, `UIProgressBar`, `UIList`, `UIController` and
// `UITransition` with their state. Every UI object reaches Lua as a handle,
// so a script holding one after it was destroyed gets a clear Lua error,
// never a crash. Registering twice does nothing the second time.

namespace lua {
class State;
}

namespace ui {

void RegisterUiLua(lua::State& state);

}  // namespace ui
