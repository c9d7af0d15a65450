/*
 * Evaluates a keyframe curve and builds one from JSON. The constructor and AddKey both keep keys_
 * sorted by time, which the binary search in Evaluate depends on. Evaluate first folds the time
 * into the key range through WrapTime, then blends the two surrounding keys using their tangents.
 * FromJson checks each key, sorts them through the constructor and then sets the wrap modes; the
 * first error ends it without a curve.
 */
#include "engine/animation_curve.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr std::size_t kMaxKeys = 4096;  // a curve from content is small; more is damage

bool Fail(std::string* problem, const std::string& what) {
  if (problem) *problem = what;
  return false;
}

bool ReadKey(const nlohmann::json& json, Keyframe& key, std::string* problem) {
  if (json.is_array()) {
    if (json.size() < 2 || json.size() > 4) return Fail(problem, "a key list needs 2 to 4 numbers");
    // The list form fills the fields in this order and leaves missing tangents at 0: [1, 5] is
    // time 1, value 5, both tangents 0.
    float* parts[] = {&key.time, &key.value, &key.inTangent, &key.outTangent};
    for (std::size_t i = 0; i < json.size(); ++i) {
      if (!json[i].is_number()) return Fail(problem, "a key holds something other than numbers");
      *parts[i] = json[i].get<float>();
    }
  } else if (json.is_object()) {
    const std::pair<const char*, float*> members[] = {{"time", &key.time},
                                                      {"value", &key.value},
                                                      {"inTangent", &key.inTangent},
                                                      {"outTangent", &key.outTangent}};
    for (const auto& [name, target] : members) {
      if (!json.contains(name)) continue;
      if (!json[name].is_number()) return Fail(problem, std::string("a key's \"") + name + "\" is not a number");
      *target = json[name].get<float>();
    }
  } else {
    return Fail(problem, "a key is neither a list nor an object");
  }
  // A JSON number such as 1e300 is a finite double but too large for a float, so the check comes
  // after the conversion.
  if (!std::isfinite(key.time) || !std::isfinite(key.value) || !std::isfinite(key.inTangent) ||
      !std::isfinite(key.outTangent)) {
    return Fail(problem, "a key holds a number out of range");
  }
  return true;
}

bool ReadWrap(const nlohmann::json& json, const char* member, WrapMode& out, std::string* problem) {
  // An absent member is no error; the curve keeps its default, Clamp.
  if (!json.contains(member)) return true;
  const nlohmann::json& value = json[member];
  if (value == "clamp") {
    out = WrapMode::Clamp;
  } else if (value == "loop") {
    out = WrapMode::Loop;
  } else if (value == "pingPong") {
    out = WrapMode::PingPong;
  } else {
    return Fail(problem, std::string("\"") + member + "\" is not \"clamp\", \"loop\" or \"pingPong\"");
  }
  return true;
}

}  // namespace

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
  // A stable sort keeps keys with equal times in their given order, which decides the values a
  // step jumps from and to.
  std::stable_sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  // Equal times would divide by zero, so they get a flat slope.
  const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0;
  return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

std::optional<AnimationCurve> AnimationCurve::FromJson(const nlohmann::json& value, std::string* problem) {
  if (!value.is_object() || !value.contains("keys") || !value["keys"].is_array()) {
    Fail(problem, "a curve needs a \"keys\" list");
    return std::nullopt;
  }
  const nlohmann::json& list = value["keys"];
  if (list.size() > kMaxKeys) {
    Fail(problem, "a curve has more than " + std::to_string(kMaxKeys) + " keys");
    return std::nullopt;
  }
  std::vector<Keyframe> keys;
  for (const nlohmann::json& entry : list) {
    Keyframe key;
    if (!ReadKey(entry, key, problem)) return std::nullopt;
    keys.push_back(key);
  }
  AnimationCurve curve(std::move(keys));
  if (!ReadWrap(value, "preWrap", curve.preWrapMode, problem) ||
      !ReadWrap(value, "postWrap", curve.postWrapMode, problem)) {
    return std::nullopt;
  }
  return curve;
}

int AnimationCurve::AddKey(Keyframe key) {
  // A new key goes after those with the same time: adding time 1 to keys at 0, 1, 1, 2 returns
  // index 3.
  const auto at =
      std::upper_bound(keys_.begin(), keys_.end(), key.time, [](float t, const Keyframe& k) { return t < k.time; });
  return static_cast<int>(keys_.insert(at, key) - keys_.begin());
}

float AnimationCurve::WrapTime(float time) const {
  // Needs at least one key; Evaluate returns before calling this on an empty curve.
  const float first = keys_.front().time, last = keys_.back().time;
  const float span = last - first;
  // With all keys at one time, the fmod calls below would divide by zero and give NaN.
  if (span <= 0) return first;
  const WrapMode mode = time < first ? preWrapMode : time > last ? postWrapMode : WrapMode::Clamp;
  switch (mode) {
    case WrapMode::Clamp: return std::clamp(time, first, last);
    case WrapMode::Loop: {
      // fmod keeps the sign of its first argument, so times before the first key need the shift.
      // With keys from 2 to 5 and time 1, the offset is -1, then 2, and the result is 4.
      float offset = std::fmod(time - first, span);
      if (offset < 0) offset += span;
      return first + offset;
    }
    case WrapMode::PingPong: {
      // One period runs forward and back. With keys from 0 to 2 and time 3, the offset 3 is past
      // the span, so the result is 4 - 3 = 1.
      float offset = std::fmod(time - first, 2 * span);
      if (offset < 0) offset += 2 * span;
      return first + (offset <= span ? offset : 2 * span - offset);
    }
  }
  return time;
}

float AnimationCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0;
  if (keys_.size() == 1 || !std::isfinite(time)) return keys_.front().value;
  const float t = WrapTime(time);
  // Finds the first key strictly later than t, so the key before it is at or before t. At the last
  // key's time there is no later key, and the last value is returned.
  const auto next =
      std::upper_bound(keys_.begin(), keys_.end(), t, [](float value, const Keyframe& k) { return value < k.time; });
  if (next == keys_.begin()) return keys_.front().value;
  if (next == keys_.end()) return keys_.back().value;
  const Keyframe& a = *(next - 1);
  const Keyframe& b = *next;
  const float dt = b.time - a.time;
  if (dt <= 0) return b.value;
  // s is the position between the keys, from 0 up to 1. With keys (0, 0) and (2, 10), zero
  // tangents and t = 0.5, s is 0.25, the second value's weight is 0.15625 and the result is
  // 1.5625.
  const float s = (t - a.time) / dt;
  const float s2 = s * s, s3 = s2 * s;
  // Cubic Hermite basis; tangents are slopes per second, so they scale by dt.
  return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * dt * a.outTangent + (-2 * s3 + 3 * s2) * b.value +
         (s3 - s2) * dt * b.inTangent;
}

}  // namespace engine
