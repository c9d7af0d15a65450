#pragma once

// Reading the set pieces' field values from a template or scene. A value of
// the wrong shape is a warning naming the component and the field, and the
// field keeps what it had; an absent field is left alone.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/animation_curve.h"
#include "engine/camera.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/tracked.h"

namespace setpieces {

class FieldReader {
 public:
  FieldReader(const engine::Component& component, const nlohmann::json& fields)
      : component_(component), fields_(fields) {}

  const nlohmann::json* Raw(std::string_view name) const;
  void Float(std::string_view name, float& out) const;
  void Int(std::string_view name, int& out) const;
  void Bool(std::string_view name, bool& out) const;
  void String(std::string_view name, std::string& out) const;
  void Vector(std::string_view name, engine::Vector3& out) const;
  void Curve(std::string_view name, engine::AnimationCurve& out) const;
  // {"ref": "Root/Child"}: the object it names, or null.
  engine::Object* Reference(std::string_view name) const;
  void Cameras(std::string_view name, std::vector<engine::Handle<engine::Camera>>& out) const;
  // A list of references, each null when it names nothing.
  std::vector<engine::Object*> References(std::string_view name) const;
  // The same readings over a member object of the fields, for nested records.
  FieldReader Nested(const nlohmann::json& member) const { return FieldReader(component_, member); }

  void Problem(std::string_view name, std::string_view what) const;

 private:
  const engine::Component& component_;
  const nlohmann::json& fields_;
};

}  // namespace setpieces
