#pragma once

// A renderer's material: named shader values (floats, colours, vectors,
// texture offsets) and keywords. Every renderer owns its own instances, so
// changing one object's material never changes another's. A property exists
// when the object template declares it or once something sets it.

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "engine/math.h"

namespace engine {

class Material {
 public:
  explicit Material(std::string name = "Default-Material") : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // Reading a property that does not exist gives 0, black or zero.
  float GetFloat(std::string_view property) const;
  void SetFloat(std::string_view property, float value);
  Color GetColor(std::string_view property) const;
  void SetColor(std::string_view property, Color value);
  Vector4 GetVector(std::string_view property) const;
  void SetVector(std::string_view property, Vector4 value);
  Vector2 GetTextureOffset(std::string_view property) const;
  void SetTextureOffset(std::string_view property, Vector2 value);
  bool HasProperty(std::string_view property) const;

  // The main colour ("_Color") and main texture offset ("_MainTex").
  Color MainColor() const { return GetColor("_Color"); }
  void SetMainColor(Color value) { SetColor("_Color", value); }

  void EnableKeyword(std::string_view keyword) { keywords_.emplace(keyword); }
  void DisableKeyword(std::string_view keyword);
  bool IsKeywordEnabled(std::string_view keyword) const { return keywords_.contains(keyword); }

 private:
  std::string name_;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, Color, std::less<>> colors_;
  std::map<std::string, Vector4, std::less<>> vectors_;
  std::map<std::string, Vector2, std::less<>> offsets_;
  std::set<std::string, std::less<>> keywords_;
};

}  // namespace engine
