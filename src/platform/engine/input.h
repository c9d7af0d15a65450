#pragma once

// The pointer as the game reads it: its position in screen pixels (from the
// lower-left corner), which buttons are held, pressed or released this frame,
// and the scroll wheel. On a phone the platform feeds it; here tests and the
// command line do, by calls or by a script of timed entries.
//
// What is fed between two frames shows in the next frame: button presses and
// releases and the wheel for that frame only, the position and held buttons
// until changed.
//
// Input script, one entry a line ("#" starts a comment), times in unscaled
// seconds since start, entries applied in the first frame at or after:
//   0.5 move 540 960      pointer to (540, 960)
//   0.6 press 0           button 0 (primary), 1 (secondary) or 2 (middle)
//   1.2 release 0
//   1.5 wheel -0.1        one frame of scroll-wheel axis

#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace engine {

class Input {
 public:
  static constexpr int kButtons = 3;

  Vector3 MousePosition() const { return now_.position; }
  bool GetMouseButton(int button) const { return Bit(now_.held, button); }
  bool GetMouseButtonDown(int button) const { return Bit(now_.pressed, button); }
  bool GetMouseButtonUp(int button) const { return Bit(now_.released, button); }
  float ScrollWheel() const { return now_.wheel; }
  // The axes by name: "Mouse ScrollWheel"; 0 for others.
  float GetAxis(std::string_view name) const { return name == "Mouse ScrollWheel" ? now_.wheel : 0; }

  // Feeding. Buttons outside 0..2 are ignored.
  void SetMousePosition(Vector3 position) { next_.position = position; }
  void PressButton(int button);
  void ReleaseButton(int button);
  void Scroll(float axis) { next_.wheel += axis; }

  // Replaces the script; false with `problem` naming the line when one is not
  // an entry (nothing is then kept).
  bool LoadScript(std::string_view text, std::string* problem = nullptr);

  // Inside the engine, at the start of every frame.
  void BeginFrame(double unscaledTime);

 private:
  struct State {
    Vector3 position;
    int held = 0, pressed = 0, released = 0;
    float wheel = 0;
  };
  struct Entry {
    double at = 0;
    enum class Kind { Move, Press, Release, Wheel } kind = Kind::Move;
    float a = 0, b = 0;
  };
  static bool Bit(int mask, int button) { return button >= 0 && button < kButtons && ((mask >> button) & 1); }
  void Apply(const Entry& entry);

  State now_, next_;
  std::vector<Entry> script_;
  std::size_t nextEntry_ = 0;
};

}  // namespace engine
