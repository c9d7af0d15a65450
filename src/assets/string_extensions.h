#pragma once

// Lenient number parsing and joining for the manifest and version file
// readers and writers. A text that is not a number of the asked type (or
// overflows it) reads as 0, because older or hand-edited files must still
// load; only an id list with a piece that is no number is refused.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace Strata {

class StringExtensions {
 public:
  // Decimal numbers; surrounding blanks and a leading "+" are accepted.
  static int IntValue(std::string_view s);
  static std::uint32_t UIntValue(std::string_view s);
  static std::uint64_t ULongValue(std::string_view s);
  static std::uint8_t ByteValue(std::string_view s);

  // Splits at every occurrence of `split`, drops empty pieces and parses
  // each piece as an int. Nothing left gives an empty list; a piece that is
  // not a number gives no value at all.
  static std::optional<std::vector<int>> IntArrayValue(std::string_view s, std::string_view split);

  // Every element's text form (decimal for numbers) joined by `separator`.
  template <class T>
  static std::string Join(std::string_view separator, const std::vector<T>& values) {
    return fmt::format("{}", fmt::join(values, separator));
  }

  // Pieces of `s` between occurrences of `separator`, empty ones kept.
  static std::vector<std::string_view> Split(std::string_view s, char separator);
};

}  // namespace Strata
