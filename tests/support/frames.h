#pragma once

// Stepping an engine's frames in tests. Frames run on the engine's own clock;
// the waiting variants also give real work elsewhere (a loopback server, a
// worker thread) a moment between frames, bounded in real time so a fault
// fails the test instead of hanging it.

#include <chrono>
#include <functional>
#include <thread>

#include "engine/engine.h"

namespace testsupport {

inline void StepFrames(engine::Engine& engine, int frames) {
  for (int i = 0; i < frames; ++i) engine.Step();
}

// Steps until `done` holds, at most `maxFrames` frames; the frames stepped.
inline int StepFramesUntil(engine::Engine& engine, const std::function<bool()>& done, int maxFrames) {
  int frames = 0;
  while (!done() && frames < maxFrames) {
    engine.Step();
    ++frames;
  }
  return frames;
}

// Steps until `done` holds, pausing between frames; false once `bound` of
// real time has passed without it.
inline bool StepUntil(engine::Engine& engine, const std::function<bool()>& done, std::chrono::milliseconds bound,
                      std::chrono::milliseconds pause = std::chrono::milliseconds(1)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    engine.Step();
    std::this_thread::sleep_for(pause);
  }
  return true;
}

// Polls `done` until it holds, pausing between polls; false once `bound` of
// real time has passed without it. For work on other threads that needs no
// frames.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound,
                      std::chrono::milliseconds pause = std::chrono::milliseconds(1)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(pause);
  }
  return true;
}

}  // namespace testsupport
