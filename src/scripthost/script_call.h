#pragma once

// Calling a script function the native side holds. After a restart the
// function's state is closed: the call is then skipped silently, since the
// scripts that handed it over are gone.

#include <utility>

#include "lua/function_ref.h"

namespace Tarnwell {

template <class... A>
bool CallWhileOpen(const lua::FunctionRef& function, A&&... args) {
  return function && function.MainState() != nullptr && function.Call(std::forward<A>(args)...);
}

}  // namespace Tarnwell
