// Internals shared by the state, function references and class bindings.
// Nothing here is needed by code that only registers classes or calls scripts;
// it lives in a header because the binding templates reach it.
#pragma once

#include <lua.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace lua {

class State;

// Raised by conversions and bound functions; the trampolines turn it into a
// Lua error, so it never crosses into Lua as a C++ exception.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Receives one complete error text (message and traceback) per failure.
using ErrorSink = std::function<void(std::string_view text)>;

// Maps a script name to its bytes; std::nullopt when there is no such script.
using ScriptLoader = std::function<std::optional<std::string>(std::string_view name)>;

namespace detail {

struct RefSlot;

// What the scripts see of one registered C++ class.
struct ClassInfo {
  std::string name;
  std::type_index type;
  std::unordered_map<std::string, struct FunctionSet*> functions;  // by table and name
  const ClassInfo* base = nullptr;
  void* (*toBase)(void*) = nullptr;    // this class's object -> base's object
  void* (*fromBase)(void*) = nullptr;  // base's object -> this class's (static downcast)
  // Registry references of the tables that make up the class.
  int classTable = LUA_NOREF;     // the global table: statics, constants, enums, methods
  int metatable = LUA_NOREF;      // metatable of instances
  int methods = LUA_NOREF;        // instance lookup: methods (chained to the base's)
  int getters = LUA_NOREF;        // property getters (chained to the base's)
  int setters = LUA_NOREF;        // property setters (chained to the base's)
  int staticGetters = LUA_NOREF;  // static property getters
  int staticSetters = LUA_NOREF;  // static property setters
  int link = LUA_NOREF;           // {base = <base class table>} for static lookups
  int indexFunction = LUA_NOREF;  // instance __index once properties exist
  bool hasGetters = false;        // instance lookup needs indexFunction (own or inherited)
  // Plain lua_CFunctions registered on the class, as "method:Name" or
  // "static:Name"; only read by introspection (their signatures are unknown).
  std::vector<std::string> rawMembers;

  explicit ClassInfo(std::string n, std::type_index t) : name(std::move(n)), type(t) {}
  bool DerivesFrom(const ClassInfo* other) const;
};

// What an instance holds: a borrowed pointer, an object owned by Lua, or a handle.
enum class PayloadKind { Pointer, Owned, Handle };

// How an instance's payload yields its object and is destroyed. One static
// table per payload type, so comparing pointers compares payload types.
struct PayloadOps {
  void* (*resolve)(void* payload);  // object pointer, nullptr once the object is gone
  void (*destroy)(void* payload) noexcept;
  PayloadKind kind;
};

inline constexpr std::uint64_t kInstanceMagic = 0x7477'6c75'6162'6f78ULL;

// Header of every userdata the binding creates; the payload follows it.
struct Instance {
  std::uint64_t magic;
  const ClassInfo* cls;        // the class whose metatable the instance carries
  const ClassInfo* staticCls;  // the class the payload's pointer is typed as
  const PayloadOps* ops;       // nullptr before construction and after collection
  void* payload;               // where the payload sits inside this userdata
};
static_assert(sizeof(Instance) % 8 == 0);

// Type-erased storage of a bound callable; owned by the core for the life of the state.
struct Callable {
  virtual ~Callable() = default;
};
template <class F>
struct CallableOf final : Callable {
  explicit CallableOf(F fn) : f(std::move(fn)) {}
  F f;
};

// One overload of a bound function.
struct Overload {
  bool (*matches)(lua_State* L) = nullptr;
  int (*invoke)(lua_State* L, Callable* fn, const ClassInfo* self) = nullptr;
  Callable* fn = nullptr;
  // The parameters as a script sees them, "(number, string?)", for the error
  // when no overload fits the arguments.
  std::string (*describe)(lua_State* L) = nullptr;
  // What it returns as a script sees it ("number", "Asset?", "" for nothing);
  // only read by introspection.
  std::string (*describeResult)(lua_State* L) = nullptr;
  // A callable bound as a method takes the object as its first parameter,
  // which `describe` then lists; introspection leaves it out.
  bool selfInParams = false;
};

// Every overload registered under one name; the dispatcher's only upvalue.
struct FunctionSet {
  std::string name;                 // "Class.Method", used in error messages
  const ClassInfo* self = nullptr;  // class of the instance argument, if any
  std::vector<Overload> overloads;
};

// State shared by the State object and every function reference.
class Core : public std::enable_shared_from_this<Core> {
 public:
  explicit Core(ErrorSink sink);

  lua_State* L = nullptr;  // main thread of the state; nullptr once closed
  State* state = nullptr;  // the State object that owns the core
  bool closing = false;
  std::thread::id owner = std::this_thread::get_id();
  ErrorSink errorSink;
  ScriptLoader loader;
  bool jitEnabled = false;
  int tracebackHandler = LUA_NOREF;  // registry reference of the message handler
  std::int64_t liveObjects = 0;
  std::int64_t liveRefs = 0;

  bool OnOwnerThread() const { return std::this_thread::get_id() == owner; }
  bool Usable() const { return L != nullptr && !closing; }
  // Logs and returns false when called off the owner thread or after close.
  // Inline: every call into Lua passes here.
  bool Admit(const char* what) {
    if (OnOwnerThread() && Usable()) [[likely]]
      return true;
    return Refuse(what);
  }
  bool Refuse(const char* what);
  void Report(std::string_view text) const;

  // Function references. Release is immediate on the owner thread and queued
  // (never touching the state) elsewhere.
  int Ref(lua_State* from, int index);
  void Release(int ref);
  void ReleaseLater(std::shared_ptr<RefSlot> slot);
  void DrainReleases();

  // Classes and bound callables.
  ClassInfo* FindClass(std::type_index type) const;
  ClassInfo& AddClass(std::string name, std::type_index type);
  template <class F>
  Callable* Keep(F fn) {
    callables_.push_back(std::make_unique<CallableOf<F>>(std::move(fn)));
    return callables_.back().get();
  }
  FunctionSet* NewFunctionSet(std::string name, const ClassInfo* self);
  void ForgetClasses();
  // Every registered class, in registration order (for introspection).
  const std::vector<const ClassInfo*>& ClassesInOrder() const { return classOrder_; }
  // Global enumeration tables made by RegisterEnum, by dotted name.
  std::vector<std::string> enumNames;

 private:
  std::mutex releaseMutex_;
  std::vector<int> droppedRefs_;                        // guarded by releaseMutex_
  std::vector<std::shared_ptr<RefSlot>> disposeLater_;  // guarded by releaseMutex_
  std::unordered_map<std::type_index, std::unique_ptr<ClassInfo>> classes_;
  std::vector<const ClassInfo*> classOrder_;
  std::vector<std::unique_ptr<Callable>> callables_;
  std::vector<std::unique_ptr<FunctionSet>> functionSets_;
};

// The core of the state that L (or any of its coroutines) belongs to.
Core* CoreOf(lua_State* L);

// A Lua function held in the registry; shared by copies of a FunctionRef.
struct RefSlot {
  RefSlot(std::shared_ptr<Core> c, int r) : core(std::move(c)), ref(r) {}
  ~RefSlot();
  RefSlot(const RefSlot&) = delete;
  RefSlot& operator=(const RefSlot&) = delete;
  void Dispose();  // owner thread only

  std::shared_ptr<Core> core;
  std::atomic<int> ref;
};

std::shared_ptr<Core> SharedCoreOf(lua_State* L);
void InstallCore(lua_State* L, Core* core);

// Pops the value on top of the stack and stores it under a dotted global name,
// creating tables on the way. Protected: returns "" or the error text.
std::string SetGlobalByPath(lua_State* L, std::string_view path);

// Inside catch (...): whether the exception in flight is not a C++ one (LuaJIT
// raises its errors as foreign exceptions on x64; those must be rethrown).
bool InForeignException();

}  // namespace detail
}  // namespace lua
