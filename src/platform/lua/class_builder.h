// Registration of C++ classes for the scripts.
//
//   lua::ClassBuilder<Counter>(state, "Counter")
//       .Constructor<>()
//       .Constructor<int>()
//       .Method("Add", &Counter::Add)
//       .Method("Set", lua::Overload<int>(&Counter::Set), lua::Overload<const std::string&>(&Counter::Set))
//       .Static("Zero", &Counter::Zero)
//       .Property("Value", &Counter::Value, &Counter::SetValue)
//       .Field("m_step", &Counter::m_step)
//       .Constant("MAX", 100)
//       .Enum("Mode", {{"Up", Counter::Mode::Up}, {"Down", Counter::Mode::Down}});
//
// In Lua: `local c = Counter.New(5)` (or `Counter(5)`), `c:Add(1)`, `c.Value = 3`,
// `Counter.Zero()`, `Counter.MAX`, `Counter.Mode.Up`. The global table carries
// the class's name (a dotted name makes nested tables). Objects made from Lua
// belong to Lua and are destroyed at GC; objects pushed from C++ (pointers,
// references, handles) stay owned by the native side.
//
// Methods are member function pointers (self is the first Lua argument) or any
// callable whose first parameter is the object (T&, const T&, T* or a handle).
// Overloads are picked by argument count and types, first match wins. A
// parameter of type lua_State* receives the calling state and consumes no
// argument. Returning a std::tuple returns several values. A returned T& or T*
// is borrowed (the same userdata each time while it lives); a returned const T&
// of a copyable T, like a T by value, becomes a copy owned by Lua.
#pragma once

#include "lua/core.h"
#include "lua/function_ref.h"
#include "lua/stack.h"
#include "lua/state.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <typeindex>
#include <type_traits>
#include <utility>
#include <vector>

namespace lua {

// Picks one function out of an overload set: lua::Overload<int, float>(&T::Set).
template <class... A>
struct OverloadOf {
  template <class R, class C>
  constexpr auto operator()(R (C::*f)(A...)) const {
    return f;
  }
  template <class R, class C>
  constexpr auto operator()(R (C::*f)(A...) const) const {
    return f;
  }
  template <class R>
  constexpr auto operator()(R (*f)(A...)) const {
    return f;
  }
};
template <class... A>
inline constexpr OverloadOf<A...> Overload{};

namespace detail {

template <class... P>
struct TypeList {};

// What a callable looks like: return type, parameters, whether it is a member.
template <class F, class = void>
struct Callee;

template <class R, class... P>
struct Callee<R (*)(P...)> {
  using Return = R;
  using Params = TypeList<P...>;
  static constexpr bool kMember = false;
};
template <class R, class... P>
struct Callee<R (*)(P...) noexcept> : Callee<R (*)(P...)> {};

template <class R, class C, class... P>
struct Callee<R (C::*)(P...)> {
  using Return = R;
  using Params = TypeList<P...>;
  using Owner = C;
  static constexpr bool kMember = true;
};
template <class R, class C, class... P>
struct Callee<R (C::*)(P...) const> : Callee<R (C::*)(P...)> {};
template <class R, class C, class... P>
struct Callee<R (C::*)(P...) noexcept> : Callee<R (C::*)(P...)> {};
template <class R, class C, class... P>
struct Callee<R (C::*)(P...) const noexcept> : Callee<R (C::*)(P...)> {};

// Lambdas and other function objects: their call operator, minus the object.
template <class F>
struct Callee<F, std::void_t<decltype(&F::operator())>> {
  using Op = Callee<decltype(&F::operator())>;
  using Return = typename Op::Return;
  using Params = typename Op::Params;
  static constexpr bool kMember = false;
};

template <class P>
inline constexpr bool kTakesArgument = !std::is_same_v<std::remove_cv_t<P>, lua_State*>;

template <class... P>
constexpr std::array<int, sizeof...(P)> ArgOffsets() {
  std::array<int, sizeof...(P)> out{};
  [[maybe_unused]] int offset = 0;
  [[maybe_unused]] std::size_t k = 0;
  ((out[k++] = offset, offset += kTakesArgument<P> ? 1 : 0), ...);
  return out;
}

template <class P>
decltype(auto) ReadArg(lua_State* L, int index) {
  if constexpr (!kTakesArgument<P>) {
    return L;
  } else {
    return Stack<std::remove_cvref_t<P>>::Get(L, index);
  }
}

template <class P>
bool MatchArg(lua_State* L, int index, int top) {
  if constexpr (!kTakesArgument<P>) {
    return true;
  } else {
    using D = std::remove_cvref_t<P>;
    if (index > top) return AllowsNone<D>;
    return Stack<D>::Is(L, index);
  }
}

// Whether the Lua arguments from `first` on fit the parameters P.
template <class... P>
bool MatchArgs(lua_State* L, int first, TypeList<P...>) {
  const int top = lua_gettop(L);
  constexpr int taken = (0 + ... + (kTakesArgument<P> ? 1 : 0));
  if (top > first - 1 + taken) return false;
  constexpr auto offsets = ArgOffsets<P...>();
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (true && ... && MatchArg<P>(L, first + offsets[I], top));
  }
  (std::index_sequence_for<P...>{});
}

// A registered class reached through the default conversion (not a handle,
// not a type with a conversion of its own such as std::string).
template <class T>
concept ObjectType = requires {
  Stack<T>::kIsObject;
}
&&Stack<T>::kIsObject;

// Calls `call` with the converted arguments and pushes what it returns.
template <class R, class... P, class Call>
int CallAndPush(lua_State* L, int first, TypeList<P...>, Call&& call) {
  constexpr auto offsets = ArgOffsets<P...>();
  return [&]<std::size_t... I>(std::index_sequence<I...>)->int {
    if constexpr (std::is_void_v<R>) {
      call(ReadArg<P>(L, first + offsets[I])...);
      return 0;
    } else if constexpr (std::is_lvalue_reference_v<R> && ObjectType<std::remove_cvref_t<R>>) {
      using Object = std::remove_reference_t<R>;
      R r = call(ReadArg<P>(L, first + offsets[I])...);
      if constexpr (std::is_const_v<Object> && std::is_copy_constructible_v<Object>) {
        PushOwned<std::remove_const_t<Object>>(L, r);  // a view of a value: copied, never dangling
      } else {
        PushPointer(L, &r);  // a native object: borrowed
      }
      return 1;
    } else {
      return PushResults(L, call(ReadArg<P>(L, first + offsets[I])...));
    }
  }
  (std::index_sequence_for<P...>{});
}

// A member function: self is Lua argument 1, parameters start at 2.
template <class T, class F>
int InvokeMember(lua_State* L, Callable* c, const ClassInfo* self) {
  F& f = static_cast<CallableOf<F>*>(c)->f;
  T* object = static_cast<T*>(CheckObject(L, 1, self));
  using Sig = Callee<F>;
  return CallAndPush<typename Sig::Return>(L, 2, typename Sig::Params{}, [&](auto&&... args) -> decltype(auto) {
    return std::invoke(f, *object, std::forward<decltype(args)>(args)...);
  });
}

// Any other callable: parameters start at Lua argument 1.
template <class F>
int InvokeFree(lua_State* L, Callable* c, const ClassInfo*) {
  F& f = static_cast<CallableOf<F>*>(c)->f;
  using Sig = Callee<F>;
  return CallAndPush<typename Sig::Return>(L, 1, typename Sig::Params{}, [&](auto&&... args) -> decltype(auto) {
    return std::invoke(f, std::forward<decltype(args)>(args)...);
  });
}

template <class F>
bool MatchMember(lua_State* L) {
  return MatchArgs(L, 2, typename Callee<F>::Params{});
}
template <class F>
bool MatchFree(lua_State* L) {
  return MatchArgs(L, 1, typename Callee<F>::Params{});
}

template <class T>
struct OptionalOf : std::false_type {};
template <class T>
struct OptionalOf<std::optional<T>> : std::true_type {
  using Inner = T;
};
template <class T>
struct IsVectorOf : std::false_type {};
template <class T, class A>
struct IsVectorOf<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsStdFunction : std::false_type {};
template <class R, class... A>
struct IsStdFunction<std::function<R(A...)>> : std::true_type {};

std::string RegisteredNameOf(lua_State* L, std::type_index type);

// The Lua type a parameter of type D expects, as an error message names it.
template <class D>
std::string ExpectedName(lua_State* L) {
  if constexpr (std::is_same_v<D, bool>) {
    return "boolean";
  } else if constexpr (std::is_arithmetic_v<D> || std::is_enum_v<D>) {
    return "number";
  } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view> ||
                       std::is_same_v<D, const char*> || std::is_same_v<D, Bytes>) {
    return "string";
  } else if constexpr (OptionalOf<D>::value) {
    return ExpectedName<std::remove_cvref_t<typename OptionalOf<D>::Inner>>(L) + "?";
  } else if constexpr (IsVectorOf<D>::value || std::is_same_v<D, nlohmann::json> ||
                       std::is_same_v<D, nlohmann::ordered_json>) {
    return "table";
  } else if constexpr (std::is_same_v<D, FunctionRef> || IsStdFunction<D>::value) {
    return "function";
  } else if constexpr (std::is_same_v<D, AnyValue>) {
    return "any";
  } else if constexpr (std::is_pointer_v<D>) {
    return RegisteredNameOf(L, typeid(std::remove_cv_t<std::remove_pointer_t<D>>));
  } else if constexpr (Handle<D>) {
    return RegisteredNameOf(L, typeid(std::remove_cv_t<typename HandleTraits<D>::element_type>));
  } else {
    return RegisteredNameOf(L, typeid(D));
  }
}

template <class... P>
std::string DescribeParams(lua_State* L, TypeList<P...>) {
  std::string out;
  [[maybe_unused]] auto add = [&]<class Q>() {
    if constexpr (kTakesArgument<Q>) out += (out.empty() ? "" : ", ") + ExpectedName<std::remove_cvref_t<Q>>(L);
  };
  (add.template operator()<P>(), ...);
  return "(" + out + ")";
}
template <class F>
std::string DescribeCallee(lua_State* L) {
  return DescribeParams(L, typename Callee<F>::Params{});
}
template <class... A>
std::string DescribeConstruct(lua_State* L) {
  return DescribeParams(L, TypeList<A...>{});
}

template <class T>
struct TupleOf : std::false_type {};
template <class... E>
struct TupleOf<std::tuple<E...>> : std::true_type {};

// What a function returning R gives a script, for introspection: "" for
// nothing, names joined by ", " for several values.
template <class R>
std::string ResultName(lua_State* L) {
  using D = std::remove_cvref_t<R>;
  if constexpr (std::is_void_v<R>) {
    return "";
  } else if constexpr (TupleOf<D>::value) {
    return [&]<class... E>(std::tuple<E...>*) {
      std::string out;
      ((out += (out.empty() ? "" : ", ") + ResultName<E>(L)), ...);
      return out;
    }(static_cast<D*>(nullptr));
  } else if constexpr (std::is_same_v<D, nlohmann::json> || std::is_same_v<D, nlohmann::ordered_json>) {
    return "value";
  } else {
    return ExpectedName<D>(L);
  }
}
template <class F>
std::string DescribeResultOf(lua_State* L) {
  return ResultName<typename Callee<F>::Return>(L);
}
template <class T>
std::string DescribeConstructed(lua_State* L) {
  return RegisteredNameOf(L, typeid(T));
}

template <class T, class... A>
int Construct(lua_State* L, Callable*, const ClassInfo*) {
  constexpr auto offsets = ArgOffsets<A...>();
  [&]<std::size_t... I>(std::index_sequence<I...>) { PushOwned<T>(L, ReadArg<A>(L, 1 + offsets[I])...); }
  (std::index_sequence_for<A...>{});
  return 1;
}
template <class... A>
bool MatchConstruct(lua_State* L) {
  return MatchArgs(L, 1, TypeList<A...>{});
}

// Where a bound function goes.
enum class Slot { Method, Getter, Setter, Static, StaticGetter, StaticSetter };

ClassInfo& BeginClass(lua_State* L, std::type_index type, std::string_view name);
void SetBase(lua_State* L, ClassInfo& cls, const ClassInfo& base, void* (*toBase)(void*), void* (*fromBase)(void*));
void AddOverload(lua_State* L, ClassInfo& cls, Slot slot, std::string_view name, Overload overload);
void AddRaw(lua_State* L, ClassInfo& cls, Slot slot, std::string_view name, lua_CFunction fn);
void SetClassValue(lua_State* L, ClassInfo& cls, std::string_view name);  // pops the value
void PushClassTable(lua_State* L, const ClassInfo& cls);

}  // namespace detail

// One entry of an enumeration table: a name and an enum (or plain number) value.
struct EnumEntry {
  template <class E>
  requires(std::is_enum_v<E> || std::is_arithmetic_v<E>) EnumEntry(std::string_view n, E v)
      : name(n), value(static_cast<lua_Number>(v)) {}
  std::string name;
  lua_Number value;
};

namespace detail {
void SetEnumTable(lua_State* L, int tableIndex, std::string_view name, std::initializer_list<EnumEntry> values);
}  // namespace detail

// A global enumeration table: lua::RegisterEnum(state, "LogType", {{"Log", LogType::Log}, ...}).
void RegisterEnum(State& state, std::string_view dottedName, std::initializer_list<EnumEntry> values);

// Runs a raw function's work, which may throw (lua::Error, lua::ArgumentError,
// any std::exception), and raises a failure as the Lua error
// "<operation>: <message>" at the caller's line, the form a bound function's
// errors take; the error is raised only once `work` has returned, when no
// C++ object is alive on its frame. A raw function is then one line:
//   [](lua_State* L) { return lua::ProtectedRaw(L, "TweenUtils.OnComplete", OnCompleteWork); }
int ProtectedRaw(lua_State* L, const char* operation, int (*work)(lua_State*));

template <class T>
class ClassBuilder {
 public:
  ClassBuilder(State& state, std::string_view name) : ClassBuilder(state.L(), name) {}
  ClassBuilder(lua_State* L, std::string_view name) : L_(L), cls_(&detail::BeginClass(L, typeid(T), name)) {}

  // Makes the base's methods, properties and statics reachable from this class.
  // The base must be registered first.
  template <class B>
  ClassBuilder& Inherits() {
    static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>);
    const detail::ClassInfo* base = detail::RequireClass<B>(L_);
    void* (*fromBase)(void*) = nullptr;
    if constexpr (requires(B * b) { static_cast<T*>(b); }) {
      fromBase = [](void* p) -> void* { return static_cast<T*>(static_cast<B*>(p)); };
    }
    detail::SetBase(
        L_, *cls_, *base, [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); }, fromBase);
    return *this;
  }

  // Each call adds one constructor overload, reachable as T.New(...) and T(...).
  template <class... A>
  ClassBuilder& Constructor() {
    static_assert(std::is_constructible_v<T, A...>);
    Add(detail::Slot::Static, "New",
        {&detail::MatchConstruct<A...>, &detail::Construct<T, A...>, nullptr, &detail::DescribeConstruct<A...>,
         &detail::DescribeConstructed<T>});
    return *this;
  }

  template <class... F>
  ClassBuilder& Method(std::string_view name, F... overloads) {
    (AddMethod(detail::Slot::Method, name, std::move(overloads)), ...);
    return *this;
  }

  template <class... F>
  ClassBuilder& Static(std::string_view name, F... overloads) {
    (AddStatic(detail::Slot::Static, name, std::move(overloads)), ...);
    return *this;
  }

  // Read-only when no setter is given. Getter: `R (T::*)() const` or a callable
  // taking the object; setter: `void (T::*)(V)` or a callable (object, value).
  template <class G>
  ClassBuilder& Property(std::string_view name, G getter) {
    AddMethod(detail::Slot::Getter, name, std::move(getter));
    return *this;
  }
  template <class G, class S>
  ClassBuilder& Property(std::string_view name, G getter, S setter) {
    AddMethod(detail::Slot::Getter, name, std::move(getter));
    AddMethod(detail::Slot::Setter, name, std::move(setter));
    return *this;
  }

  // A public data member; read-only when it is const. Read as a copy.
  template <class V, class C>
  ClassBuilder& Field(std::string_view name, V C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    AddMethod(detail::Slot::Getter, name, [member](const T& self) -> std::remove_cv_t<V> { return self.*member; });
    if constexpr (!std::is_const_v<V>) {
      AddMethod(detail::Slot::Setter, name, [member](T& self, const V& value) { self.*member = value; });
    }
    return *this;
  }

  template <class G>
  ClassBuilder& StaticProperty(std::string_view name, G getter) {
    AddStatic(detail::Slot::StaticGetter, name, std::move(getter));
    return *this;
  }
  template <class G, class S>
  ClassBuilder& StaticProperty(std::string_view name, G getter, S setter) {
    AddStatic(detail::Slot::StaticGetter, name, std::move(getter));
    AddStatic(detail::Slot::StaticSetter, name, std::move(setter));
    return *this;
  }

  template <class V>
  ClassBuilder& Constant(std::string_view name, const V& value) {
    lua::Push(L_, value);
    detail::SetClassValue(L_, *cls_, name);
    return *this;
  }

  // A nested table of numbers: T.<name>.<entry>.
  ClassBuilder& Enum(std::string_view name, std::initializer_list<EnumEntry> values) {
    detail::PushClassTable(L_, *cls_);
    detail::SetEnumTable(L_, -1, name, values);
    lua_pop(L_, 1);
    return *this;
  }

  // Escape hatches: a plain lua_CFunction (self is argument 1 for methods).
  // Such a function must not let a C++ exception escape: write its work as a
  // function that may throw and register a wrapper calling ProtectedRaw.
  ClassBuilder& RawMethod(std::string_view name, lua_CFunction fn) {
    detail::AddRaw(L_, *cls_, detail::Slot::Method, name, fn);
    return *this;
  }
  ClassBuilder& RawStatic(std::string_view name, lua_CFunction fn) {
    detail::AddRaw(L_, *cls_, detail::Slot::Static, name, fn);
    return *this;
  }

 private:
  void Add(detail::Slot slot, std::string_view name, detail::Overload overload) {
    detail::AddOverload(L_, *cls_, slot, name, overload);
  }
  template <class F>
  void AddMethod(detail::Slot slot, std::string_view name, F f) {
    detail::Core* core = detail::CoreOf(L_);
    if constexpr (detail::Callee<F>::kMember) {
      static_assert(std::is_base_of_v<typename detail::Callee<F>::Owner, T>, "method of another class");
      Add(slot, name,
          {&detail::MatchMember<F>, &detail::InvokeMember<T, F>, core->Keep(std::move(f)), &detail::DescribeCallee<F>,
           &detail::DescribeResultOf<F>});
    } else {
      detail::Overload overload{&detail::MatchFree<F>, &detail::InvokeFree<F>, core->Keep(std::move(f)),
                                &detail::DescribeCallee<F>, &detail::DescribeResultOf<F>};
      overload.selfInParams = true;
      Add(slot, name, overload);
    }
  }
  template <class F>
  void AddStatic(detail::Slot slot, std::string_view name, F f) {
    static_assert(!detail::Callee<F>::kMember, "a static needs a free function or a callable");
    detail::Core* core = detail::CoreOf(L_);
    Add(slot, name,
        {&detail::MatchFree<F>, &detail::InvokeFree<F>, core->Keep(std::move(f)), &detail::DescribeCallee<F>,
         &detail::DescribeResultOf<F>});
  }

  lua_State* L_;
  detail::ClassInfo* cls_;
};

}  // namespace lua
