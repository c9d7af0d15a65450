/*
 * Keeps four separate value maps, one per type, behind two shared templates: getters go through
 * Lookup, setters through Store. The same name can hold a float and a colour at once, and setting
 * one leaves the other alone.
 */
#include "engine/material.h"

namespace engine {
namespace {

template <class Map, class Value>
Value Lookup(const Map& map, std::string_view property, Value fallback) {
  // The maps compare with std::less<>, so a string_view is searched for without building a
  // std::string. A miss returns the fallback and inserts nothing, so reading never makes
  // HasProperty true.
  const auto found = map.find(property);
  return found == map.end() ? fallback : found->second;
}

template <class Map, class Value>
void Store(Map& map, std::string_view property, Value value) {
  const auto found = map.find(property);
  if (found != map.end()) {
    found->second = value;
  } else {
    // The key string is built only on the first set of a name.
    map.emplace(std::string(property), value);
  }
}

}  // namespace

float Material::GetFloat(std::string_view property) const { return Lookup(floats_, property, 0.0f); }
void Material::SetFloat(std::string_view property, float value) { Store(floats_, property, value); }
Color Material::GetColor(std::string_view property) const { return Lookup(colors_, property, Color::Black()); }
void Material::SetColor(std::string_view property, Color value) { Store(colors_, property, value); }
Vector4 Material::GetVector(std::string_view property) const { return Lookup(vectors_, property, Vector4{}); }
void Material::SetVector(std::string_view property, Vector4 value) { Store(vectors_, property, value); }
Vector2 Material::GetTextureOffset(std::string_view property) const { return Lookup(offsets_, property, Vector2{}); }
void Material::SetTextureOffset(std::string_view property, Vector2 value) { Store(offsets_, property, value); }

bool Material::HasProperty(std::string_view property) const {
  return floats_.contains(property) || colors_.contains(property) || vectors_.contains(property) ||
         offsets_.contains(property);
}

void Material::DisableKeyword(std::string_view keyword) {
  // Before C++23 std::set::erase takes no string_view key, hence the find first. An absent keyword
  // is ignored.
  const auto found = keywords_.find(keyword);
  if (found != keywords_.end()) keywords_.erase(found);
}

}  // namespace engine
