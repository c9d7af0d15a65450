#pragma once

// Lists and maps in the engine's JSON text format, where a container is an
// object with named members: a list is {"target": [...]}, a map travels as
// its keys and values, {"keys": [...], "values": [...]}, because the format
// has no map type. Element types convert through nlohmann::json.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Tarnwell {

template <class... T>
class Serialization;

template <class T>
class Serialization<T> {
 public:
  Serialization() = default;
  explicit Serialization(std::vector<T> list) : target(std::move(list)) {}

  std::vector<T> ToList() const { return target; }

  std::string ToJson() const { return nlohmann::json{{"target", target}}.dump(); }
  // Nothing when the text is not such an object or an element does not convert.
  static std::optional<Serialization> FromJson(std::string_view text) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    Serialization out;
    try {
      if (auto member = json.find("target"); member != json.end()) out.target = member->get<std::vector<T>>();
    } catch (const nlohmann::json::exception&) {
      return std::nullopt;
    }
    return out;
  }

  std::vector<T> target;
};

template <class K, class V>
class Serialization<K, V> {
 public:
  Serialization() = default;
  explicit Serialization(std::map<K, V> map) : target(std::move(map)) {}

  std::map<K, V> ToDictionary() const { return target; }

  // Before writing, the map is copied into `keys` and `values`.
  void OnBeforeSerialize() {
    keys.clear();
    values.clear();
    for (const auto& [key, value] : target) {
      keys.push_back(key);
      values.push_back(value);
    }
  }
  // After reading, the map is rebuilt from the pairs both lists have.
  void OnAfterDeserialize() {
    target.clear();
    const std::size_t count = std::min(keys.size(), values.size());
    for (std::size_t i = 0; i < count; ++i) target.emplace(keys[i], values[i]);
  }

  std::string ToJson() {
    OnBeforeSerialize();
    return nlohmann::json{{"keys", keys}, {"values", values}}.dump();
  }
  static std::optional<Serialization> FromJson(std::string_view text) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    Serialization out;
    try {
      if (auto member = json.find("keys"); member != json.end()) out.keys = member->get<std::vector<K>>();
      if (auto member = json.find("values"); member != json.end()) out.values = member->get<std::vector<V>>();
    } catch (const nlohmann::json::exception&) {
      return std::nullopt;
    }
    out.OnAfterDeserialize();
    return out;
  }

  std::vector<K> keys;
  std::vector<V> values;
  std::map<K, V> target;
};

}  // namespace Tarnwell
