/*
 * Collects pointer input in next_ and publishes it as now_ once a frame, so readers see one steady
 * state throughout the frame. Direct calls and timed script entries feed next_ through the same
 * methods.
 */
#include "engine/input.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace engine {

void Input::PressButton(int button) {
  if (button < 0 || button >= kButtons) return;
  next_.held |= 1 << button;
  next_.pressed |= 1 << button;
}

void Input::ReleaseButton(int button) {
  if (button < 0 || button >= kButtons) return;
  next_.held &= ~(1 << button);
  // The pressed bit is left alone, so a press and release between two frames both show in the next
  // one, with the button not held.
  next_.released |= 1 << button;
}

bool Input::LoadScript(std::string_view text, std::string* problem) {
  std::vector<Entry> entries;
  std::istringstream lines{std::string(text)};
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string verb;
    Entry entry;
    // Blank and comment-only lines are skipped. Otherwise the stream stays failed, so a line
    // without a time gets no verb below and is refused.
    if (!(words >> entry.at)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    }
    bool ok = std::isfinite(entry.at) && entry.at >= 0 && static_cast<bool>(words >> verb);
    if (ok && verb == "move") {
      entry.kind = Entry::Kind::Move;
      ok = static_cast<bool>(words >> entry.a >> entry.b);
    } else if (ok && (verb == "press" || verb == "release")) {
      entry.kind = verb == "press" ? Entry::Kind::Press : Entry::Kind::Release;
      ok = static_cast<bool>(words >> entry.a) && entry.a >= 0 && entry.a < kButtons && entry.a == std::floor(entry.a);
    } else if (ok && verb == "wheel") {
      entry.kind = Entry::Kind::Wheel;
      ok = static_cast<bool>(words >> entry.a);
    } else {
      ok = false;
    }
    std::string rest;
    // A leftover word refuses the line, as in "0.6 press 0 1".
    if (!ok || (words >> rest) || !std::isfinite(entry.a) || !std::isfinite(entry.b)) {
      if (problem) *problem = "input line " + std::to_string(number) + " is not an entry: " + line;
      return false;
    }
    entries.push_back(entry);
  }
  // Stable, so entries with equal times keep their order in the text.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.at < y.at; });
  // Reached only when every line parsed; a failed load leaves the earlier script and its position
  // in place.
  script_ = std::move(entries);
  nextEntry_ = 0;
  return true;
}

void Input::Apply(const Entry& entry) {
  switch (entry.kind) {
    case Entry::Kind::Move: SetMousePosition({entry.a, entry.b, 0}); break;
    case Entry::Kind::Press: PressButton(static_cast<int>(entry.a)); break;
    case Entry::Kind::Release: ReleaseButton(static_cast<int>(entry.a)); break;
    case Entry::Kind::Wheel: Scroll(entry.a); break;
  }
}

// Applies all due entries before publishing, so they show in this very frame. The small tolerance
// accepts a frame time that rounding left just short of an entry's time.
void Input::BeginFrame(double unscaledTime) {
  while (nextEntry_ < script_.size() && script_[nextEntry_].at <= unscaledTime + 1e-9) Apply(script_[nextEntry_++]);
  now_ = next_;
  // Only the one-frame values are cleared; position and held buttons carry over.
  next_.pressed = next_.released = 0;
  next_.wheel = 0;
}

}  // namespace engine
