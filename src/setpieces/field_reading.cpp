/*
 * Copies values out of a JSON object into a component's fields, checking the shape first. The
 * typed readers share one path: Raw finds the value, a missing one returns early, and a bad one
 * goes to Problem, which logs it without stopping the load. The reader keeps references to the
 * component and the JSON, so both must outlive it.
 */
#include "setpieces/field_reading.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"

namespace setpieces {

const nlohmann::json* FieldReader::Raw(std::string_view name) const {
  // Anything but an object counts as having no fields, so a malformed record reads as absent
  // values. The returned pointer leads into the JSON itself.
  if (!fields_.is_object()) return nullptr;
  auto it = fields_.find(name);
  return it == fields_.end() ? nullptr : &*it;
}

void FieldReader::Problem(std::string_view name, std::string_view what) const {
  engine::Log::Warning("===-" + component_.ClassName() + " on \"" + component_.GetObject().Name() + "\": field \"" +
                       std::string(name) + "\" " + std::string(what));
}

void FieldReader::Float(std::string_view name, float& out) const {
  const nlohmann::json* v = Raw(name);
  if (!v) return;
  if (!v->is_number() || !std::isfinite(v->get<double>())) return Problem(name, "is not a number");
  out = v->get<float>();
}

void FieldReader::Int(std::string_view name, int& out) const {
  const nlohmann::json* v = Raw(name);
  if (!v) return;
  // Whole numbers must be stored as such: 3 passes, 3.0 does not. The range is symmetric, so
  // -2147483648 is refused too.
  if (!v->is_number_integer() || v->get<long long>() < -2147483647 || v->get<long long>() > 2147483647) {
    return Problem(name, "is not a whole number");
  }
  out = v->get<int>();
}

void FieldReader::Bool(std::string_view name, bool& out) const {
  const nlohmann::json* v = Raw(name);
  if (!v) return;
  if (!v->is_boolean()) return Problem(name, "is not true or false");
  out = v->get<bool>();
}

void FieldReader::String(std::string_view name, std::string& out) const {
  const nlohmann::json* v = Raw(name);
  if (!v) return;
  if (!v->is_string()) return Problem(name, "is not a text");
  out = v->get<std::string>();
}

void FieldReader::Vector(std::string_view name, engine::Vector3& out) const {
  const nlohmann::json* v = Raw(name);
  if (!v) return;
  if (!v->is_array() || v->size() != 3 || !(*v)[0].is_number() || !(*v)[1].is_number() || !(*v)[2].is_number()) {
    return Problem(name, "is not [x, y, z]");
  }
  const engine::Vector3 read{(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>()};
  // Tested after the conversion to float, and before out is written, so out never ends up with
  // only some coordinates replaced.
  if (!std::isfinite(read.x) || !std::isfinite(read.y) || !std::isfinite(read.z)) return Problem(name, "is not finite");
  out = read;
}

void FieldReader::Curve(std::string_view name, engine::AnimationCurve& out) const {
  const nlohmann::json* v = Raw(name);
  if (!v) return;
  std::string problem;
  if (auto curve = engine::AnimationCurve::FromJson(*v, &problem)) {
    out = std::move(*curve);
  } else {
    Problem(name, "is not a curve: " + problem);
  }
}

engine::Object* FieldReader::Reference(std::string_view name) const {
  const nlohmann::json* v = Raw(name);
  // An explicit null is a valid way to name no object and gives no warning.
  if (!v || v->is_null()) return nullptr;
  engine::Object* found = component_.GetEngine().ResolveReference(*v);
  if (!found) Problem(name, "names no object");
  return found;
}

std::vector<engine::Object*> FieldReader::References(std::string_view name) const {
  std::vector<engine::Object*> found;
  const nlohmann::json* v = Raw(name);
  if (!v) return found;
  if (!v->is_array()) {
    Problem(name, "is not a list");
    return found;
  }
  // An item that resolves to nothing stays as null, so positions match the JSON list: three items
  // give three entries.
  for (const nlohmann::json& item : *v) found.push_back(component_.GetEngine().ResolveReference(item));
  return found;
}

void FieldReader::Cameras(std::string_view name, std::vector<engine::Handle<engine::Camera>>& out) const {
  if (!Raw(name)) return;
  out.clear();
  for (engine::Object* object : References(name)) {
    // An object without a camera becomes an empty handle, again keeping positions.
    out.emplace_back(object ? object->GetComponent<engine::Camera>() : nullptr);
  }
}

}  // namespace setpieces
