/*
 * Turns JSON values into typed component fields and material properties. Each Read fetches its
 * member through Raw, returns silently when it is absent, and leaves the output untouched, with a
 * warning through Problem, when the shape is wrong. References are resolved by the component's
 * engine, and a camera list is built on top of them. ReadMaterial works differently: it applies
 * values as it goes and hands the first problem back as text instead of logging it.
 */
#include "engine/field_values.h"

#include <cmath>
#include <limits>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/material.h"
#include "engine/object.h"

namespace engine {

// Needs exactly `count` finite numbers. Elements are written as they pass, so [1, "x"] stores the
// 1 before returning false; callers here pass a scratch variable and copy it only on success.
bool ParseVector(const nlohmann::json& json, float* out, std::size_t count) {
  if (!json.is_array() || json.size() != count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!json[i].is_number()) return false;
    const double value = json[i].get<double>();
    // Checked as a double before narrowing: 1e39 is finite here but lies beyond the largest float,
    // about 3.4e38.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) return false;
    out[i] = static_cast<float>(value);
  }
  return true;
}

bool ParseColor(const nlohmann::json& json, Color& out) {
  // Alpha starts at 1, so [1, 0, 0] is opaque red. The size test below also keeps ParseVector
  // within these four floats.
  float c[4] = {0, 0, 0, 1};
  if (!(json.is_array() && (json.size() == 3 || json.size() == 4) && ParseVector(json, c, json.size()))) return false;
  out = {c[0], c[1], c[2], c[3]};
  return true;
}

const nlohmann::json* FieldValues::Raw(std::string_view name) const {
  if (!Has(name)) return nullptr;
  // The const operator[] must not be used with a missing key, hence the Has test first. The
  // pointer leads into the caller's JSON and is good only as long as that lives.
  return &fields_[std::string(name)];
}

void FieldValues::Problem(std::string_view name, std::string_view what) const {
  Log::Warning(component_.ClassName() + " on '" + component_.GetObject().Name() + "': field \"" + std::string(name) +
               "\" " + std::string(what) + "; its default is kept");
}

void FieldValues::Read(std::string_view name, float& out) const {
  const nlohmann::json* v = Raw(name);
  if (!v) return;
  if (!v->is_number() || !std::isfinite(v->get<double>())) return Problem(name, "is not a number");
  out = v->get<float>();
}

void FieldValues::Read(std::string_view name, int& out, int min, int max) const {
  const nlohmann::json* v = Raw(name);
  if (!v) return;
  // A value written 3.0 is stored as a float and refused although it is whole. The range is
  // compared as long long, so 3000000000 is reported instead of being cut down by the cast to int.
  if (!v->is_number_integer() || v->get<long long>() < min || v->get<long long>() > max) {
    return Problem(name, "is not a whole number from " + std::to_string(min) + " to " + std::to_string(max));
  }
  out = static_cast<int>(v->get<long long>());
}

void FieldValues::Read(std::string_view name, bool& out) const {
  const nlohmann::json* v = Raw(name);
  if (!v) return;
  if (!v->is_boolean()) return Problem(name, "is not true or false");
  out = v->get<bool>();
}

void FieldValues::Read(std::string_view name, std::string& out) const {
  const nlohmann::json* v = Raw(name);
  if (!v) return;
  if (!v->is_string()) return Problem(name, "is not a text");
  out = v->get<std::string>();
}

void FieldValues::Read(std::string_view name, Vector2& out) const {
  const nlohmann::json* v = Raw(name);
  float f[2];
  if (!v) return;
  if (!ParseVector(*v, f, 2)) return Problem(name, "is not a list of two numbers");
  out = {f[0], f[1]};
}

void FieldValues::Read(std::string_view name, Vector3& out) const {
  const nlohmann::json* v = Raw(name);
  float f[3];
  if (!v) return;
  if (!ParseVector(*v, f, 3)) return Problem(name, "is not a list of three numbers");
  out = {f[0], f[1], f[2]};
}

void FieldValues::Read(std::string_view name, Vector4& out) const {
  const nlohmann::json* v = Raw(name);
  float f[4];
  if (!v) return;
  if (!ParseVector(*v, f, 4)) return Problem(name, "is not a list of four numbers");
  out = {f[0], f[1], f[2], f[3]};
}

void FieldValues::Read(std::string_view name, Color& out) const {
  const nlohmann::json* v = Raw(name);
  if (!v) return;
  if (!ParseColor(*v, out)) return Problem(name, "is not a colour [r, g, b] or [r, g, b, a]");
}

void FieldValues::Read(std::string_view name, Rect& out) const {
  const nlohmann::json* v = Raw(name);
  float f[4];
  if (!v) return;
  if (!ParseVector(*v, f, 4)) return Problem(name, "is not a rectangle [x, y, width, height]");
  out = {f[0], f[1], f[2], f[3]};
}

void FieldValues::Read(std::string_view name, AnimationCurve& out) const {
  const nlohmann::json* v = Raw(name);
  if (!v) return;
  std::string problem;
  // On failure the curve parser's own explanation is added to the warning.
  if (auto curve = AnimationCurve::FromJson(*v, &problem)) {
    out = std::move(*curve);
  } else {
    Problem(name, "is not a curve: " + problem);
  }
}

Object* FieldValues::Reference(std::string_view name) const {
  const nlohmann::json* v = Raw(name);
  // An explicit null means "no object" and passes without a warning, unlike a reference that fails
  // to resolve.
  if (!v || v->is_null()) return nullptr;
  Object* found = component_.GetEngine().ResolveReference(*v);
  if (!found) Problem(name, "names no object of the file or the scene");
  return found;
}

std::vector<Object*> FieldValues::References(std::string_view name) const {
  std::vector<Object*> found;
  const nlohmann::json* v = Raw(name);
  if (!v) return found;
  if (!v->is_array()) {
    Problem(name, "is not a list");
    return found;
  }
  // Unresolved items are kept as null, so result i always belongs to list item i.
  for (const nlohmann::json& item : *v) found.push_back(component_.GetEngine().ResolveReference(item));
  return found;
}

void FieldValues::Read(std::string_view name, std::vector<Handle<Camera>>& out) const {
  const nlohmann::json* v = Raw(name);
  if (!v) return;
  // Tested here although References tests it too: its empty result would not tell a wrong shape,
  // which keeps the old cameras, from an empty list, which clears them.
  if (!v->is_array()) return Problem(name, "is not a list");
  out.clear();
  for (Object* object : References(name)) out.emplace_back(object ? object->GetComponent<Camera>() : nullptr);
}

namespace {

// Reads one object of property values, such as "floats": each value is parsed into a fresh Value
// and handed to `set`. An absent member counts as success. The first bad value ends the reading,
// with the properties before it already set.
template <class Value, class Parse, class Set>
bool ReadNamedValues(const nlohmann::json& json, const char* member, Parse parse, Set set, std::string& problem) {
  if (!json.contains(member)) return true;
  const nlohmann::json& values = json[member];
  if (!values.is_object()) {
    problem = std::string("\"") + member + "\" is not an object";
    return false;
  }
  for (const auto& [property, value] : values.items()) {
    Value parsed{};
    if (!parse(value, parsed)) {
      problem = std::string("\"") + member + "\" value \"" + property + "\" has the wrong shape";
      return false;
    }
    set(property, parsed);
  }
  return true;
}

}  // namespace

// Changes `out` step by step, so a false return can leave it partly filled: with a good "color"
// and a bad "floats", the new colour stays. A caller that needs all or nothing must read into a
// material it can discard.
bool ReadMaterial(const nlohmann::json& json, Material& out, std::string& problem) {
  if (!json.is_object()) {
    problem = "a material is not an object";
    return false;
  }
  if (json.contains("name")) {
    if (!json["name"].is_string()) {
      problem = "a material's \"name\" is not a text";
      return false;
    }
    out.SetName(json["name"].get<std::string>());
  }
  if (json.contains("color")) {
    Color c;
    if (!ParseColor(json["color"], c)) {
      problem = "a material's \"color\" is not a colour";
      return false;
    }
    out.SetMainColor(c);
  }
  // Wrapping the value in a one-element array gives single floats the same finite and range checks
  // as vectors.
  auto number = [](const nlohmann::json& v, float& f) { return ParseVector(nlohmann::json::array({v}), &f, 1); };
  auto vector4 = [](const nlohmann::json& v, Vector4& out) {
    float f[4];
    if (!ParseVector(v, f, 4)) return false;
    out = {f[0], f[1], f[2], f[3]};
    return true;
  };
  auto vector2 = [](const nlohmann::json& v, Vector2& out) {
    float f[2];
    if (!ParseVector(v, f, 2)) return false;
    out = {f[0], f[1]};
    return true;
  };
  // The || chain stops at the first group that fails, so `problem` keeps the message of that group
  // and later groups are not applied.
  if (!ReadNamedValues<float>(
          json, "floats", number, [&](const std::string& p, float v) { out.SetFloat(p, v); }, problem) ||
      !ReadNamedValues<Color>(
          json, "colors", ParseColor, [&](const std::string& p, Color v) { out.SetColor(p, v); }, problem) ||
      !ReadNamedValues<Vector4>(
          json, "vectors", vector4, [&](const std::string& p, Vector4 v) { out.SetVector(p, v); }, problem) ||
      !ReadNamedValues<Vector2>(
          json, "textureOffsets", vector2, [&](const std::string& p, Vector2 v) { out.SetTextureOffset(p, v); },
          problem)) {
    return false;
  }
  if (json.contains("keywords")) {
    if (!json["keywords"].is_array()) {
      problem = "a material's \"keywords\" is not a list";
      return false;
    }
    // Keywords are only switched on; those already enabled on `out` and not listed here are left
    // as they are.
    for (const nlohmann::json& k : json["keywords"]) {
      if (!k.is_string()) {
        problem = "a material keyword is not a text";
        return false;
      }
      out.EnableKeyword(k.get<std::string>());
    }
  }
  return true;
}

}  // namespace engine
