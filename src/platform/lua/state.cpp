/*
 * Creates, fills and closes one LuaJIT state, with script loading routed through a caller-supplied
 * loader. The constructor sets up a core holding the lua_State, the loader and the error sink,
 * opens the libraries, then runs a Lua setup chunk that installs the C functions below as package
 * searcher, dofile and loadfile. Those functions and State::LoadFile meet in LoadThroughLoader,
 * whose result says what it left on the stack. Lookups of globals run as a C function under
 * lua_pcall, so a raising metamethod becomes a report. Close marks the core as closing, closes the
 * Lua state and then clears the pointers to it.
 */
#include "lua/state.h"

#include <cstdio>
#include <string>

#ifndef TARNWELL_LUA_CPATH
#define TARNWELL_LUA_CPATH ""
#endif

namespace lua {
namespace {

// Installed after the standard libraries: scripts come only from the loader,
// the C modules only from their installed folder, and the modules this build
// lacks fail with a clear message.
constexpr const char* kPackageSetup = R"lua(
local searcher, dofileThroughLoader, loadfileThroughLoader, cpath = ...
package.path = ""
package.cpath = cpath
table.insert(package.loaders, 2, searcher)
local function unavailable(name)
  error("module '" .. name .. "' is not available in this build", 0)
end
for _, name in ipairs({ "pb", "sproto.core", "protobuf.c" }) do
  package.preload[name] = unavailable
end
dofile = dofileThroughLoader
loadfile = loadfileThroughLoader
)lua";

constexpr const char* kCModules[] = {"cjson", "cjson.safe", "lpeg", "socket.core"};

// Message handler of every protected call: the error text plus a traceback.
int Traceback(lua_State* L) {
  // lua_tostring gives null for anything but a string or a number, so error({}) takes the branch
  // below.
  const char* message = lua_tostring(L, 1);
  if (message == nullptr) {
    // luaL_callmeta pushes a result only when the metamethod exists. If that result is not a
    // string it stays on the stack, which does no harm because only the top value is returned.
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
      message = lua_tostring(L, -1);
    } else {
      message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
  }
  // Level 1 starts the traceback at the function that raised the error; level 0 would be this
  // handler itself.
  luaL_traceback(L, L, message, 1);
  return 1;
}

int Panic(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  std::string text = std::string("lua: unprotected error: ") + (message != nullptr ? message : "?");
  if (detail::Core* core = detail::CoreOf(L)) {
    core->Report(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  return 0;  // LuaJIT ends the process after the panic handler
}

// Loaded and Failed each leave one value on the stack, the chunk or the error text. Missing leaves
// none, so callers word their own message and must not read the top of the stack.
enum class LoadResult { Loaded, Missing, Failed };

// "@name" for files (shown as name:line), "=name" for chunks of text.
std::string ChunkName(char prefix, std::string_view name) {
  std::string out(1, prefix);
  out.append(name);
  return out;
}

// Replaces each dot, so "ui.login.view" becomes "ui/login/view".
std::string ModulePath(std::string_view module) {
  std::string path(module);
  for (char& c : path) {
    if (c == '.') c = '/';
  }
  return path;
}

enum class NameKind { File, Module };

// Loads a script through the script loader; on Loaded the chunk is pushed, on
// Failed the error text. Modules ("a.b") are asked for as "a/b". Every C++
// object lives and dies in here, so callers may raise Lua errors right after.
LoadResult LoadThroughLoader(lua_State* L, std::string_view name, NameKind kind) {
  try {
    detail::Core* core = detail::CoreOf(L);
    if (core == nullptr || !core->loader) return LoadResult::Missing;
    const std::string path = kind == NameKind::Module ? ModulePath(name) : std::string(name);
    std::optional<std::string> bytes = core->loader(path);
    if (!bytes) return LoadResult::Missing;
    // The name is built from the converted path: module "a.b" appears in error texts as a/b:12,
    // not a.b:12.
    const std::string chunkName = ChunkName('@', path);
    // A syntax error is returned as a code with its text pushed, not raised, so the strings in
    // this scope are still destroyed normally.
    if (luaL_loadbuffer(L, bytes->data(), bytes->size(), chunkName.c_str()) != 0) return LoadResult::Failed;
    return LoadResult::Loaded;
  } catch (const std::exception& e) {
    // The %s format needs a terminated string, which a string_view does not promise. The temporary
    // copy lives until the call has finished formatting.
    lua_pushfstring(L, "script loader failed on '%s': %s", std::string(name).c_str(), e.what());
  } catch (...) {
    // LuaJIT can unwind its own errors through C++ frames, where catch (...) sees them too. What
    // is recognised as foreign goes on unwinding instead of being turned into a loader failure.
    if (detail::InForeignException()) throw;
    lua_pushstring(L, "script loader failed");
  }
  return LoadResult::Failed;
}

LoadResult LoadModule(lua_State* L, const char* module) { return LoadThroughLoader(L, module, NameKind::Module); }
LoadResult LoadNamed(lua_State* L, const char* name) { return LoadThroughLoader(L, name, NameKind::File); }

// package.loaders entry: require("a.b") asks the loader for "a/b".
int SearchLoader(lua_State* L) {
  const char* module = lua_tostring(L, 1);
  if (module == nullptr) return 0;
  switch (LoadModule(L, module)) {
    case LoadResult::Loaded: return 1;
    // require collects a string result into its "module not found" text and tries the next
    // searcher, so a missing script does not end the search. A script that exists but fails to
    // load raises below and does end it.
    case LoadResult::Missing: lua_pushfstring(L, "\n\tno script '%s' from the script loader", module); return 1;
    case LoadResult::Failed: break;
  }
  return luaL_error(L, "error loading module '%s' from the script loader:\n\t%s", module, lua_tostring(L, -1));
}

// dofile(name) through the loader.
int DoFileThroughLoader(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  // Drops extra arguments so that exactly one slot, the name, lies under the chunk. The result
  // count at the end relies on this: a chunk returning 3 values leaves a top of 4, and 4 - 1 = 3.
  lua_settop(L, 1);
  switch (LoadNamed(L, name)) {
    case LoadResult::Missing: return luaL_error(L, "cannot open %s", name);
    case LoadResult::Failed: return lua_error(L);
    case LoadResult::Loaded: break;
  }
  // An unprotected call, so an error in the script travels on to whoever called dofile.
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

// loadfile(name) through the loader: the chunk, or nil and the error text.
int LoadFileThroughLoader(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  switch (LoadNamed(L, name)) {
    case LoadResult::Loaded: return 1;
    case LoadResult::Missing:
      lua_pushnil(L);
      lua_pushfstring(L, "cannot open %s", name);
      return 2;
    case LoadResult::Failed: break;
  }
  lua_pushnil(L);
  // The error text is already on the stack; moving nil beneath it gives the order nil, message.
  lua_insert(L, -2);
  return 2;
}

// Looks up the dotted name in argument 1; returns the value or nil.
int LookupDotted(lua_State* L) {
  std::size_t len = 0;
  const char* path = lua_tolstring(L, 1, &len);
  // One container is kept on top and replaced by its field at each step. For
  // "GlobalFunc.GoToLoginUI" the globals give way to GlobalFunc (characters 0 to 9), then start
  // becomes 11 and the second field is the result.
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  std::size_t start = 0;
  for (;;) {
    const int t = lua_type(L, -1);
    // Indexing nil or a number would raise an error, so a path that breaks off midway yields nil
    // instead.
    if (t != LUA_TTABLE && t != LUA_TUSERDATA) {
      lua_pushnil(L);
      return 1;
    }
    std::size_t dot = start;
    while (dot < len && path[dot] != '.') ++dot;
    lua_pushlstring(L, path + start, dot - start);
    // This honours __index and may therefore run script code or raise, which is why PushGlobal
    // calls this function through lua_pcall.
    lua_gettable(L, -2);
    lua_remove(L, -2);
    if (dot >= len) return 1;
    start = dot + 1;
  }
}

}  // namespace

namespace detail {

// Reads the error value without popping it, so the stack is left for the caller to restore.
void CallFrame::ReportRunFailure() {
  const char* message = lua_tostring(L_, -1);
  core_->Report(message != nullptr ? message : "(error without a message)");
}

void CallFrame::Fail(std::string_view message) {
  core_->Report(std::string("lua: ") + what_ + ": " + std::string(message));
}

}  // namespace detail

State::State(StateOptions options) : core_(std::make_shared<detail::Core>(std::move(options.errorSink))) {
  core_->loader = std::move(options.loader);
  core_->state = this;
  lua_State* L = luaL_newstate();
  if (L == nullptr) {
    core_->Report("lua: could not create the Lua state");
    return;
  }
  // Must be set before OpenLibraries, which takes the state from the core and already runs
  // DoString and CallFunction on it.
  core_->L = L;
  lua_atpanic(L, Panic);
  detail::InstallCore(L, core_.get());
  lua_pushcfunction(L, Traceback);
  // luaL_ref pops the handler and anchors it in the registry, so it cannot be collected while the
  // state lives.
  core_->tracebackHandler = luaL_ref(L, LUA_REGISTRYINDEX);
  OpenLibraries(options.openCModules);
  lua_settop(L, 0);
}

State::~State() { Close(); }

State* State::From(lua_State* L) {
  detail::Core* core = L != nullptr ? detail::CoreOf(L) : nullptr;
  return core != nullptr ? core->state : nullptr;
}

void State::OpenLibraries(bool openCModules) {
  lua_State* L = core_->L;
  static const luaL_Reg libraries[] = {
      {"", luaopen_base},
      {LUA_LOADLIBNAME, luaopen_package},
      {LUA_TABLIBNAME, luaopen_table},
      {LUA_IOLIBNAME, luaopen_io},
      {LUA_OSLIBNAME, luaopen_os},
      {LUA_STRLIBNAME, luaopen_string},
      {LUA_MATHLIBNAME, luaopen_math},
      {LUA_DBLIBNAME, luaopen_debug},
      {LUA_BITLIBNAME, luaopen_bit},
      {LUA_JITLIBNAME, luaopen_jit},
  };
  for (const luaL_Reg& library : libraries) {
    lua_pushcfunction(L, library.func);
    lua_pushstring(L, library.name);
    // Each library opens under its own protected call: a failure is reported and the remaining
    // ones are still opened.
    if (lua_pcall(L, 1, 0, 0) != 0) {
      core_->Report(std::string("lua: could not open library '") + library.name + "': " + lua_tostring(L, -1));
      lua_pop(L, 1);
    }
  }
  // As LuaJIT itself does: "ffi" and "string.buffer" are loaded on require.
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  lua_pushcfunction(L, luaopen_ffi);
  lua_setfield(L, -2, LUA_FFILIBNAME);
  lua_pushcfunction(L, luaopen_string_buffer);
  lua_setfield(L, -2, "string.buffer");
  lua_pop(L, 2);

  // A closed "jit" library silently leaves LuaJIT interpreting.
  core_->jitEnabled = DoString<bool>("return jit ~= nil and jit.status() == true", "jit check").value_or(false);
  if (!core_->jitEnabled) core_->Report("lua: the JIT compiler is off; scripts run in the interpreter only");

  if (luaL_loadbuffer(L, kPackageSetup, std::char_traits<char>::length(kPackageSetup), "=package setup") != 0) {
    core_->Report(std::string("lua: package setup: ") + lua_tostring(L, -1));
    lua_pop(L, 1);
    return;
  }
  // The four values pushed here must keep the order in which the setup chunk unpacks its "..."
  // arguments: searcher, dofile, loadfile, cpath.
  lua_pushcfunction(L, SearchLoader);
  lua_pushcfunction(L, DoFileThroughLoader);
  lua_pushcfunction(L, LoadFileThroughLoader);
  lua_pushstring(L, TARNWELL_LUA_CPATH);
  if (lua_pcall(L, 4, 0, 0) != 0) {
    core_->Report(std::string("lua: package setup: ") + lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  if (!openCModules) return;
  // Runs after the setup chunk because require finds these modules through the package.cpath set
  // there.
  for (const char* module : kCModules) CallFunction("require", module);
}

lua_State* State::L() const noexcept { return core_->L; }
bool State::IsOwnerThread() const { return core_->OnOwnerThread(); }
bool State::JitEnabled() const { return core_->jitEnabled; }
bool State::Admit(const char* what) const { return core_->Admit(what); }

void State::SetErrorSink(ErrorSink sink) {
  if (Admit("SetErrorSink")) core_->errorSink = std::move(sink);
}
void State::SetLoader(ScriptLoader loader) {
  if (Admit("SetLoader")) core_->loader = std::move(loader);
}
void State::ReportError(std::string_view text) const { core_->Report(text); }

bool State::LoadChunk(lua_State* L, std::string_view chunk, std::string_view chunkName) {
  const std::string name = ChunkName('=', chunkName);
  if (luaL_loadbuffer(L, chunk.data(), chunk.size(), name.c_str()) == 0) return true;
  // The error text stays on the stack after being reported.
  core_->Report(lua_tostring(L, -1));
  return false;
}

bool State::LoadFile(lua_State* L, std::string_view name) {
  switch (LoadThroughLoader(L, name, NameKind::File)) {
    case LoadResult::Loaded: return true;
    case LoadResult::Missing: core_->Report("cannot open " + std::string(name)); return false;
    case LoadResult::Failed: break;
  }
  core_->Report(lua_tostring(L, -1));
  return false;
}

bool State::PushGlobal(std::string_view dottedName) {
  lua_State* L = core_->L;
  if (!lua_checkstack(L, 3)) return false;
  lua_pushcfunction(L, LookupDotted);
  lua_pushlstring(L, dottedName.data(), dottedName.size());
  // Without a message handler a failed lookup reports the plain error text, with no traceback.
  if (lua_pcall(L, 1, 1, 0) == 0) return true;
  core_->Report(std::string("lua: looking up ") + std::string(dottedName) + ": " + lua_tostring(L, -1));
  lua_pop(L, 1);
  return false;
}

// `found` is set by the lookup inside CallFunction. It stays false when the call is turned down
// before that lookup, so the last message also mentions a closed state.
void State::NoteCallOutcome(std::string_view dottedName, bool ran, bool found) {
  if (!IsOwnerThread()) return;  // refused and reported; the note belongs to the owner
  if (ran) {
    lastCallProblem_.clear();
  } else if (found) {
    lastCallProblem_ = "the call of " + std::string(dottedName) + " failed; its error was reported";
  } else {
    lastCallProblem_ = "there is no function " + std::string(dottedName) + " (or the state is closed)";
  }
}

bool State::PushGlobalFunction(lua_State* L, std::string_view dottedName) {
  if (!PushGlobal(dottedName)) return false;
  // A table with a __call metamethod does not count as a function here. On false the value is
  // popped and the stack is as it was.
  if (lua_isfunction(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

bool State::StoreTopAsGlobal(std::string_view dottedName) {
  const std::string problem = detail::SetGlobalByPath(core_->L, dottedName);
  if (problem.empty()) return true;
  core_->Report("lua: SetGlobal " + std::string(dottedName) + ": " + problem);
  return false;
}

FunctionRef State::GetFunction(std::string_view dottedName) {
  if (!Admit("GetFunction")) return {};
  lua_State* L = core_->L;
  const int top = lua_gettop(L);
  FunctionRef ref;
  // The reference is taken while the function is still on the stack; restoring the top afterwards
  // also covers the case where nothing was pushed.
  if (PushGlobalFunction(L, dottedName)) ref = FunctionRef::FromStack(L, -1);
  lua_settop(L, top);
  return ref;
}

bool State::EnsureStack(int slots) {
  if (!Admit("EnsureStack")) return false;
  if (lua_checkstack(core_->L, slots)) return true;
  core_->Report("stack overflow");
  return false;
}

void State::CollectGarbage() {
  if (Admit("CollectGarbage")) lua_gc(core_->L, LUA_GCCOLLECT, 0);
}

std::size_t State::MemoryBytes() const {
  if (!core_->OnOwnerThread() || !core_->Usable()) return 0;
  // Lua reports whole kilobytes and the remaining bytes separately: 300 and 512 give 300 * 1024 +
  // 512 = 307712.
  return static_cast<std::size_t>(lua_gc(core_->L, LUA_GCCOUNT, 0)) * 1024 +
         static_cast<std::size_t>(lua_gc(core_->L, LUA_GCCOUNTB, 0));
}

std::int64_t State::LiveObjectCount() const { return core_->liveObjects; }
std::int64_t State::LiveFunctionRefCount() const { return core_->liveRefs; }

void State::DrainReleases() {
  if (Admit("DrainReleases")) core_->DrainReleases();
}

void State::Close() {
  // Makes a repeated Close harmless, including the destructor's call after an explicit one.
  if (core_->L == nullptr) return;
  if (!core_->OnOwnerThread()) {
    // Closing here would race the owner; leaving the state open is the lesser harm.
    core_->Report("lua: Close refused: called from a thread that does not own the Lua state");
    return;
  }
  lua_Debug running;
  // Level 0 exists only while some function is active on this state.
  if (lua_getstack(core_->L, 0, &running) == 1) {
    // Closing under a running script would free the frames it returns into.
    core_->Report("lua: Close refused: a Lua call is still running");
    return;
  }
  // lua_close runs the remaining __gc finalizers. While they run, the core is marked as closing
  // but still holds its lua_State; the pointers are cleared only afterwards.
  core_->closing = true;
  lua_close(core_->L);
  core_->L = nullptr;
  core_->state = nullptr;
  core_->ForgetClasses();
}

}  // namespace lua
