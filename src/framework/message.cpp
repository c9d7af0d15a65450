/*
 * Renders messages as text by trying a fixed list of body types in turn; a type outside the list
 * gives its implementation-defined type name.
 */
#include "framework/message.h"

#include <type_traits>

#include <fmt/format.h>

namespace {

// Needs the exact stored type, without conversion: a long holding 5 fails the int attempt and
// becomes "5" at the long one. On a mismatch the text is left untouched.
template <class T>
bool AppendIf(const std::any& body, std::string& text) {
  const T* value = std::any_cast<T>(&body);
  if (value == nullptr) return false;
  if constexpr (std::is_same_v<T, bool>) {
    text = *value ? "True" : "False";
  } else if constexpr (std::is_same_v<T, const char*>) {
    text = *value != nullptr ? *value : "null";
  } else {
    text = fmt::format("{}", *value);
  }
  return true;
}

}  // namespace

std::string BodyText(const std::any& body) {
  if (!body.has_value()) return "null";
  std::string text;
  if (AppendIf<std::string>(body, text) || AppendIf<const char*>(body, text) || AppendIf<bool>(body, text) ||
      AppendIf<int>(body, text) || AppendIf<long>(body, text) || AppendIf<long long>(body, text) ||
      AppendIf<float>(body, text) || AppendIf<double>(body, text)) {
    return text;
  }
  return body.type().name();
}

std::string Message::ToString() const {
  return "Name: " + m_name + ", Body: " + BodyText(m_body) + ", Type: " + (m_type.empty() ? "null" : m_type);
}
