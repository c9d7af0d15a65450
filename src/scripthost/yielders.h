#pragma once

// Cached wait objects for staged tasks, so per-frame code does not allocate
// a new one on every wait. A wait object is awaited in a task:
//   co_await *Yielders::GetWaitForSeconds(0.5f);
// With Enabled false every request makes a new object.
//
// Main thread only.

#include <memory>
#include <unordered_map>

#include "engine/task.h"

class WaitForEndOfFrame {
 public:
  engine::TaskAwaiter operator co_await() const { return engine::EndOfFrame(); }
};

// Resumes in the next frame, after that frame's fixed steps.
class WaitForFixedUpdate {
 public:
  engine::TaskAwaiter operator co_await() const { return engine::NextFrame(); }
};

// Waits in scaled game time.
class WaitForSeconds {
 public:
  explicit WaitForSeconds(float seconds) : m_seconds(seconds) {}
  float Seconds() const { return m_seconds; }
  engine::TaskAwaiter operator co_await() const { return engine::WaitSeconds(m_seconds); }

 private:
  float m_seconds;
};

class Yielders {
 public:
  static bool Enabled;
  // Counts every request for a wait object.
  static int _internalCounter;

  static std::shared_ptr<const WaitForEndOfFrame> EndOfFrame();
  static std::shared_ptr<const WaitForFixedUpdate> FixedUpdate();
  static std::shared_ptr<const WaitForSeconds> GetWaitForSeconds(float seconds);
  static void ClearWaitForSeconds();
  // The whole number of fixed steps in `seconds`, plus one for a remainder.
  static int GetFixedUpdateCount(float seconds);

 private:
  static std::unordered_map<float, std::shared_ptr<const WaitForSeconds>>& WaitForSecondsYielders();
};
