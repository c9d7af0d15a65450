/*
 * Keeps the native bookkeeping behind a Lua state: the thread that may touch it, the registry
 * references held for C++ and the classes and callables bound to it. InstallCore stores a Core
 * pointer in the registry, and CoreOf finds it again from a lua_State. References made by Ref end
 * in Release, either directly on the owner thread or through mutex-guarded queues that
 * DrainReleases empties.
 */
#include "lua/core.h"

#include <cxxabi.h>

#include <cstdio>

namespace lua::detail {
namespace {

// Registry key under which every state keeps its Core.
char coreKey;

// Stores argument 2 under the dotted name in argument 1. Runs under lua_pcall.
int StoreDotted(lua_State* L) {
  std::size_t len = 0;
  const char* path = lua_tolstring(L, 1, &len);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  std::size_t start = 0;
  // Every pass starts with the current container on top of the stack. For "a.b", the first pass
  // finds or creates globals["a"], leaves it as the container and sets start to 2; the second
  // finds no further dot and stores the value under "b".
  for (;;) {
    std::size_t dot = start;
    while (dot < len && path[dot] != '.') ++dot;
    lua_pushlstring(L, path + start, dot - start);
    if (dot == len) {
      lua_pushvalue(L, 2);
      lua_settable(L, -3);
      return 0;
    }
    lua_pushvalue(L, -1);
    lua_gettable(L, -3);  // container[part]
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -2);  // key
      lua_pushvalue(L, -2);  // new table
      lua_settable(L, -5);
    } else if (!lua_istable(L, -1)) {
      return luaL_error(L, "'%s' is not a table", lua_tostring(L, -2));
    }
    lua_remove(L, -2);  // key
    lua_remove(L, -2);  // container
    start = dot + 1;
  }
}

}  // namespace

bool ClassInfo::DerivesFrom(const ClassInfo* other) const {
  for (const ClassInfo* c = this; c != nullptr; c = c->base) {
    if (c == other) return true;
  }
  return false;
}

Core::Core(ErrorSink sink) : errorSink(std::move(sink)) {}

void Core::Report(std::string_view text) const {
  if (errorSink) {
    try {
      errorSink(text);
      return;
    } catch (...) {
      // A failing sink must not take the caller down; fall back to stderr.
    }
  }
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

bool Core::Refuse(const char* what) {
  // The thread is checked first because L and closing are plain fields, not synchronized for reads
  // from other threads.
  if (!OnOwnerThread()) {
    Report(std::string("lua: ") + what + " refused: called from a thread that does not own the Lua state");
    return false;
  }
  if (!Usable()) {
    Report(std::string("lua: ") + what + " refused: the Lua state is closed");
    return false;
  }
  return true;
}

int Core::Ref(lua_State* from, int index) {
  // luaL_ref pops what it stores, so a copy is pushed to keep the caller's value; this needs one
  // free stack slot.
  lua_pushvalue(from, index);
  const int ref = luaL_ref(from, LUA_REGISTRYINDEX);
  ++liveRefs;
  return ref;
}

void Core::Release(int ref) {
  if (ref == LUA_NOREF || ref == LUA_REFNIL) return;
  if (!OnOwnerThread()) {
    std::lock_guard lock(releaseMutex_);
    droppedRefs_.push_back(ref);
    return;
  }
  if (!Usable()) return;  // the registry goes with the state
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  --liveRefs;
}

void Core::ReleaseLater(std::shared_ptr<RefSlot> slot) {
  std::lock_guard lock(releaseMutex_);
  disposeLater_.push_back(std::move(slot));
}

void Core::DrainReleases() {
  std::vector<int> refs;
  std::vector<std::shared_ptr<RefSlot>> slots;
  {
    // Swapping the queues out lets Release and Dispose run without the lock; anything queued
    // meanwhile waits for the next drain.
    std::lock_guard lock(releaseMutex_);
    refs.swap(droppedRefs_);
    slots.swap(disposeLater_);
  }
  for (int ref : refs) Release(ref);
  for (auto& slot : slots) slot->Dispose();
}

ClassInfo* Core::FindClass(std::type_index type) const {
  auto it = classes_.find(type);
  return it == classes_.end() ? nullptr : it->second.get();
}

ClassInfo& Core::AddClass(std::string name, std::type_index type) {
  auto& slot = classes_[type];
  slot = std::make_unique<ClassInfo>(std::move(name), type);
  classOrder_.push_back(slot.get());
  return *slot;
}

FunctionSet* Core::NewFunctionSet(std::string name, const ClassInfo* self) {
  auto set = std::make_unique<FunctionSet>();
  set->name = std::move(name);
  set->self = self;
  functionSets_.push_back(std::move(set));
  return functionSets_.back().get();
}

void Core::ForgetClasses() {
  // Function sets point to callables and classes, and classOrder_ points to classes, so the
  // pointers go before their targets.
  functionSets_.clear();
  callables_.clear();
  classOrder_.clear();
  enumNames.clear();
  classes_.clear();
}

Core* CoreOf(lua_State* L) {
  // The key is the address of coreKey, not its value. Without an installed core the lookup gives
  // nil, and the result is nullptr.
  lua_pushlightuserdata(L, &coreKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* core = static_cast<Core*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return core;
}

std::shared_ptr<Core> SharedCoreOf(lua_State* L) {
  Core* core = CoreOf(L);
  return core != nullptr ? core->shared_from_this() : nullptr;
}

void InstallCore(lua_State* L, Core* core) {
  lua_pushlightuserdata(L, &coreKey);
  lua_pushlightuserdata(L, core);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

std::string SetGlobalByPath(lua_State* L, std::string_view path) {
  const int value = lua_gettop(L);
  lua_pushcfunction(L, StoreDotted);
  lua_pushlstring(L, path.data(), path.size());
  lua_pushvalue(L, value);
  std::string problem;
  if (lua_pcall(L, 2, 0, 0) != 0) {
    const char* message = lua_tostring(L, -1);
    problem = message != nullptr ? message : "error storing a global";
  }
  // Removes the value and any error message, which was copied first because Lua may free a popped
  // string.
  lua_settop(L, value - 1);
  return problem;
}

// The ABI call also returns null when no exception is being handled, so the answer has meaning
// only inside a catch block.
bool InForeignException() { return abi::__cxa_current_exception_type() == nullptr; }

// The exchange hands the reference to one caller; a later Dispose or destructor gets LUA_NOREF,
// which Release ignores.
RefSlot::~RefSlot() { core->Release(ref.exchange(LUA_NOREF)); }

void RefSlot::Dispose() { core->Release(ref.exchange(LUA_NOREF)); }

}  // namespace lua::detail
