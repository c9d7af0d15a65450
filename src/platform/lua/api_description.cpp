/*
 * Builds a description of what a Lua state exposes by combining the C++ registration records with
 * what the live Lua tables hold. For each class a fresh MemberTable first receives the bound
 * functions, grouped from their "slot:name" keys, and then the values found in the class table;
 * that order matters, because a constant is added only when no member has its name yet. Global
 * enumerations are looked up by the dotted names recorded at registration. All reading goes
 * through the state's own stack, so each helper has to leave it balanced.
 */
#include "lua/api_description.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "lua/core.h"
#include "lua/stack.h"
#include "lua/state.h"

namespace lua {
namespace {

using detail::ClassInfo;
using detail::FunctionSet;
using Kind = ApiMember::Kind;

// "(Self, number)" -> "(number)".
std::string WithoutFirstParameter(const std::string& parameters) {
  // "(Counter, number, string)" has its first separator at 8, so substr(10) keeps "number,
  // string)" with the closing parenthesis. "(Counter)" has no separator and becomes "()".
  const std::size_t comma = parameters.find(", ");
  if (comma == std::string::npos) return "()";
  return "(" + parameters.substr(comma + 2);
}

std::string Parameters(lua_State* L, const detail::Overload& overload) {
  if (overload.describe == nullptr) return "(...)";
  std::string text = overload.describe(L);
  // Callables that take the object as a parameter list it first, while member function pointers
  // never mention it. Dropping it here makes both kinds read the same.
  return overload.selfInParams ? WithoutFirstParameter(text) : text;
}

std::string Signature(lua_State* L, const detail::Overload& overload) {
  std::string text = Parameters(L, overload);
  // A void function describes its result as an empty string, which leaves the arrow out.
  const std::string result = overload.describeResult != nullptr ? overload.describeResult(L) : std::string();
  if (!result.empty()) text += " -> " + result;
  return text;
}

// "(number)" -> "number": a setter's one parameter is the property's type.
std::string Unparenthesised(std::string text) {
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') return text.substr(1, text.size() - 2);
  return text;
}

// The getter's result type wins and the setter's parameter serves write-only properties. Only the
// first overload of either is consulted, and "value" stands in when neither can describe itself.
std::string ValueType(lua_State* L, const FunctionSet* getter, const FunctionSet* setter) {
  if (getter != nullptr && !getter->overloads.empty() && getter->overloads.front().describeResult != nullptr) {
    return getter->overloads.front().describeResult(L);
  }
  if (setter != nullptr && !setter->overloads.empty() && setter->overloads.front().describe != nullptr) {
    // Parameters has already dropped the object, so "(Counter, number)" arrives as "(number)" and
    // ends as "number".
    return Unparenthesised(Parameters(L, setter->overloads.front()));
  }
  return "value";
}

// The bound functions of a class, by kind and name.
class MemberTable {
 public:
  ApiMember& At(Kind kind, const std::string& name) {
    // operator[] creates the entry on first use and finds it again later, so repeated calls for
    // one kind and name share a member. Callers choose whether to append to its signatures or
    // replace them.
    ApiMember& member = members_[{kind, name}];
    member.kind = kind;
    member.name = name;
    return member;
  }
  bool Has(const std::string& name) const {
    // The kind is ignored on purpose of the lookup: a name taken by a member of another kind
    // counts too, which is why the map's own find cannot serve.
    return std::any_of(members_.begin(), members_.end(), [&](const auto& entry) { return entry.first.second == name; });
  }
  // Callable only on an rvalue because it moves the members out. The map's key order yields kinds
  // in the order the enum declares them, then names.
  std::vector<ApiMember> Sorted() && {
    std::vector<ApiMember> out;
    for (auto& [key, member] : members_) out.push_back(std::move(member));
    return out;
  }

 private:
  std::map<std::pair<Kind, std::string>, ApiMember> members_;
};

void AddFunctions(lua_State* L, const ClassInfo& cls, MemberTable& table) {
  std::map<std::string, const FunctionSet*> getters, setters, staticGetters, staticSetters;
  for (const auto& [key, set] : cls.functions) {
    // "method:Add" splits into slot "method" and name "Add". Only the first colon separates, so a
    // later one would stay in the name.
    const std::size_t colon = key.find(':');
    const std::string_view slot = std::string_view(key).substr(0, colon);
    const std::string name = key.substr(colon + 1);
    if (slot == "method" || slot == "static") {
      const Kind kind = slot == "method" ? Kind::Method : name == "New" ? Kind::Constructor : Kind::StaticFunction;
      ApiMember& member = table.At(kind, name);
      for (const detail::Overload& overload : set->overloads) member.signatures.push_back(Signature(L, overload));
    } else if (slot == "get") {
      getters[name] = set;
    } else if (slot == "set") {
      setters[name] = set;
    } else if (slot == "sget") {
      staticGetters[name] = set;
    } else if (slot == "sset") {
      staticSetters[name] = set;
    }
  }
  auto addProperties = [&](Kind kind, const auto& readers, const auto& writers) {
    // Merging the names of both maps gives one member for a property with getter and setter, and
    // still lists one that has only a setter.
    std::set<std::string> names;
    for (const auto& [name, set] : readers) names.insert(name);
    for (const auto& [name, set] : writers) names.insert(name);
    for (const std::string& name : names) {
      const auto reader = readers.find(name);
      const auto writer = writers.find(name);
      ApiMember& member = table.At(kind, name);
      member.writable = writer != writers.end();
      member.signatures = {ValueType(L, reader != readers.end() ? reader->second : nullptr,
                                     writer != writers.end() ? writer->second : nullptr)};
    }
  };
  addProperties(Kind::Property, getters, setters);
  addProperties(Kind::StaticProperty, staticGetters, staticSetters);
  // Raw functions carry no type information, hence "(...)". The assignment replaces signatures
  // already gathered under the same kind and name.
  for (const std::string& raw : cls.rawMembers) {
    const std::size_t colon = raw.find(':');
    const Kind kind = raw.compare(0, colon, "method") == 0 ? Kind::Method : Kind::StaticFunction;
    table.At(kind, raw.substr(colon + 1)).signatures = {"(...)"};
  }
}

std::string ConstantText(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TSTRING) return "\"" + std::string(lua_tostring(L, index)) + "\"";
  if (lua_type(L, index) == LUA_TBOOLEAN) return lua_toboolean(L, index) != 0 ? "true" : "false";
  if (lua_type(L, index) == LUA_TNUMBER) {
    // lua_tostring turns a number into a string in place, so a copy is converted and the original
    // slot stays a number.
    lua_pushvalue(L, index);
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
  }
  return luaL_typename(L, index);
}

// The numbers of the table on top of the stack, in value order.
std::vector<std::pair<std::string, double>> EnumValues(lua_State* L) {
  std::vector<std::pair<std::string, double>> values;
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    // Testing the key's exact type comes before lua_tostring, since converting a numeric key in
    // place would confuse lua_next.
    if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TNUMBER) {
      values.emplace_back(lua_tostring(L, -2), lua_tonumber(L, -1));
    }
    lua_pop(L, 1);
  }
  std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) {
    // lua_next has no defined order, so equal values are ordered by name to keep the output
    // stable: B = 1 and A = 1 come out as A, B.
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  return values;
}

std::vector<std::string> EnumSignatures(const std::vector<std::pair<std::string, double>>& values) {
  std::vector<std::string> out;
  for (const auto& [name, value] : values) {
    // A double prints with six decimals, so 0.5 reads "0.500000"; a whole value such as 3.0 is
    // printed again as "3".
    std::string number = std::to_string(value);
    if (value == static_cast<double>(static_cast<long long>(value)))
      number = std::to_string(static_cast<long long>(value));
    out.push_back(name + " = " + number);
  }
  return out;
}

// Constants and enumeration tables stored straight into the class table.
void AddClassValues(lua_State* L, const ClassInfo& cls, MemberTable& table) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.classTable);
  lua_pushnil(L);
  // lua_next ignores metatables, so static properties and inherited values are not visited here.
  while (lua_next(L, -2) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      const std::string name = lua_tostring(L, -2);
      if (lua_type(L, -1) == LUA_TTABLE) {
        table.At(Kind::Enum, name).signatures = EnumSignatures(EnumValues(L));
      } else if (lua_type(L, -1) != LUA_TFUNCTION && !table.Has(name)) {
        table.At(Kind::Constant, name).signatures = {ConstantText(L, -1)};
      }
    }
    // Drops the value and keeps the key, which lua_next needs to continue.
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

// Pushes the global at a dotted name (nil when a part is missing).
void PushGlobalPath(lua_State* L, std::string_view path) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = path.find('.', start);
    const std::string part(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_pushnil(L);
      return;
    }
    lua_pushlstring(L, part.data(), part.size());
    // A raw read runs no metamethods, so looking through a class table cannot call a static
    // getter.
    lua_rawget(L, -2);
    // The child replaces its parent, so exactly one value is left on each way out.
    lua_remove(L, -2);
    if (dot == std::string_view::npos) return;
    start = dot + 1;
  }
}

}  // namespace

const char* KindName(ApiMember::Kind kind) {
  switch (kind) {
    case Kind::Constructor: return "constructor";
    case Kind::Method: return "method";
    case Kind::Property: return "property";
    case Kind::StaticFunction: return "static function";
    case Kind::StaticProperty: return "static property";
    case Kind::Constant: return "constant";
    case Kind::Enum: return "enum";
  }
  return "member";
}

Api DescribeApi(State& state) {
  Api api;
  lua_State* L = state.L();
  // A null lua_State or a call from another thread ends in an empty result before the stack is
  // touched.
  detail::Core* core = L != nullptr && state.IsOwnerThread() ? detail::CoreOf(L) : nullptr;
  if (core == nullptr) return api;
  const int top = lua_gettop(L);
  GrowStack(L, 8);
  for (const ClassInfo* cls : core->ClassesInOrder()) {
    MemberTable table;
    AddFunctions(L, *cls, table);
    AddClassValues(L, *cls, table);
    api.classes.push_back(
        {cls->name, cls->base != nullptr ? cls->base->name : std::string(), std::move(table).Sorted()});
  }
  for (const std::string& name : core->enumNames) {
    PushGlobalPath(L, name);
    // A script may have replaced the global since it was registered; whatever is no longer a table
    // is left out.
    if (lua_istable(L, -1)) api.enums.push_back({name, EnumValues(L)});
    lua_pop(L, 1);
  }
  lua_settop(L, top);
  std::sort(api.classes.begin(), api.classes.end(),
            [](const ApiClass& a, const ApiClass& b) { return a.name < b.name; });
  std::sort(api.enums.begin(), api.enums.end(), [](const ApiEnum& a, const ApiEnum& b) { return a.name < b.name; });
  return api;
}

}  // namespace lua
