// Lua values read into native ones: the one reader every binding uses to take
// a script value apart (argument lists for the server, JSON, loose scalars).
//
// A table keeps what the script's table held: its array part 1..n in order and
// every key/value pair in the table's iteration order. Tables are shared
// (held by pointer). When asked to, the reader keeps identity: the same Lua
// table read again, unchanged since the last read, gives the very same native
// table object, so a native cache that keys on identity recognises it. A table
// changed in between gives a fresh object (the old one still holds what was
// read then).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

struct lua_State;

namespace lua {

struct Table;
using TablePtr = std::shared_ptr<const Table>;

// A value of a kind that has no native form here (a function, a userdata, a
// coroutine ...); keeps the kind's name for error texts.
struct Other {
  std::string typeName;
  bool operator==(const Other&) const = default;
};

// A light userdata holding NULL: the JSON null of the cjson module.
struct NullPointer {
  bool operator==(const NullPointer&) const = default;
};

// One script value: nil, a boolean, a number (Lua numbers are doubles), a
// string, a table, the JSON null, or another kind.
using Value = std::variant<std::monostate, bool, double, std::string, TablePtr, NullPointer, Other>;

struct Table {
  std::vector<Value> array;                      // elements 1..n, n = the table's length
  std::vector<std::pair<Value, Value>> entries;  // every pair, in iteration order
};

struct ReadOptions {
  // Tables nested more than this many levels below the value read throw
  // lua::Error (and so does a table that contains itself).
  int maxDepth = 32;
  // Same unchanged Lua table, same native object (see above).
  bool keepIdentity = false;
  // When false a table is read as Other{"table"} without walking it, for
  // callers that only take scalars.
  bool readTables = true;
};

// Reads the value at `index`. Throws lua::Error for nesting beyond
// options.maxDepth; leaves the stack as it was.
Value ReadValue(lua_State* L, int index, const ReadOptions& options = {});

// A value's kind as Lua names it ("nil", "boolean", "number", "string",
// "table", "userdata" for the JSON null, or the other kind's own name).
std::string TypeName(const Value& value);

// Whether two values are the same: equal scalars, or the very same table.
bool SameValue(const Value& a, const Value& b);

}  // namespace lua
