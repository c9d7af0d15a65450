/*
 * Converts script values to JSON and compares argument lists by identity. AnalyzeTableToJson and
 * TableToJsonArray both pass each value through ConvertElement, which calls AnalyzeTableToJson
 * again for nested tables, so numbers are rounded and range-checked by ToInt32Even at every depth.
 */
#include "net/net_value.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Mina {

std::int32_t ToInt32Even(double value) {
  const double floor = std::floor(value);
  // The fraction is measured from the floor, for negative values too: 2.5 gives 2, 3.5 gives 4,
  // and -2.5 has floor -3, which is odd, so it gives -2.
  const double fraction = value - floor;
  double rounded = floor;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0)) {
    rounded = floor + 1.0;
  }
  // The negated test also rejects NaN.
  if (!(rounded >= std::numeric_limits<std::int32_t>::min() && rounded <= std::numeric_limits<std::int32_t>::max())) {
    throw std::out_of_range("Value was either too large or too small for an Int32.");
  }
  return static_cast<std::int32_t>(rounded);
}

std::string ArgKeyText(const ArgValue& key) {
  if (const auto* text = std::get_if<std::string>(&key)) return *text;
  if (const auto* number = std::get_if<double>(&key)) {
    char buffer[32];
    // The shortest form of a double fits well within 32 characters, so the error code needs no
    // test.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, *number);
    return std::string(buffer, result.ptr);
  }
  return ArgTypeName(key);
}

namespace {

// A number, string or table as JSON; nothing for nil and other kinds.
bool ConvertElement(const ArgValue& value, Json& out) {
  if (const auto* number = std::get_if<double>(&value)) {
    out = ToInt32Even(*number);
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    out = *text;
  } else if (const auto* table = std::get_if<ArgTablePtr>(&value); table && *table) {
    // Nested tables become objects even inside an array: {10, 20} turns into {"1": 10, "2": 20}.
    out = AnalyzeTableToJson(**table);
  } else {
    return false;
  }
  return true;
}

}  // namespace

Json AnalyzeTableToJson(const ArgTable& table) {
  Json object = Json::object();
  for (const auto& [key, value] : table.entries) {
    Json member;
    // Keys with equal text, such as 1 and "1", share one member, and the later value wins.
    if (ConvertElement(value, member)) object[ArgKeyText(key)] = std::move(member);
  }
  return object;
}

Json TableToJsonArray(const ArgTable& table) {
  Json array = Json::array();
  for (const auto& element : table.array) {
    Json converted;
    // Skipped elements leave no gap: 5, true, 7 gives [5, 7].
    if (ConvertElement(element, converted)) array.push_back(std::move(converted));
  }
  return array;
}

bool SameArgumentObjects(const ArgListPtr& a, const ArgListPtr& b) {
  if (a == b) return true;
  if (!a || !b || a->size() != b->size()) return false;
  for (std::size_t i = 0; i < a->size(); ++i) {
    const auto* left = std::get_if<ArgTablePtr>(&(*a)[i]);
    const auto* right = std::get_if<ArgTablePtr>(&(*b)[i]);
    // Compares pointers, not contents. Two separate empty lists never get here and count as the
    // same.
    if (!left || !right || *left != *right) return false;
  }
  return true;
}

}  // namespace Mina
