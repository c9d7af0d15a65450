#include "lua/value.h"

#include <bit>
#include <new>

#include "lua/core.h"
#include "lua/stack.h"

namespace lua {
namespace {

// Registry keys: the weak-keyed table Lua table -> identity cell, and the
// metatable of those cells.
char identityTableKey;
char identityCellMetatableKey;

// What the identity table maps a Lua table to: the native table last read
// from it. Weak, so the native side alone decides how long it lives.
struct IdentityCell {
  std::weak_ptr<const Table> table;
};

int AbsoluteIndex(lua_State* L, int index) {
  return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

int CollectIdentityCell(lua_State* L) {
  static_cast<IdentityCell*>(lua_touserdata(L, 1))->~IdentityCell();
  return 0;
}

void PushIdentityCellMetatable(lua_State* L) {
  lua_pushlightuserdata(L, &identityCellMetatableKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, CollectIdentityCell);
  lua_setfield(L, -2, "__gc");
  lua_pushlightuserdata(L, &identityCellMetatableKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

void PushIdentityTable(lua_State* L) {
  lua_pushlightuserdata(L, &identityTableKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "k");  // an entry goes when its Lua table is collected
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, &identityTableKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// The cell of the Lua table at `table` (absolute), created when missing.
IdentityCell& CellOf(lua_State* L, int table) {
  GrowStack(L, 4);
  PushIdentityTable(L);
  lua_pushvalue(L, table);
  lua_rawget(L, -2);
  if (lua_type(L, -1) == LUA_TUSERDATA) {
    auto* cell = static_cast<IdentityCell*>(lua_touserdata(L, -1));
    lua_pop(L, 2);  // the identity table keeps the cell alive
    return *cell;
  }
  lua_pop(L, 1);
  auto* cell = ::new (lua_newuserdata(L, sizeof(IdentityCell))) IdentityCell{};
  PushIdentityCellMetatable(L);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, table);
  lua_insert(L, -2);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return *cell;
}

bool SameContent(const Table& a, const Table& b) {
  if (a.array.size() != b.array.size() || a.entries.size() != b.entries.size()) return false;
  for (std::size_t i = 0; i < a.array.size(); ++i) {
    if (!SameValue(a.array[i], b.array[i])) return false;
  }
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    if (!SameValue(a.entries[i].first, b.entries[i].first) || !SameValue(a.entries[i].second, b.entries[i].second)) {
      return false;
    }
  }
  return true;
}

// The 1-based position in an array part of `size` elements that `key`
// names, or 0.
std::size_t ArrayPosition(const Value& key, std::size_t size) {
  const auto* number = std::get_if<double>(&key);
  if (number == nullptr || !(*number >= 1 && *number <= static_cast<double>(size))) return 0;
  const auto position = static_cast<std::size_t>(*number);
  return static_cast<double>(position) == *number ? position : 0;
}

class Reader {
 public:
  Reader(lua_State* L, const ReadOptions& options) : L_(L), options_(options) {}

  Value Read(int index, int depth) {
    switch (lua_type(L_, index)) {
      case LUA_TNONE:
      case LUA_TNIL: return std::monostate{};
      case LUA_TBOOLEAN: return lua_toboolean(L_, index) != 0;
      case LUA_TNUMBER: return static_cast<double>(lua_tonumber(L_, index));
      case LUA_TSTRING: {
        std::size_t length = 0;
        const char* text = lua_tolstring(L_, index, &length);
        return std::string(text, length);
      }
      case LUA_TLIGHTUSERDATA:
        if (lua_touserdata(L_, index) == nullptr) return NullPointer{};
        break;
      case LUA_TTABLE:
        if (options_.readTables) return ReadTable(AbsoluteIndex(L_, index), depth);
        break;
      default: break;
    }
    return Other{lua_typename(L_, lua_type(L_, index))};
  }

 private:
  TablePtr ReadTable(int table, int depth) {
    if (depth > options_.maxDepth) throw Error("tables nest too deeply (or a table contains itself)");
    GrowStack(L_, 4);
    auto read = std::make_shared<Table>();
    const int length = static_cast<int>(lua_objlen(L_, table));
    read->array.reserve(static_cast<std::size_t>(length));
    for (int i = 1; i <= length; ++i) {
      lua_rawgeti(L_, table, i);
      read->array.push_back(Read(-1, depth + 1));
      lua_pop(L_, 1);
    }
    lua_pushnil(L_);
    while (lua_next(L_, table) != 0) {
      // Read never converts a slot in place (that would confuse lua_next).
      Value key = Read(-2, depth + 1);
      // An element of the array part is the value read above: reading it
      // again would double the work at every level of nesting.
      const std::size_t position = ArrayPosition(key, read->array.size());
      Value value = position > 0 ? read->array[position - 1] : Read(-1, depth + 1);
      read->entries.emplace_back(std::move(key), std::move(value));
      lua_pop(L_, 1);
    }
    if (!options_.keepIdentity) return read;
    IdentityCell& cell = CellOf(L_, table);
    if (TablePtr earlier = cell.table.lock(); earlier && SameContent(*earlier, *read)) return earlier;
    cell.table = read;
    return read;
  }

  lua_State* L_;
  const ReadOptions& options_;
};

}  // namespace

Value ReadValue(lua_State* L, int index, const ReadOptions& options) {
  const int top = lua_gettop(L);
  try {
    return Reader(L, options).Read(AbsoluteIndex(L, index), 0);
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
}

std::string TypeName(const Value& value) {
  struct Namer {
    std::string operator()(std::monostate) const { return "nil"; }
    std::string operator()(bool) const { return "boolean"; }
    std::string operator()(double) const { return "number"; }
    std::string operator()(const std::string&) const { return "string"; }
    std::string operator()(const TablePtr&) const { return "table"; }
    std::string operator()(NullPointer) const { return "userdata"; }
    std::string operator()(const Other& other) const { return other.typeName; }
  };
  return std::visit(Namer{}, value);
}

bool SameValue(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  if (const auto* number = std::get_if<double>(&a)) {
    // Bit for bit: a NaN read twice is unchanged, and -0 differs from 0 in its text form.
    return std::bit_cast<std::uint64_t>(*number) == std::bit_cast<std::uint64_t>(std::get<double>(b));
  }
  return a == b;  // tables compare their pointers: the very same object
}

}  // namespace lua
