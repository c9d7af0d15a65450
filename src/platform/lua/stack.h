// Conversions between C++ values and the Lua stack.
//
// lua::Stack<T> knows three things about T:
//   Push(L, value)  pushes the value (always exactly one slot)
//   Is(L, index)    whether the slot could be read as T (used to pick overloads)
//   Get(L, index)   reads the slot; throws lua::Error when it cannot
// Specialise it for a type of your own when the defaults do not fit.
//
// Defaults: bool, every arithmetic type, enums (as numbers), std::string,
// std::string_view, const char*, lua::Bytes (a Lua string with any bytes),
// nlohmann::json and nlohmann::ordered_json (tables), std::optional<T> (nil
// when empty), std::vector<T> (arrays), lua::Nil, handles (see HandleTraits),
// pointers to registered classes (borrowed: the native side keeps ownership),
// and registered classes by value (a copy owned by Lua, destroyed at GC).
#pragma once

#include "lua/core.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace lua {

using Bytes = std::vector<std::uint8_t>;

// Pushes nil; a bound function returning Nil returns nil to Lua.
struct Nil {};

template <class T>
struct Stack;

// How the binding reads a handle type H: the object it points at, or nullptr
// once that object is gone. Detected automatically for types with an explicit
// operator bool and a get() or Get() returning a pointer (std::shared_ptr,
// engine::Handle<T>); specialise it otherwise:
//   template <> struct lua::HandleTraits<MyHandle> {
//     using element_type = MyObject;
//     static MyObject* Get(const MyHandle& h) { return h.IsValid() ? h.Raw() : nullptr; }
//   };
// A handle is stored by value inside the userdata, so a script that keeps an
// object after it was destroyed gets a clear Lua error, never a dangling pointer.
template <class H>
struct HandleTraits {};

namespace detail {
template <class H>
concept HasLowerGet = requires(const H& h) {
  { h.get() } -> std::convertible_to<const volatile void*>;
};
template <class H>
concept HasUpperGet = requires(const H& h) {
  { h.Get() } -> std::convertible_to<const volatile void*>;
};
template <class H>
concept DetectedHandle = std::is_class_v<H> && std::is_copy_constructible_v<H> &&
    std::is_constructible_v<bool, const H&> &&(HasLowerGet<H> || HasUpperGet<H>);
}  // namespace detail

template <detail::DetectedHandle H>
struct HandleTraits<H> {
  static auto Raw(const H& h) {
    if constexpr (detail::HasLowerGet<H>) {
      return h.get();
    } else {
      return h.Get();
    }
  }
  using element_type = std::remove_pointer_t<decltype(Raw(std::declval<const H&>()))>;
  static element_type* Get(const H& h) { return static_cast<bool>(h) ? Raw(h) : nullptr; }
};

template <class T>
struct HandleTraits<std::weak_ptr<T>> {
  using element_type = T;
  static T* Get(const std::weak_ptr<T>& h) { return h.lock().get(); }
};

template <class H>
concept Handle = requires(const H& h) {
  typename HandleTraits<H>::element_type;
  { HandleTraits<H>::Get(h) } -> std::convertible_to<const void*>;
};

// Free helpers over Stack<T>.
template <class T>
void Push(lua_State* L, T&& value) {
  Stack<std::remove_cvref_t<T>>::Push(L, std::forward<T>(value));
}
template <class T>
decltype(auto) Get(lua_State* L, int index) {
  return Stack<T>::Get(L, index);
}
template <class T>
bool Is(lua_State* L, int index) {
  return Stack<T>::Is(L, index);
}
// Reads without throwing: std::nullopt when the slot is not a T.
template <class T>
std::optional<std::remove_cvref_t<T>> TryGet(lua_State* L, int index) {
  try {
    if (!Stack<std::remove_cvref_t<T>>::Is(L, index)) return std::nullopt;
    return Stack<std::remove_cvref_t<T>>::Get(L, index);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Pushes a return value: a std::tuple becomes several results. Returns how many.
template <class V>
int PushResults(lua_State* L, V&& value);

// Grows the stack by `slots` or throws lua::Error("stack overflow"), which a
// bound function's trampoline turns into that Lua error. State::EnsureStack is
// the reporting form for code outside Lua calls.
void GrowStack(lua_State* L, int slots);

// Whether the value is a binding-created object whose native object is still alive.
bool IsAlive(lua_State* L, int index);

// The one form of an argument error, for bound and raw functions alike:
// "bad argument #<index> (<expected> expected, got <type>)", where <type> is
// a registered class's name for its objects and "no value" past the last
// argument. Arguments count by stack slot (for a method, self is #1). Throw
// it; the trampoline prefixes the operation's name and raises it in Lua.
Error ArgumentError(lua_State* L, int index, std::string_view expected);

// A parameter that takes whatever the script passes, nil and nothing
// included, for the few operations that accept any value (a tween's target,
// a value to store). Valid while the call runs: it names a stack slot.
struct AnyValue {
  lua_State* L = nullptr;
  int index = 0;  // absolute

  int Type() const { return lua_type(L, index); }  // LUA_TNONE past the last argument
  bool IsNil() const { return lua_isnoneornil(L, index); }
};

namespace detail {

[[noreturn]] void ThrowTypeError(lua_State* L, int index, const char* expected);
[[noreturn]] void ThrowUnregistered(const char* cppTypeName);

// Registered classes.
const ClassInfo* ClassFor(lua_State* L, std::type_index type);  // nullptr if unknown
const ClassInfo* MostDerived(lua_State* L, const ClassInfo* cls, const std::type_info& dynamic);
// Our userdata, else nullptr. The size check comes before reading the magic
// so that a smaller foreign userdata is never read past its end. A light
// userdata has a pointer but no length (0), so it is refused by the size
// check too; this spares a type query on every method call.
inline Instance* ToInstance(lua_State* L, int index) {
  auto* inst = static_cast<Instance*>(lua_touserdata(L, index));
  if (inst == nullptr || lua_objlen(L, index) < sizeof(Instance)) return nullptr;
  return inst->magic == kInstanceMagic ? inst : nullptr;
}
// The object of the instance as a `target` pointer; nullptr when dead.
// Sets *unrelated when the instance is not a `target` at all.
void* CastInstance(Instance* inst, const ClassInfo* target, bool* unrelated);
bool IsInstanceOf(lua_State* L, int index, const ClassInfo* target);
// Throws a clear error for non-objects, objects of other classes and destroyed objects.
void* CheckObjectSlow(lua_State* L, int index, const ClassInfo* target);
inline void* CheckObject(lua_State* L, int index, const ClassInfo* target) {
  Instance* inst = ToInstance(L, index);
  if (inst != nullptr && inst->cls == target && inst->staticCls == target && inst->ops != nullptr) {
    if (void* p = inst->ops->resolve(inst->payload)) return p;
  }
  return CheckObjectSlow(L, index, target);
}
// Allocates an instance (pushed), with metatable, not yet live.
Instance* NewInstance(lua_State* L, const ClassInfo* cls, const ClassInfo* staticCls, std::size_t payloadSize,
                      std::size_t payloadAlign);
// Marks a constructed instance live and remembers it under `identity`.
void Activate(lua_State* L, int index, const PayloadOps* ops, const void* identity);
// Pushes the live instance remembered for `identity` when it fits; else pushes nothing.
bool PushRemembered(lua_State* L, const void* identity, const ClassInfo* cls, const PayloadOps* ops);

template <class T>
const ClassInfo* RequireClass(lua_State* L) {
  const ClassInfo* cls = ClassFor(L, typeid(T));
  if (cls == nullptr) ThrowUnregistered(typeid(T).name());
  return cls;
}

template <class T>
const void* IdentityOf(T* object) {
  if constexpr (std::is_polymorphic_v<T>) {
    return dynamic_cast<const void*>(object);
  } else {
    return object;
  }
}

template <class T>
const ClassInfo* DynamicClassOf(lua_State* L, const ClassInfo* cls, T* object) {
  if constexpr (std::is_polymorphic_v<T>) {
    return MostDerived(L, cls, typeid(*object));
  } else {
    (void)L;
    (void)object;
    return cls;
  }
}

// Borrowed pointer: the native side owns the object.
template <class T>
const PayloadOps* PointerOps() {
  static const PayloadOps ops{
      [](void* p) -> void* { return *static_cast<T**>(p); },
      [](void*) noexcept {},
      PayloadKind::Pointer,
  };
  return &ops;
}

// Owned by Lua: the object lives inside the userdata and dies at GC.
template <class T>
const PayloadOps* OwnedOps() {
  static const PayloadOps ops{
      [](void* p) -> void* { return p; },
      [](void* p) noexcept { static_cast<T*>(p)->~T(); },
      PayloadKind::Owned,
  };
  return &ops;
}

// A handle stored by value; resolves to nullptr once its object is destroyed.
template <class H>
const PayloadOps* HandleOps() {
  static const PayloadOps ops{
      [](void* p) -> void* {
        return const_cast<void*>(static_cast<const void*>(HandleTraits<H>::Get(*static_cast<H*>(p))));
      },
      [](void* p) noexcept { static_cast<H*>(p)->~H(); },
      PayloadKind::Handle,
  };
  return &ops;
}

template <class T>
void PushPointer(lua_State* L, T* object) {
  using U = std::remove_const_t<T>;
  U* p = const_cast<U*>(object);
  if (p == nullptr) {
    lua_pushnil(L);
    return;
  }
  const ClassInfo* cls = RequireClass<U>(L);
  const ClassInfo* dyn = DynamicClassOf(L, cls, p);
  const void* identity = IdentityOf(p);
  if (PushRemembered(L, identity, dyn, PointerOps<U>())) return;
  Instance* inst = NewInstance(L, dyn, cls, sizeof(U*), alignof(U*));
  ::new (inst->payload) U*(p);
  Activate(L, -1, PointerOps<U>(), identity);
}

template <class T, class... A>
void PushOwned(lua_State* L, A&&... args) {
  const ClassInfo* cls = RequireClass<T>(L);
  Instance* inst = NewInstance(L, cls, cls, sizeof(T), alignof(T));
  T* object = ::new (inst->payload) T(std::forward<A>(args)...);
  Activate(L, -1, OwnedOps<T>(), IdentityOf(object));
}

template <Handle H>
void PushHandle(lua_State* L, const H& handle) {
  using T = std::remove_const_t<typename HandleTraits<H>::element_type>;
  T* p = const_cast<T*>(HandleTraits<H>::Get(handle));
  if (p == nullptr) {  // an empty or dead handle reaches Lua as nil
    lua_pushnil(L);
    return;
  }
  const ClassInfo* cls = RequireClass<T>(L);
  const ClassInfo* dyn = DynamicClassOf(L, cls, p);
  const void* identity = IdentityOf(p);
  if (PushRemembered(L, identity, dyn, HandleOps<H>())) return;
  Instance* inst = NewInstance(L, dyn, cls, sizeof(H), alignof(H));
  ::new (inst->payload) H(handle);
  Activate(L, -1, HandleOps<H>(), identity);
}

template <class T>
struct IsTuple : std::false_type {};
template <class... A>
struct IsTuple<std::tuple<A...>> : std::true_type {};

constexpr double PowerOfTwo(int exponent) {
  double v = 1.0;
  for (int i = 0; i < exponent; ++i) v *= 2.0;
  return v;
}

// Truncates toward zero like a C cast, but refuses NaN and values the
// integer type cannot hold instead of invoking undefined behaviour.
template <class Int>
Int ToInteger(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TNUMBER) ThrowTypeError(L, index, "number");
  const lua_Number n = lua_tonumber(L, index);
  constexpr double upper = PowerOfTwo(std::numeric_limits<Int>::digits);  // exclusive
  constexpr double lower = std::is_signed_v<Int> ? -upper - 1.0 : -1.0;   // exclusive
  if (!(n > lower && n < upper)) {
    throw Error("bad argument #" + std::to_string(index) + " (number has no integer representation)");
  }
  return static_cast<Int>(n);
}

template <class Json>
void PushJson(lua_State* L, const Json& value);
template <class Json>
Json ToJson(lua_State* L, int index);

template <class T>
concept AllowsNone = requires {
  Stack<T>::kAllowsNone;
}
&&Stack<T>::kAllowsNone;

}  // namespace detail

// ---- Scalars -------------------------------------------------------------

template <>
struct Stack<bool> {
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
  // Lua truth: nil and false are false, everything else true.
  static bool Get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
};

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Stack<T> {
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static T Get(lua_State* L, int i) { return detail::ToInteger<T>(L, i); }
};

template <std::floating_point T>
struct Stack<T> {
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static T Get(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TNUMBER) detail::ThrowTypeError(L, i, "number");
    return static_cast<T>(lua_tonumber(L, i));
  }
};

template <>
struct Stack<Nil> {
  static constexpr bool kAllowsNone = true;
  static void Push(lua_State* L, Nil) { lua_pushnil(L); }
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i); }
  static Nil Get(lua_State*, int) { return {}; }
};

template <>
struct Stack<AnyValue> {
  static constexpr bool kAllowsNone = true;
  // Pushes the named slot again (on the state of the call it came from).
  static void Push(lua_State* L, AnyValue v) { lua_pushvalue(L, v.index); }
  static bool Is(lua_State*, int) { return true; }
  static AnyValue Get(lua_State* L, int i) { return {L, i < 0 && i > LUA_REGISTRYINDEX ? lua_gettop(L) + i + 1 : i}; }
};

template <>
struct Stack<std::nullptr_t> {
  static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
};

// ---- Text and bytes ------------------------------------------------------

template <>
struct Stack<std::string_view> {
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
  // Numbers are accepted as text, as Lua itself does.
  static bool Is(lua_State* L, int i) {
    const int t = lua_type(L, i);
    return t == LUA_TSTRING || t == LUA_TNUMBER;
  }
  // The view points into the Lua string: valid while that slot stays on the stack.
  static std::string_view Get(lua_State* L, int i) {
    if (!Is(L, i)) detail::ThrowTypeError(L, i, "string");
    std::size_t len = 0;
    const char* s = lua_tolstring(L, i, &len);
    return {s, len};
  }
};

template <>
struct Stack<std::string> {
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static bool Is(lua_State* L, int i) { return Stack<std::string_view>::Is(L, i); }
  static std::string Get(lua_State* L, int i) { return std::string(Stack<std::string_view>::Get(L, i)); }
};

template <>
struct Stack<const char*> {
  static void Push(lua_State* L, const char* v) {
    if (v == nullptr) {
      lua_pushnil(L);
    } else {
      lua_pushstring(L, v);
    }
  }
  static bool Is(lua_State* L, int i) { return Stack<std::string_view>::Is(L, i); }
  static const char* Get(lua_State* L, int i) { return Stack<std::string_view>::Get(L, i).data(); }
};

template <std::size_t N>
struct Stack<char[N]> {
  static void Push(lua_State* L, const char (&v)[N]) { lua_pushstring(L, v); }
};

// A byte buffer travels as a Lua string, embedded NULs included.
template <>
struct Stack<Bytes> {
  static void Push(lua_State* L, const Bytes& v) {
    lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
  }
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static Bytes Get(lua_State* L, int i) {
    if (!Is(L, i)) detail::ThrowTypeError(L, i, "string");
    std::size_t len = 0;
    const char* s = lua_tolstring(L, i, &len);
    return Bytes(reinterpret_cast<const std::uint8_t*>(s), reinterpret_cast<const std::uint8_t*>(s) + len);
  }
};

// ---- JSON ----------------------------------------------------------------
// Objects become tables with string keys, arrays tables with keys 1..n, null
// becomes nil. Back from Lua, a table whose keys are exactly 1..n (n >= 1) is
// an array, any other table an object (the empty table is {}); cjson.null reads
// as null. Functions, userdata and cycles cannot be converted.

template <>
struct Stack<nlohmann::json> {
  static void Push(lua_State* L, const nlohmann::json& v) { detail::PushJson(L, v); }
  static bool Is(lua_State* L, int i);
  static nlohmann::json Get(lua_State* L, int i) { return detail::ToJson<nlohmann::json>(L, i); }
};

template <>
struct Stack<nlohmann::ordered_json> {
  static void Push(lua_State* L, const nlohmann::ordered_json& v) { detail::PushJson(L, v); }
  static bool Is(lua_State* L, int i) { return Stack<nlohmann::json>::Is(L, i); }
  static nlohmann::ordered_json Get(lua_State* L, int i) { return detail::ToJson<nlohmann::ordered_json>(L, i); }
};

// ---- Containers ----------------------------------------------------------

template <class T>
struct Stack<std::optional<T>> {
  static constexpr bool kAllowsNone = true;
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v) {
      Stack<T>::Push(L, *v);
    } else {
      lua_pushnil(L);
    }
  }
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || Stack<T>::Is(L, i); }
  static std::optional<T> Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return std::nullopt;
    return Stack<T>::Get(L, i);
  }
};

template <class T, class A>
requires(!std::is_same_v<T, std::uint8_t>) struct Stack<std::vector<T, A>> {
  static void Push(lua_State* L, const std::vector<T, A>& v) {
    GrowStack(L, 2);
    lua_createtable(L, static_cast<int>(v.size()), 0);
    int n = 0;
    for (const auto& item : v) {
      Stack<std::remove_cvref_t<decltype(item)>>::Push(L, item);
      lua_rawseti(L, -2, ++n);
    }
  }
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static std::vector<T, A> Get(lua_State* L, int i) {
    if (!Is(L, i)) detail::ThrowTypeError(L, i, "table");
    const int table = i < 0 && i > LUA_REGISTRYINDEX ? lua_gettop(L) + i + 1 : i;
    GrowStack(L, 1);
    std::vector<T, A> out;
    const int n = static_cast<int>(lua_objlen(L, table));
    out.reserve(static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) {
      lua_rawgeti(L, table, k);
      try {
        out.push_back(Stack<T>::Get(L, -1));
      } catch (...) {
        lua_pop(L, 1);
        throw;
      }
      lua_pop(L, 1);
    }
    return out;
  }
};

// ---- Registered classes, pointers and handles ----------------------------

// Borrowed pointer to a registered class. nil reads as nullptr, and so does a
// destroyed object, so native code sees "no object" rather than a dead one.
template <class T>
requires std::is_class_v<std::remove_const_t<T>>
struct Stack<T*> {
  using U = std::remove_const_t<T>;
  static constexpr bool kAllowsNone = true;
  static void Push(lua_State* L, T* v) { detail::PushPointer(L, v); }
  static bool Is(lua_State* L, int i) {
    return lua_isnoneornil(L, i) || detail::IsInstanceOf(L, i, detail::RequireClass<U>(L));
  }
  static T* Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return nullptr;
    const detail::ClassInfo* cls = detail::RequireClass<U>(L);
    detail::Instance* inst = detail::ToInstance(L, i);
    if (inst == nullptr) detail::ThrowTypeError(L, i, cls->name.c_str());
    bool unrelated = false;
    void* p = detail::CastInstance(inst, cls, &unrelated);
    if (unrelated) detail::ThrowTypeError(L, i, cls->name.c_str());
    return static_cast<T*>(p);
  }
};

namespace detail {
template <class T>
struct IsSharedPtr : std::false_type {};
template <class E>
struct IsSharedPtr<std::shared_ptr<E>> : std::true_type {};
}  // namespace detail

// Everything else: enums as numbers, handles, and registered classes by value
// (Get returns a reference to the live object, Push stores a copy owned by Lua).
template <class T>
struct Stack {
  static constexpr bool kAllowsNone = Handle<T>;
  static constexpr bool kIsObject = std::is_class_v<T> && !Handle<T>;

  template <class V>
  static void Push(lua_State* L, V&& v) {
    if constexpr (std::is_enum_v<T>) {
      lua_pushnumber(L, static_cast<lua_Number>(static_cast<std::underlying_type_t<T>>(v)));
    } else if constexpr (Handle<T>) {
      detail::PushHandle<T>(L, v);
    } else {
      static_assert(std::is_class_v<T>, "no conversion to Lua for this type");
      detail::PushOwned<T>(L, std::forward<V>(v));
    }
  }

  static bool Is(lua_State* L, int i) {
    if constexpr (std::is_enum_v<T>) {
      return lua_type(L, i) == LUA_TNUMBER;
    } else if constexpr (Handle<T>) {
      using E = std::remove_const_t<typename HandleTraits<T>::element_type>;
      return lua_isnoneornil(L, i) || detail::IsInstanceOf(L, i, detail::RequireClass<E>(L));
    } else {
      return detail::IsInstanceOf(L, i, detail::RequireClass<T>(L));
    }
  }

  static decltype(auto) Get(lua_State* L, int i) {
    if constexpr (std::is_enum_v<T>) {
      return static_cast<T>(detail::ToInteger<std::underlying_type_t<T>>(L, i));
    } else if constexpr (Handle<T>) {
      return GetHandle(L, i);
    } else {
      return *static_cast<T*>(detail::CheckObject(L, i, detail::RequireClass<T>(L)));
    }
  }

 private:
  // The handle the userdata holds; a dead handle stays dead (tests false).
  static T GetHandle(lua_State* L, int i) requires Handle<T> {
    using E = std::remove_const_t<typename HandleTraits<T>::element_type>;
    if (lua_isnoneornil(L, i)) {
      if constexpr (std::is_default_constructible_v<T>) return T{};
      detail::ThrowTypeError(L, i, detail::RequireClass<E>(L)->name.c_str());
    }
    const detail::ClassInfo* cls = detail::RequireClass<E>(L);
    detail::Instance* inst = detail::ToInstance(L, i);
    if (inst == nullptr) detail::ThrowTypeError(L, i, cls->name.c_str());
    if (inst->ops == detail::HandleOps<T>()) return *static_cast<T*>(inst->payload);
    bool unrelated = false;
    void* p = detail::CastInstance(inst, cls, &unrelated);
    if (unrelated) detail::ThrowTypeError(L, i, cls->name.c_str());
    // Only a non-owning handle may be made from the raw object: a shared_ptr
    // built from it would delete an object it never owned.
    if constexpr (std::is_constructible_v<T, E*> && !detail::IsSharedPtr<T>::value) {
      if (p != nullptr) return T(static_cast<E*>(p));
    }
    if constexpr (std::is_default_constructible_v<T>) {
      if (p == nullptr) return T{};
    }
    throw Error("bad argument #" + std::to_string(i) + " (" + cls->name + " handle expected)");
  }
};

template <class V>
int PushResults(lua_State* L, V&& value) {
  using D = std::remove_cvref_t<V>;
  if constexpr (detail::IsTuple<D>::value) {
    constexpr int n = static_cast<int>(std::tuple_size_v<D>);
    GrowStack(L, n);
    std::apply([L](auto&&... v) { (Push(L, std::forward<decltype(v)>(v)), ...); }, std::forward<V>(value));
    return n;
  } else {
    Push(L, std::forward<V>(value));
    return 1;
  }
}

}  // namespace lua
