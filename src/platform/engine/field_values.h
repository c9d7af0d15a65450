#pragma once

// Reading a component's field values from a template or scene: the one
// reader for the engine's own components and the game's alike. A value of the
// wrong shape is reported once, with the component and field named, and the
// field keeps its default; an absent field is left alone.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/animation_curve.h"
#include "engine/math.h"
#include "engine/tracked.h"

namespace engine {

class Camera;
class Component;
class Material;
class Object;

class FieldValues {
 public:
  FieldValues(const Component& component, const nlohmann::json& fields) : component_(component), fields_(fields) {}

  bool Has(std::string_view name) const { return fields_.is_object() && fields_.contains(name); }
  const nlohmann::json* Raw(std::string_view name) const;

  void Read(std::string_view name, float& out) const;
  // Whole numbers in [min, max].
  void Read(std::string_view name, int& out, int min = -2147483647 - 1, int max = 2147483647) const;
  void Read(std::string_view name, bool& out) const;
  void Read(std::string_view name, std::string& out) const;
  void Read(std::string_view name, Vector2& out) const;
  void Read(std::string_view name, Vector3& out) const;
  void Read(std::string_view name, Vector4& out) const;
  void Read(std::string_view name, Color& out) const;
  void Read(std::string_view name, Rect& out) const;
  void Read(std::string_view name, AnimationCurve& out) const;
  // A list of references: the camera on each object, null where an item names
  // nothing or its object has no camera.
  void Read(std::string_view name, std::vector<Handle<Camera>>& out) const;
  // A reference to another object of the file, {"ref": "Root/Child"} (see
  // scene.h and Engine::ResolveReference); null when the field is absent or
  // names nothing.
  Object* Reference(std::string_view name) const;
  // A list of references, each null when it names nothing (an empty slot of
  // the list is no mistake); empty when the field is absent or not a list.
  std::vector<Object*> References(std::string_view name) const;

  // The same readings over a member of the fields, for nested records; a
  // member that is not an object reads as empty. `member` must outlive it.
  FieldValues Nested(const nlohmann::json& member) const { return FieldValues(component_, member); }

  // Warns about the field, naming the component.
  void Problem(std::string_view name, std::string_view what) const;

 private:
  const Component& component_;
  const nlohmann::json& fields_;
};

// Parses shapes shared by several readers; false when `json` is not one.
bool ParseColor(const nlohmann::json& json, Color& out);
bool ParseVector(const nlohmann::json& json, float* out, std::size_t count);

// A material from its description:
//   {"name": "Glow", "color": [1, 0, 0], "floats": {"_Clip": 10},
//    "colors": {"_IceColor": [1, 1, 1, 1]}, "vectors": {"_Wind": [1, 0, 0, 0]},
//    "textureOffsets": {"_MainTex": [0, 0]}, "keywords": ["_ENABLEDICE_ON"]}
// "color" is the main colour ("_Color"). Problems go to `problem`.
bool ReadMaterial(const nlohmann::json& json, Material& out, std::string& problem);

}  // namespace engine
