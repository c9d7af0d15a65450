#pragma once

// A curve of keys over time, as effects and set pieces animate values with:
// each key has a time, a value and in/out tangents, and the value between two
// keys follows the cubic Hermite segment those tangents shape. Outside the
// keys the curve clamps, loops or ping-pongs.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;
  float outTangent = 0;
};

enum class WrapMode { Clamp, Loop, PingPong };

class AnimationCurve {
 public:
  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> keys);
  // A straight line from (t0, v0) to (t1, v1).
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  // The curve a field value describes (see scene.h); nothing with `problem`
  // set when it is not one.
  static std::optional<AnimationCurve> FromJson(const nlohmann::json& value, std::string* problem = nullptr);

  // 0 for a curve without keys.
  float Evaluate(float time) const;
  // Keeps the keys sorted by time; returns the new key's index.
  int AddKey(Keyframe key);
  const std::vector<Keyframe>& Keys() const { return keys_; }
  int Length() const { return static_cast<int>(keys_.size()); }

  WrapMode preWrapMode = WrapMode::Clamp;
  WrapMode postWrapMode = WrapMode::Clamp;

 private:
  float WrapTime(float time) const;
  std::vector<Keyframe> keys_;
};

}  // namespace engine
