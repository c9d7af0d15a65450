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
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace Mina {

// JSON whose member order is part of the format (requests) or of the meaning
// (batch replies are walked in member order).
using Json = nlohmann::ordered_json;
using JsonPtr = std::shared_ptr<const Json>;

struct ArgTable;
using ArgTablePtr = std::shared_ptr<const ArgTable>;

// A script value of a kind the protocol cannot carry (a bool, a function, a
// userdata ...); it keeps the kind's name for the error line.
struct ArgUnsupported {
  std::string typeName;
  bool operator==(const ArgUnsupported&) const = default;
};

// One script value: nil, a number (the scripts' numbers are doubles), a 32-bit
// integer, a string, a table, or an unsupported kind.
using ArgValue = std::variant<std::monostate, double, std::int32_t, std::string, ArgTablePtr, ArgUnsupported>;

struct ArgTable {
  std::vector<ArgValue> array;                         // elements 1..n, n = the table's length
  std::vector<std::pair<ArgValue, ArgValue>> entries;  // every pair, in iteration order
};

using ArgList = std::vector<ArgValue>;
using ArgListPtr = std::shared_ptr<const ArgList>;

// Builds a shared argument list from C++ values ("key", 1.5, "name", "x" ...).
template <class... T>
ArgListPtr MakeArgList(T&&... values) {
  return std::make_shared<const ArgList>(ArgList{ArgValue(std::forward<T>(values))...});
}

// The nearest 32-bit integer, a value exactly halfway going to the even
// neighbour. Throws std::out_of_range outside the 32-bit range (and for NaN).
std::int32_t ToInt32Even(double value);

// A value's kind as the scripts name it ("nil", "number", "string", "table"
// or the unsupported kind's own name).
std::string ArgTypeName(const ArgValue& value);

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

// Identity of two argument lists for the loading cache: both absent, or both
// present with the same length and every element the very same object. Only
// tables are objects with an identity; a number or string from one list is
// never the same object as one from another list (the same list is the same
// in every element, of course).
bool SameArgumentObjects(const ArgListPtr& a, const ArgListPtr& b);

}  // namespace Mina
