/*
 * Parses numbers and splits text for callers that prefer a fallback to an exception. The four
 * single-value readers share ParseDecimal and turn its empty result into 0, so they cannot tell
 * "0" from bad text. IntArrayValue uses the same parser but passes the failure on.
 */
#include "assets/string_extensions.h"

#include <charconv>

namespace Strata {

namespace {

std::string_view TrimBlanks(std::string_view s) {
  constexpr std::string_view blanks = " \t\r\n";
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

// The whole (trimmed) text must be one decimal number that fits T.
template <class T>
std::optional<T> ParseDecimal(std::string_view s) {
  s = TrimBlanks(s);
  // std::from_chars does not accept a leading plus sign, so it is removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The end test refuses trailing text such as "12a"; the error test refuses overflow, so "256"
  // read as a byte gives 0.
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

int StringExtensions::IntValue(std::string_view s) { return ParseDecimal<int>(s).value_or(0); }

std::uint32_t StringExtensions::UIntValue(std::string_view s) { return ParseDecimal<std::uint32_t>(s).value_or(0); }

std::uint64_t StringExtensions::ULongValue(std::string_view s) { return ParseDecimal<std::uint64_t>(s).value_or(0); }

std::uint8_t StringExtensions::ByteValue(std::string_view s) { return ParseDecimal<std::uint8_t>(s).value_or(0); }

std::optional<std::vector<int>> StringExtensions::IntArrayValue(std::string_view s, std::string_view split) {
  std::vector<int> values;
  // An empty separator would be found at position 0 and remove nothing, so the loop would never
  // end.
  if (split.empty()) split = ",";
  while (true) {
    const auto at = s.find(split);
    const std::string_view piece = s.substr(0, at);
    // "1,,3" gives 1 and 3, but in "1, ,3" the blank piece is not empty and refuses the whole
    // list.
    if (!piece.empty()) {
      const auto value = ParseDecimal<int>(piece);
      if (!value) return std::nullopt;
      values.push_back(*value);
    }
    if (at == std::string_view::npos) break;
    s.remove_prefix(at + split.size());
  }
  return values;
}

// The pieces are views into the caller's text, which must outlive them. Even an empty text gives
// one empty piece.
std::vector<std::string_view> StringExtensions::Split(std::string_view s, char separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const auto at = s.find(separator);
    pieces.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    s.remove_prefix(at + 1);
  }
}

}  // namespace Strata
