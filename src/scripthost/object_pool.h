#pragma once

// A generic pool of values: Get takes the most recently released one,
// Release gives one back. Optional callbacks run on each Get and Release.
// Main thread only (no lock).
//
// Without a create callback there is nothing to make new elements from, so
// Get on an empty pool fails: it logs an error and returns nothing. With one,
// Get makes a new element and counts it in countAll.

#include <functional>
#include <optional>
#include <stack>
#include <utility>

#include "engine/log.h"

namespace Tarnwell {

template <class T>
class ObjectPool {
 public:
  using Callback = std::function<void(T&)>;

  ObjectPool(Callback actionOnGet, Callback actionOnRelease, std::function<T()> create = {})
      : m_ActionOnGet(std::move(actionOnGet)),
        m_ActionOnRelease(std::move(actionOnRelease)),
        m_Create(std::move(create)) {}

  int countAll() const { return m_countAll; }
  int countInactive() const { return static_cast<int>(m_Stack.size()); }
  // Elements made by the pool and not given back; never below 0, even when
  // elements the pool did not make were released into it.
  int countActive() const { return countAll() > countInactive() ? countAll() - countInactive() : 0; }

  std::optional<T> Get() {
    std::optional<T> element;
    if (!m_Stack.empty()) {
      element.emplace(std::move(m_Stack.top()));
      m_Stack.pop();
    } else if (m_Create) {
      element.emplace(m_Create());
      ++m_countAll;
    } else {
      engine::Log::Error("ObjectPool.Get: the pool is empty");
      return std::nullopt;
    }
    if (m_ActionOnGet) m_ActionOnGet(*element);
    return element;
  }

  void Release(T element) {
    if constexpr (requires(const T& a, const T& b) { a == b; }) {
      if (!m_Stack.empty() && m_Stack.top() == element) {
        engine::Log::Error("Internal error. Trying to destroy object that is already released to pool.");
      }
    }
    if (m_ActionOnRelease) m_ActionOnRelease(element);
    m_Stack.push(std::move(element));
  }

 private:
  std::stack<T> m_Stack;
  Callback m_ActionOnGet;
  Callback m_ActionOnRelease;
  std::function<T()> m_Create;
  int m_countAll = 0;
};

}  // namespace Tarnwell
