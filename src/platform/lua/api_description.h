// What the scripts of a state can reach, read back from the class
// registrations themselves (so a reference made from it cannot drift from
// the bindings): every class with its base and members, each member's kind
// and, for bound functions, one signature per overload, and the global
// enumeration tables.
//
//   for (const lua::ApiClass& c : lua::DescribeApi(state).classes) ...
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lua {

class State;

struct ApiMember {
  enum class Kind { Constructor, Method, Property, StaticFunction, StaticProperty, Constant, Enum };
  Kind kind = Kind::Method;
  std::string name;
  // Functions: one per overload, "(number, string?) -> boolean" (no arrow
  // when nothing is returned; "(...)" for a plain C function). Properties:
  // the value's type. Constants: the value as Lua prints it ("..." quoted
  // for text). Enums: "Name = value" per entry, in value order.
  std::vector<std::string> signatures;
  bool writable = false;  // properties with a setter
};

struct ApiClass {
  std::string name;
  std::string base;                // "" without one
  std::vector<ApiMember> members;  // sorted by kind, then name
};

struct ApiEnum {
  std::string name;
  std::vector<std::pair<std::string, double>> values;  // in value order
};

struct Api {
  std::vector<ApiClass> classes;  // sorted by name
  std::vector<ApiEnum> enums;     // sorted by name
};

// Main thread of the state. Empty for a closed state.
Api DescribeApi(State& state);

// "method", "property", ... as a reference page names the kind.
const char* KindName(ApiMember::Kind kind);

}  // namespace lua
