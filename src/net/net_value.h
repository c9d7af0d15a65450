#pragma once

// The values the scripts hand to the game-server client: request argument
// lists (flat key, value, key, value ...) and the tables inside them, plus the
// rules that turn them into JSON for the wire.
//
// A table keeps what the scripts' table held: its array part 1..n (in order)
// and every key/value pair in the table's iteration order. Tables are shared
// (held by pointer), so the same table handed twice is the very same object.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "lua/value.h"

namespace Mina {

// JSON whose member order is part of the format (requests) or of the meaning
// (batch replies are walked in member order).
using Json = nlohmann::ordered_json;
using JsonPtr = std::shared_ptr<const Json>;

// Script values as the binding layer reads them: nil, a boolean, a number
// (the scripts' numbers are doubles), a string, a table, or another kind
// (kept by its name for the error line). Booleans and other kinds cannot
// travel in a request.
using ArgValue = lua::Value;
using ArgTable = lua::Table;
using ArgTablePtr = lua::TablePtr;
using ArgUnsupported = lua::Other;

using ArgList = std::vector<ArgValue>;
// A list read from one script table shares that table's identity: the same
// table handed twice, unchanged, is the same list (see ReadArgList).
using ArgListPtr = std::shared_ptr<const ArgList>;

namespace detail {
template <class T>
ArgValue ToArgValue(T&& value) {
  if constexpr (std::is_arithmetic_v<std::remove_cvref_t<T>> && !std::is_same_v<std::remove_cvref_t<T>, bool>) {
    return static_cast<double>(value);
  } else {
    return ArgValue(std::forward<T>(value));
  }
}
}  // namespace detail

// Builds a shared argument list from C++ values ("key", 1.5, "name", "x" ...);
// whole numbers become doubles, as the scripts' numbers are.
template <class... T>
ArgListPtr MakeArgList(T&&... values) {
  return std::make_shared<const ArgList>(ArgList{detail::ToArgValue(std::forward<T>(values))...});
}

// The nearest 32-bit integer, a value exactly halfway going to the even
// neighbour. Throws std::out_of_range outside the 32-bit range (and for NaN).
std::int32_t ToInt32Even(double value);

// A value's kind as the scripts name it ("nil", "boolean", "number", ...).
inline std::string ArgTypeName(const ArgValue& value) { return lua::TypeName(value); }

// The text form of a table key: a whole number without fraction ("1"), other
// numbers in shortest round-trip form, strings as they are.
std::string ArgKeyText(const ArgValue& key);

// Table-to-object conversion: one member per pair in iteration order, named by
// the key's text; numbers become 32-bit integers, strings stay, tables nest;
// nil values and other kinds are left out. Numbers outside the 32-bit range
// throw std::out_of_range.
Json AnalyzeTableToJson(const ArgTable& table);

// A table as an array: elements 1..n converted as above (tables become objects),
// nil elements and other kinds left out.
Json TableToJsonArray(const ArgTable& table);

// Identity of two argument lists for the loading cache: the same list, both
// absent, or both present with the same length and every element the very
// same object. Only tables are objects with an identity; a number or string
// from one list is never the same object as one from another list (the same
// list is the same in every element, of course).
bool SameArgumentObjects(const ArgListPtr& a, const ArgListPtr& b);

}  // namespace Mina
