/*
 * Collects script functions in a list and disposes of them together, at an update or on
 * destruction.
 */
#include "scripthost/delegate_dispose_manager.h"

#include <utility>

namespace Tarnwell {

void DelegateDisposeManager::DelayDispose(lua::FunctionRef luaDelegate) {
  if (luaDelegate) m_delayDisposeList.push_back(std::move(luaDelegate));
}

void DelegateDisposeManager::DisposeAll() {
  if (m_delayDisposeList.empty()) return;
  std::vector<lua::FunctionRef> disposing;
  // Swapping first keeps the loop's vector unchanged should a Dispose lead back into DelayDispose;
  // such an entry waits for the next DisposeAll.
  disposing.swap(m_delayDisposeList);
  for (lua::FunctionRef& luaDelegate : disposing) luaDelegate.Dispose();
}

}  // namespace Tarnwell
