#pragma once

// Deferred release of script callbacks (registered as "DelegateDispose"):
// a script that wants to drop a callback while it may still be running
// hands it over here, and it is released in the next update, when no script
// call is on the stack.
//
// Main thread only.

#include <cstddef>
#include <vector>

#include "engine/component.h"
#include "framework/base.h"
#include "lua/function_ref.h"

namespace Tarnwell {

class DelegateDisposeManager : public Manager {
 public:
  void DelayDispose(lua::FunctionRef luaDelegate);
  std::size_t PendingCount() const { return m_delayDisposeList.size(); }
  // Releases every callback handed over so far; the frame loop calls it.
  void DisposeAll();

 protected:
  void OnUpdate() override { DisposeAll(); }
  void OnDestroy() override { DisposeAll(); }

 private:
  std::vector<lua::FunctionRef> m_delayDisposeList;
};

}  // namespace Tarnwell
