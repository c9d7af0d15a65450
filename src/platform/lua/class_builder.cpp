/*
 * Turns class registrations into Lua tables and carries script calls back to the bound C++
 * functions. BeginClass creates a class's tables as registry references, lets an embedded Lua
 * chunk wire their metatables and publishes the class table; the other registration functions then
 * fill those tables or chain them to a base's. A script call enters Dispatch, which takes its
 * FunctionSet from an upvalue, selects an overload and invokes it under RunProtected. Failures
 * travel back as a negative count with the message on the stack, so that lua_error runs only after
 * the C++ objects are gone.
 */
#include "lua/class_builder.h"

#include <string>

namespace lua {
namespace detail {
namespace {

// Registry keys of per-state shared pieces.
char classMakerKey;
// Only the variable's address serves as the key; its value is never read.
char equalsKey;

// Wires one class's tables together. Instances look methods up in a plain
// table (fast, JIT-friendly) until the class or a base has properties, then
// through `index`. Class tables resolve static properties, then the base.
constexpr const char* kClassMaker = R"lua(
local name, classTable, methods, getters, setters, sget, sset, link, meta, gc, tostr, eq = ...
local function index(self, key)
  local m = methods[key]
  if m ~= nil then return m end
  local g = getters[key]
  if g ~= nil then return g(self) end
  return nil
end
meta.__index = methods
meta.__newindex = function(self, key, value)
  local s = setters[key]
  if s ~= nil then s(self, value) return end
  if getters[key] ~= nil then error(name .. "." .. tostring(key) .. " is read-only", 2) end
  error(name .. " has no property '" .. tostring(key) .. "'", 2)
end
meta.__gc = gc
meta.__tostring = tostr
meta.__eq = eq
setmetatable(classTable, {
  __index = function(t, key)
    local g = sget[key]
    if g ~= nil then return g() end
    local base = link.base
    if base ~= nil then return base[key] end
    return nil
  end,
  __newindex = function(t, key, value)
    local s = sset[key]
    if s ~= nil then s(value) return end
    if sget[key] ~= nil then error(name .. "." .. tostring(key) .. " is read-only", 2) end
    rawset(t, key, value)
  end,
  __call = function(t, ...)
    local new = rawget(t, "New")
    if new == nil then error(name .. " has no constructor", 2) end
    return new(...)
  end,
})
return index
)lua";

int CollectInstance(lua_State* L) {
  Instance* inst = ToInstance(L, 1);
  // A second run on the same userdata finds ops null and returns, so the payload is destroyed
  // once.
  if (inst == nullptr || inst->ops == nullptr) return 0;
  const PayloadOps* ops = inst->ops;
  inst->ops = nullptr;  // a lookup racing the collection now sees a dead object
  if (Core* core = CoreOf(L)) --core->liveObjects;
  ops->destroy(inst->payload);
  return 0;
}

int InstanceToString(lua_State* L) {
  Instance* inst = ToInstance(L, 1);
  if (inst == nullptr) {
    // Any value that is not a bound instance can reach this function when called by hand. An
    // instance prints as "Counter: <address>", or "Counter: destroyed" when its ops are cleared or
    // its payload resolves to null.
    lua_pushstring(L, "userdata");
  } else if (void* p = inst->ops != nullptr ? inst->ops->resolve(inst->payload) : nullptr) {
    lua_pushfstring(L, "%s: %p", inst->cls->name.c_str(), p);
  } else {
    lua_pushfstring(L, "%s: destroyed", inst->cls->name.c_str());
  }
  return 1;
}

// Two userdata for the same live object are equal.
int InstancesEqual(lua_State* L) {
  Instance* a = ToInstance(L, 1);
  Instance* b = ToInstance(L, 2);
  bool equal = false;
  if (a != nullptr && b != nullptr && a->ops != nullptr && b->ops != nullptr) {
    void* pa = a->ops->resolve(a->payload);
    // The resolved addresses are compared, not the userdata. Requiring a non-null address keeps
    // two objects that are both gone from counting as equal.
    equal = pa != nullptr && pa == b->ops->resolve(b->payload);
  }
  lua_pushboolean(L, equal ? 1 : 0);
  return 1;
}

// Pushes one function value per state, created on first use. Lua 5.1 runs __eq only if both
// operands carry the same function, and each lua_pushcfunction makes a new one, so without
// sharing, userdata of two different classes could never compare equal.
void PushShared(lua_State* L, char* key, lua_CFunction fn) {
  lua_pushlightuserdata(L, key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_isnil(L, -1)) return;
  lua_pop(L, 1);
  lua_pushcfunction(L, fn);
  lua_pushlightuserdata(L, key);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// Compiles the chunk once per state and keeps it in the registry; later classes reuse it.
void PushClassMaker(lua_State* L) {
  lua_pushlightuserdata(L, &classMakerKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isfunction(L, -1)) return;
  lua_pop(L, 1);
  if (luaL_loadbuffer(L, kClassMaker, std::char_traits<char>::length(kClassMaker), "=class maker") != 0) {
    // Copied before the pop, after which Lua may collect the string.
    std::string problem = lua_tostring(L, -1);
    lua_pop(L, 1);
    throw Error("class maker: " + problem);
  }
  lua_pushlightuserdata(L, &classMakerKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

int NewTableRef(lua_State* L) {
  lua_newtable(L);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

void PushRef(lua_State* L, int ref) { lua_rawgeti(L, LUA_REGISTRYINDEX, ref); }

std::string ArgumentTypes(lua_State* L) {
  std::string out;
  const int top = lua_gettop(L);
  for (int i = 1; i <= top; ++i) {
    if (i > 1) out += ", ";
    Instance* inst = ToInstance(L, i);
    // Instances are named by their class, so an error reads "(Counter, number)" and not
    // "(userdata, number)".
    out += inst != nullptr ? inst->cls->name : luaL_typename(L, i);
  }
  return out;
}

// Tries overloads in the order they were registered, so a broad one added first hides a narrower
// one after it. When none fits, the message lists the candidates: "no overload takes (boolean);
// expected (number) or (string)".
const Overload& Choose(lua_State* L, const FunctionSet& set) {
  for (const Overload& overload : set.overloads) {
    if (overload.matches(L)) return overload;
  }
  std::string expected;
  for (const Overload& overload : set.overloads) {
    if (overload.describe == nullptr) continue;
    expected += (expected.empty() ? "" : " or ") + overload.describe(L);
  }
  throw Error("no overload takes (" + ArgumentTypes(L) + ")" + (expected.empty() ? "" : "; expected " + expected));
}

// Leaves "<where><operation>: <message>" on the stack.
void PushFailure(lua_State* L, const char* operation, const char* message) {
  // Level 1 is the caller of the running C function, so the prefix points at the script line. Lua
  // copies the text, so nothing refers to the exception afterwards.
  luaL_where(L, 1);
  lua_pushfstring(L, "%s: %s", operation, message);
  lua_concat(L, 2);
}

// Runs `work`. Every C++ object lives and dies in there; on failure the
// message is pushed and -1 returned, so that the caller raises the Lua error
// with nothing left to destroy.
template <class Work>
int RunProtected(lua_State* L, const char* operation, Work&& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    PushFailure(L, operation, e.what());
  } catch (...) {
    if (InForeignException()) throw;  // a Lua error unwinding through us: let it pass
    PushFailure(L, operation, "unknown C++ exception");
  }
  // Callers take any negative count as failure, so `work` itself must return zero or more.
  return -1;
}

int DispatchProtected(lua_State* L, const FunctionSet& set) {
  return RunProtected(L, set.name.c_str(), [&] {
    // One overload needs no choice: its own conversions check the arguments.
    const Overload& overload = set.overloads.size() == 1 ? set.overloads.front() : Choose(L, set);
    // set.self is the class for methods, getters and setters and null for statics; InvokeMember
    // checks argument 1 against it.
    return overload.invoke(L, overload.fn, set.self);
  });
}

int Dispatch(lua_State* L) {
  // The upvalue holds the set's bare address, so the set must live as long as scripts can call the
  // closure.
  const auto* set = static_cast<const FunctionSet*>(lua_touserdata(L, lua_upvalueindex(1)));
  const int results = DispatchProtected(L, *set);
  // lua_error does not return and may skip destructors, so this frame holds nothing but a pointer
  // and a count.
  if (results < 0) return lua_error(L);
  return results;
}

// These prefixes start the keys of cls.functions and the entries of cls.rawMembers. The API
// description splits at the colon and compares the first part, so both places must agree.
const char* SlotPrefix(Slot slot) {
  switch (slot) {
    case Slot::Method: return "method:";
    case Slot::Getter: return "get:";
    case Slot::Setter: return "set:";
    case Slot::Static: return "static:";
    case Slot::StaticGetter: return "sget:";
    case Slot::StaticSetter: return "sset:";
  }
  return "";
}

void UseIndexFunction(lua_State* L, ClassInfo& cls) {
  // Switches a class from plain table lookup to the index function at its first getter; the flag
  // makes later calls do nothing.
  if (cls.hasGetters) return;
  cls.hasGetters = true;
  PushRef(L, cls.metatable);
  PushRef(L, cls.indexFunction);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
}

// Stores the function on top of the stack (popped) where the slot says.
void StoreFunction(lua_State* L, ClassInfo& cls, Slot slot, std::string_view name) {
  auto store = [&](int tableRef) {
    PushRef(L, tableRef);
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -3);
    // With function, table, key and value on the stack, the table is at -3. The write is raw
    // because a class table's __newindex would otherwise hand a name with a static setter to that
    // setter.
    lua_rawset(L, -3);
    lua_pop(L, 1);
  };
  switch (slot) {
    case Slot::Method:
      store(cls.methods);
      store(cls.classTable);  // Class.Method(object, ...) works too
      break;
    case Slot::Getter:
      store(cls.getters);
      UseIndexFunction(L, cls);
      break;
    case Slot::Setter: store(cls.setters); break;
    case Slot::Static: store(cls.classTable); break;
    case Slot::StaticGetter: store(cls.staticGetters); break;
    case Slot::StaticSetter: store(cls.staticSetters); break;
  }
  // Removes the function itself, which `store` only copied; a method is stored twice from the same
  // original.
  lua_pop(L, 1);
}

// Gives the table a metatable whose __index is the base's table. Lookups fall through at access
// time, so entries added to the base later are found, and the derived class's own entries win.
void ChainTable(lua_State* L, int tableRef, int baseRef) {
  PushRef(L, tableRef);
  lua_createtable(L, 0, 1);
  PushRef(L, baseRef);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
}

}  // namespace

std::string RegisteredNameOf(lua_State* L, std::type_index type) {
  const ClassInfo* cls = ClassFor(L, type);
  return cls != nullptr ? cls->name : "userdata";
}

ClassInfo& BeginClass(lua_State* L, std::type_index type, std::string_view name) {
  Core* core = CoreOf(L);
  if (core == nullptr) throw Error("the Lua state is not managed by the binding");
  // A type already registered keeps its first name; the new one is ignored and further members
  // join the existing class.
  if (ClassInfo* existing = core->FindClass(type)) return *existing;
  GrowStack(L, 16);
  const int top = lua_gettop(L);
  ClassInfo& cls = core->AddClass(std::string(name), type);
  cls.classTable = NewTableRef(L);
  cls.metatable = NewTableRef(L);
  cls.methods = NewTableRef(L);
  cls.getters = NewTableRef(L);
  cls.setters = NewTableRef(L);
  cls.staticGetters = NewTableRef(L);
  cls.staticSetters = NewTableRef(L);
  cls.link = NewTableRef(L);

  PushClassMaker(L);
  // The pushes must follow the chunk's parameter list exactly: the name, eight tables, then the
  // gc, tostring and equality functions, which makes the 12 arguments passed to lua_pcall.
  lua_pushlstring(L, name.data(), name.size());
  for (int ref : {cls.classTable, cls.methods, cls.getters, cls.setters, cls.staticGetters, cls.staticSetters, cls.link,
                  cls.metatable}) {
    PushRef(L, ref);
  }
  lua_pushcfunction(L, CollectInstance);
  lua_pushcfunction(L, InstanceToString);
  PushShared(L, &equalsKey, InstancesEqual);
  if (lua_pcall(L, 12, 1, 0) != 0) {
    std::string problem = lua_tostring(L, -1);
    lua_settop(L, top);
    throw Error("registering " + std::string(name) + ": " + problem);
  }
  // The chunk returns its `index` function, kept here until UseIndexFunction needs it.
  cls.indexFunction = luaL_ref(L, LUA_REGISTRYINDEX);

  PushRef(L, cls.classTable);
  // An empty string means success. The stack is reset before the check so that the throw leaves it
  // balanced.
  std::string problem = SetGlobalByPath(L, name);
  lua_settop(L, top);
  if (!problem.empty()) throw Error("registering " + std::string(name) + ": " + problem);
  return cls;
}

void SetBase(lua_State* L, ClassInfo& cls, const ClassInfo& base, void* (*toBase)(void*), void* (*fromBase)(void*)) {
  if (cls.base != nullptr) {
    // Naming the same base again does nothing; a class has at most one base.
    if (cls.base == &base) return;
    throw Error(cls.name + " already inherits from " + cls.base->name);
  }
  GrowStack(L, 4);
  cls.base = &base;
  cls.toBase = toBase;
  cls.fromBase = fromBase;
  ChainTable(L, cls.methods, base.methods);
  ChainTable(L, cls.getters, base.getters);
  ChainTable(L, cls.setters, base.setters);
  ChainTable(L, cls.staticGetters, base.staticGetters);
  ChainTable(L, cls.staticSetters, base.staticSetters);
  PushRef(L, cls.link);
  PushRef(L, base.classTable);
  // The class table's __index reads link.base on each miss. The separate link table lets the base
  // be filled in after the chunk has run.
  lua_setfield(L, -2, "base");
  lua_pop(L, 1);
  // hasGetters is read here just once, so unless the derived class has getters of its own, the
  // base's first getter must be registered before this call.
  if (base.hasGetters) UseIndexFunction(L, cls);
}

void AddOverload(lua_State* L, ClassInfo& cls, Slot slot, std::string_view name, Overload overload) {
  const std::string key = SlotPrefix(slot) + std::string(name);
  if (auto it = cls.functions.find(key); it != cls.functions.end()) {
    // The closure already stored in Lua reaches the set by pointer, so a further overload needs no
    // change to the tables.
    it->second->overloads.push_back(overload);
    return;
  }
  GrowStack(L, 6);
  const bool takesSelf = slot == Slot::Method || slot == Slot::Getter || slot == Slot::Setter;
  // The set's name, such as "Counter.Add", is what prefixes the error messages of its calls.
  FunctionSet* set = CoreOf(L)->NewFunctionSet(cls.name + "." + std::string(name), takesSelf ? &cls : nullptr);
  set->overloads.push_back(overload);
  cls.functions.emplace(key, set);
  lua_pushlightuserdata(L, set);
  lua_pushcclosure(L, Dispatch, 1);
  StoreFunction(L, cls, slot, name);
}

void AddRaw(lua_State* L, ClassInfo& cls, Slot slot, std::string_view name, lua_CFunction fn) {
  GrowStack(L, 6);
  // Raw functions have no FunctionSet, so this list is the only record from which they can be
  // described.
  cls.rawMembers.push_back(SlotPrefix(slot) + std::string(name));
  lua_pushcfunction(L, fn);
  StoreFunction(L, cls, slot, name);
}

void SetClassValue(lua_State* L, ClassInfo& cls, std::string_view name) {
  GrowStack(L, 4);
  PushRef(L, cls.classTable);
  lua_pushlstring(L, name.data(), name.size());
  // The value was on top at entry and lies at -3 beneath the table and the key. The final pop
  // removes both the table and that original.
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 2);
}

void PushClassTable(lua_State* L, const ClassInfo& cls) {
  GrowStack(L, 1);
  PushRef(L, cls.classTable);
}

void SetEnumTable(lua_State* L, int tableIndex, std::string_view name, std::initializer_list<EnumEntry> values) {
  GrowStack(L, 4);
  // The pushes below would shift a relative index, so it is made absolute: with three values on
  // the stack, -1 becomes 3 + (-1) + 1 = 3. Pseudo-indices such as the registry do not move and
  // are left alone.
  if (tableIndex < 0 && tableIndex > LUA_REGISTRYINDEX) tableIndex = lua_gettop(L) + tableIndex + 1;
  lua_pushlstring(L, name.data(), name.size());
  lua_createtable(L, 0, static_cast<int>(values.size()));
  for (const EnumEntry& entry : values) {
    lua_pushnumber(L, entry.value);
    lua_setfield(L, -2, entry.name.c_str());
  }
  lua_rawset(L, tableIndex);
}

}  // namespace detail

int ProtectedRaw(lua_State* L, const char* operation, int (*work)(lua_State*)) {
  const int results = detail::RunProtected(L, operation, [&] { return work(L); });
  // Raised only here, after RunProtected has returned and the frame of `work` is gone.
  if (results < 0) return lua_error(L);
  return results;
}

void RegisterEnum(State& state, std::string_view dottedName, std::initializer_list<EnumEntry> values) {
  lua_State* L = state.L();
  if (L == nullptr || !state.IsOwnerThread()) {
    // Refusal is reported through the state and not thrown, and the Lua stack stays untouched.
    state.ReportError("lua: RegisterEnum refused: the state is closed or owned by another thread");
    return;
  }
  const int top = lua_gettop(L);
  GrowStack(L, 4);
  lua_newtable(L);
  // SetEnumTable can only write into another table, so a scratch table receives the result. It is
  // then fetched and the scratch table removed, leaving the enumeration on top for
  // SetGlobalByPath.
  detail::SetEnumTable(L, -1, "values", values);
  lua_getfield(L, -1, "values");
  lua_remove(L, -2);
  const std::string problem = detail::SetGlobalByPath(L, dottedName);
  lua_settop(L, top);
  if (!problem.empty()) {
    state.ReportError("lua: RegisterEnum " + std::string(dottedName) + ": " + problem);
    return;
  }
  // Recorded only once the global is in place, so that DescribeApi can find the table again by
  // this name.
  if (detail::Core* core = detail::CoreOf(L)) core->enumNames.emplace_back(dottedName);
}

}  // namespace lua
