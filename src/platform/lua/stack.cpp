/*
 * Implements the compiled half of the binding's conversions: native objects to and from Lua
 * userdata, and JSON to and from Lua tables. A push first tries PushRemembered; on a miss,
 * NewInstance allocates the userdata, the caller constructs the payload, and Activate makes it
 * live and records it in a weak registry table. Reads go the other way, through ToInstance and
 * then CastInstance, which walks the class chain. JSON is pushed directly from the parsed value,
 * but read back in two steps, Lua to Value and Value to JSON. Failures are C++ exceptions, and the
 * JSON entry points restore the stack before letting them out.
 */
#include "lua/stack.h"

#include <cstdio>

#include "lua/value.h"

namespace lua {
namespace detail {
namespace {

// Registry key of the weak-valued table: object identity -> its userdata.
char rememberedKey;

// Deeper nesting than this is refused (and catches cycles in Lua tables).
constexpr int kMaxJsonDepth = 200;

// Negative indices count from the top, so they shift as soon as something is pushed: with five
// slots, -1 becomes 5. Pseudo-indices such as the registry pass through unchanged.
int AbsoluteIndex(lua_State* L, int index) {
  return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// Leaves the table on the stack, creating it on first use. Weak values let the collector reclaim a
// userdata that only this table still refers to.
void PushRememberedTable(lua_State* L) {
  lua_pushlightuserdata(L, &rememberedKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, &rememberedKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

std::string TypeNameAt(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TNONE) return "no value";
  if (Instance* inst = ToInstance(L, index)) return inst->cls->name;
  return lua_typename(L, lua_type(L, index));
}

// Downcast from `from` (an ancestor of target) to `target`, or nullptr.
void* DownTo(const ClassInfo* target, const ClassInfo* from, void* p) {
  if (target == from) return p;
  if (target->base == nullptr || target->fromBase == nullptr) return nullptr;
  // Climbs from target up to `from`, then applies fromBase on the way back. For A <- B <- C with
  // from A and target C, B's fromBase runs first, then C's; a null at either step ends the cast.
  void* q = DownTo(target->base, from, p);
  return q != nullptr ? target->fromBase(q) : nullptr;
}

template <class Json>
void PushJsonAt(lua_State* L, const Json& value, int depth) {
  if (depth > kMaxJsonDepth) throw Error("JSON nested too deeply");
  // Reserved again at each level, because the tables and keys of the enclosing levels stay on the
  // stack during the recursion.
  GrowStack(L, 3);
  switch (value.type()) {
    case nlohmann::json::value_t::boolean: lua_pushboolean(L, value.template get<bool>() ? 1 : 0); break;
    case nlohmann::json::value_t::number_integer:
      // With double as lua_Number, integers beyond 2^53 are rounded: 9007199254740993 arrives as
      // 9007199254740992.
      lua_pushnumber(L, static_cast<lua_Number>(value.template get<std::int64_t>()));
      break;
    case nlohmann::json::value_t::number_unsigned:
      lua_pushnumber(L, static_cast<lua_Number>(value.template get<std::uint64_t>()));
      break;
    case nlohmann::json::value_t::number_float: lua_pushnumber(L, value.template get<double>()); break;
    case nlohmann::json::value_t::string: {
      const auto& s = value.template get_ref<const typename Json::string_t&>();
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case nlohmann::json::value_t::binary: {
      const auto& b = value.get_binary();
      lua_pushlstring(L, reinterpret_cast<const char*>(b.data()), b.size());
      break;
    }
    case nlohmann::json::value_t::array: {
      lua_createtable(L, static_cast<int>(value.size()), 0);
      int n = 0;
      for (const auto& item : value) {
        // Counted before the null test so later elements keep their position: [1, null, 3] fills
        // keys 1 and 3.
        ++n;
        if (item.is_null()) continue;  // a hole, as nil would be
        PushJsonAt(L, item, depth + 1);
        lua_rawseti(L, -2, n);
      }
      break;
    }
    case nlohmann::json::value_t::object: {
      lua_createtable(L, 0, static_cast<int>(value.size()));
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.value().is_null()) continue;
        lua_pushlstring(L, it.key().data(), it.key().size());
        PushJsonAt(L, it.value(), depth + 1);
        lua_rawset(L, -3);
      }
      break;
    }
    default:  // null, discarded
      lua_pushnil(L);
      break;
  }
}

// The 2^53 bound keeps the later casts to a 64-bit integer defined and exact; NaN and infinities
// fail too.
bool IsWholeNumber(double n) {
  return std::isfinite(n) && std::floor(n) == n && std::fabs(n) <= 9007199254740992.0;  // 2^53
}

std::string NumberKey(double n) {
  char buffer[64];
  // Whole keys print in full, so 3.0 gives "3" and 2^53 keeps all its digits, which %.14g would
  // round; 2.5 takes the other branch.
  if (IsWholeNumber(n)) {
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(n));
  } else {
    std::snprintf(buffer, sizeof buffer, "%.14g", n);
  }
  return buffer;
}

// Keys exactly 1..n with n >= 1: then the array part holds every element.
bool IsArrayTable(const Table& table) {
  double max = 0;
  for (const auto& [key, value] : table.entries) {
    const auto* number = std::get_if<double>(&key);
    if (number == nullptr || !IsWholeNumber(*number) || *number < 1) return false;
    if (*number > max) max = *number;
  }
  // Lua keys are unique, so when all are whole and at least 1, a maximum equal to the count means
  // no gaps. Keys {1, 2, 3} give 3 == 3; keys {1, 3} give 3 against 2 and become an object.
  return !table.entries.empty() && max == static_cast<double>(table.entries.size());
}

template <class Json>
Json ValueToJson(const Value& value) {
  if (std::holds_alternative<std::monostate>(value) || std::holds_alternative<NullPointer>(value)) return nullptr;
  if (const auto* flag = std::get_if<bool>(&value)) return *flag;
  if (const auto* number = std::get_if<double>(&value)) {
    // Stored as an integer so that 3 is written as 3, not 3.0.
    if (IsWholeNumber(*number)) return static_cast<std::int64_t>(*number);
    return *number;
  }
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* table = std::get_if<TablePtr>(&value)) {
    if (IsArrayTable(**table)) {
      Json out = Json::array();
      for (const Value& element : (*table)->array) out.push_back(ValueToJson<Json>(element));
      return out;
    }
    // A table with both kinds of key lands here: {10, x = 1} becomes {"1": 10, "x": 1}.
    Json out = Json::object();
    for (const auto& [key, member] : (*table)->entries) {
      std::string name;
      if (const auto* text = std::get_if<std::string>(&key)) {
        name = *text;
      } else if (const auto* number = std::get_if<double>(&key)) {
        name = NumberKey(*number);
      } else {
        throw Error("a " + TypeName(key) + " key cannot be a JSON member name");
      }
      out[name] = ValueToJson<Json>(member);
    }
    return out;
  }
  throw Error("a " + TypeName(value) + " value cannot be converted to JSON");
}

}  // namespace

void ThrowTypeError(lua_State* L, int index, const char* expected) { throw ArgumentError(L, index, expected); }

void ThrowUnregistered(const char* cppTypeName) {
  throw Error(std::string("the C++ type ") + cppTypeName + " is not registered with the Lua state");
}

const ClassInfo* ClassFor(lua_State* L, std::type_index type) {
  Core* core = CoreOf(L);
  return core != nullptr ? core->FindClass(type) : nullptr;
}

// Falls back to the static class when the dynamic type is not registered, so an unregistered
// subclass reaches Lua as `cls`.
const ClassInfo* MostDerived(lua_State* L, const ClassInfo* cls, const std::type_info& dynamic) {
  if (cls->type == std::type_index(dynamic)) return cls;
  const ClassInfo* found = ClassFor(L, dynamic);
  return found != nullptr && found->DerivesFrom(cls) ? found : cls;
}

// An instance carries two classes: staticCls is the type of the pointer that resolve returns, cls
// the class the object is known to be. Relatedness is judged by cls, but pointer adjustment must
// start at staticCls.
void* CastInstance(Instance* inst, const ClassInfo* target, bool* unrelated) {
  if (inst->staticCls == target && inst->cls == target) {  // the common case: no casts
    *unrelated = false;
    return inst->ops != nullptr ? inst->ops->resolve(inst->payload) : nullptr;
  }
  *unrelated = !inst->cls->DerivesFrom(target);
  if (*unrelated || inst->ops == nullptr) return nullptr;
  void* p = inst->ops->resolve(inst->payload);
  if (p == nullptr) return nullptr;
  const ClassInfo* from = inst->staticCls;
  // Upcasts apply toBase one step at a time. Otherwise the target lies below staticCls, as when an
  // object pushed through a base pointer is requested as its derived class.
  if (from->DerivesFrom(target)) {
    for (const ClassInfo* c = from; c != target; c = c->base) p = c->toBase(p);
    return p;
  }
  return DownTo(target, from, p);
}

bool IsInstanceOf(lua_State* L, int index, const ClassInfo* target) {
  Instance* inst = ToInstance(L, index);
  return inst != nullptr && inst->cls->DerivesFrom(target);
}

void* CheckObjectSlow(lua_State* L, int index, const ClassInfo* target) {
  Instance* inst = ToInstance(L, index);
  if (inst == nullptr) ThrowTypeError(L, index, target->name.c_str());
  bool unrelated = false;
  void* p = CastInstance(inst, target, &unrelated);
  // Tested before the null check, since an unrelated instance also yields nullptr and would
  // otherwise be reported as destroyed.
  if (unrelated) ThrowTypeError(L, index, target->name.c_str());
  if (p == nullptr) throw Error("the " + inst->cls->name + " object was destroyed");
  return p;
}

Instance* NewInstance(lua_State* L, const ClassInfo* cls, const ClassInfo* staticCls, std::size_t payloadSize,
                      std::size_t payloadAlign) {
  GrowStack(L, 3);
  // Only a payload aligned more strictly than Instance needs padding, since the address just past
  // the header already suits the rest.
  const std::size_t slack = payloadAlign > alignof(Instance) ? payloadAlign : 0;
  void* memory = lua_newuserdata(L, sizeof(Instance) + payloadSize + slack);
  // The null ops marks the instance as not live, so lookups and casts yield no object until
  // Activate runs.
  auto* inst = ::new (memory) Instance{kInstanceMagic, cls, staticCls, nullptr, nullptr};
  auto address = reinterpret_cast<std::uintptr_t>(inst + 1);
  // Rounds up to the alignment: address 1000 with alignment 16 gives 1015 / 16 * 16 = 1008.
  address = (address + payloadAlign - 1) / payloadAlign * payloadAlign;
  inst->payload = reinterpret_cast<void*>(address);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatable);
  lua_setmetatable(L, -2);
  return inst;
}

// Call only after the payload is constructed, because setting ops lets other code resolve it.
void Activate(lua_State* L, int index, const PayloadOps* ops, const void* identity) {
  // Must precede the table push, which would make a relative index name the wrong slot.
  index = AbsoluteIndex(L, index);
  auto* inst = static_cast<Instance*>(lua_touserdata(L, index));
  inst->ops = ops;
  if (Core* core = CoreOf(L)) ++core->liveObjects;
  PushRememberedTable(L);
  lua_pushlightuserdata(L, const_cast<void*>(identity));
  lua_pushvalue(L, index);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// Reusing the userdata gives one native object one identity in Lua. The class must match because
// different objects can share an address, such as a struct and its first member; the resolve test
// rejects a handle whose object is gone.
bool PushRemembered(lua_State* L, const void* identity, const ClassInfo* cls, const PayloadOps* ops) {
  GrowStack(L, 3);
  PushRememberedTable(L);
  lua_pushlightuserdata(L, const_cast<void*>(identity));
  lua_rawget(L, -2);
  Instance* inst = ToInstance(L, -1);
  // Same payload type, or a safer one (owned or handle) standing in for a raw pointer.
  const bool fits = inst != nullptr && inst->ops != nullptr && inst->cls == cls &&
                    (inst->ops == ops || ops->kind == PayloadKind::Pointer) &&
                    inst->ops->resolve(inst->payload) != nullptr;
  if (!fits) {
    lua_pop(L, 2);
    return false;
  }
  lua_remove(L, -2);
  return true;
}

template <class Json>
void PushJson(lua_State* L, const Json& value) {
  const int top = lua_gettop(L);
  try {
    PushJsonAt(L, value, 0);
  } catch (...) {
    // Drops the half-built tables and keys an exception leaves behind.
    lua_settop(L, top);
    throw;
  }
}

template <class Json>
Json ToJson(lua_State* L, int index) {
  const int top = lua_gettop(L);
  try {
    Value value;
    try {
      value = ReadValue(L, index, ReadOptions{.maxDepth = kMaxJsonDepth});
    } catch (const Error& e) {
      // Only read errors get this suffix; those from ValueToJson already mention JSON.
      throw Error(std::string(e.what()) + " to convert to JSON");
    }
    return ValueToJson<Json>(value);
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
}

// The header only declares these templates, so any other JSON type needs its own instantiation
// here to link.
template void PushJson<nlohmann::json>(lua_State*, const nlohmann::json&);
template void PushJson<nlohmann::ordered_json>(lua_State*, const nlohmann::ordered_json&);
template nlohmann::json ToJson<nlohmann::json>(lua_State*, int);
template nlohmann::ordered_json ToJson<nlohmann::ordered_json>(lua_State*, int);

}  // namespace detail

// Lua's push functions do not check for room themselves, so this must run before the pushes it
// covers.
void GrowStack(lua_State* L, int slots) {
  if (!lua_checkstack(L, slots)) throw Error("stack overflow");
}

Error ArgumentError(lua_State* L, int index, std::string_view expected) {
  return Error("bad argument #" + std::to_string(index) + " (" + std::string(expected) + " expected, got " +
               detail::TypeNameAt(L, index) + ")");
}

bool IsAlive(lua_State* L, int index) {
  detail::Instance* inst = detail::ToInstance(L, index);
  return inst != nullptr && inst->ops != nullptr && inst->ops->resolve(inst->payload) != nullptr;
}

// Looks only at the outer value: a table holding a function passes here, yet Get throws on it.
bool Stack<nlohmann::json>::Is(lua_State* L, int i) {
  switch (lua_type(L, i)) {
    case LUA_TNONE:
    case LUA_TNIL:
    case LUA_TBOOLEAN:
    case LUA_TNUMBER:
    case LUA_TSTRING:
    case LUA_TTABLE: return true;
    // lua-cjson represents cjson.null as a null light userdata.
    case LUA_TLIGHTUSERDATA: return lua_touserdata(L, i) == nullptr;
    default: return false;
  }
}

}  // namespace lua
