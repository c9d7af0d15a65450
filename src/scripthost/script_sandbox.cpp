/*
 * Narrows a Lua state by running one embedded Lua chunk in it. The C++ side turns the allowed
 * names into a Lua set and passes it with a path-check function; the chunk then replaces library
 * entries in place. Its file wrappers keep the original functions as locals and call them only
 * after the path check passes. The libraries must already be open, because the chunk reads and
 * overwrites their tables.
 */
#include "scripthost/script_sandbox.h"

#include <algorithm>
#include <iterator>

#include "lua/state.h"
#include "scripthost/util.h"

namespace Tarnwell {

namespace {

// Runs with (allowed: set of names, inside: function(path) -> bool).
constexpr const char* kSandbox = R"lua(
local allowed, inside = ...

local function refuse(name)
  return function()
    error(name .. " is not available to game scripts (the app's settings can allow it under \"scriptLibraries\")", 2)
  end
end

if not allowed["os.execute"] then os.execute = refuse("os.execute") end
if not allowed["io.popen"] then io.popen = refuse("io.popen") end
if not allowed["package.loadlib"] then
  package.loadlib = refuse("package.loadlib")
  -- The C searchers would load native code from any path a script sets;
  -- the modules the host opened stay in package.loaded.
  local kept = {}
  for _, searcher in ipairs(package.loaders) do
    if searcher ~= package.loaders[4] and searcher ~= package.loaders[5] then kept[#kept + 1] = searcher end
  end
  for i = #package.loaders, 1, -1 do package.loaders[i] = nil end
  for i, searcher in ipairs(kept) do package.loaders[i] = searcher end
  package.cpath = ""
end
if not allowed["ffi"] then
  package.loaded.ffi = nil
  package.preload.ffi = refuse("ffi")
end
if not allowed["debug"] then
  -- A traceback tells a script where it is and nothing else.
  debug = setmetatable({ traceback = debug.traceback }, {
    __index = function(_, name) return refuse("debug." .. tostring(name)) end,
  })
  package.loaded.debug = debug
end

local function outside(name, path)
  return name .. " refuses a path outside the device folders: " .. tostring(path)
end
local function isInside(path) return type(path) == "string" and inside(path) end

local open, lines, input, output = io.open, io.lines, io.input, io.output
local remove, rename = os.remove, os.rename
io.open = function(path, ...)
  if not isInside(path) then return nil, outside("io.open", path) end
  return open(path, ...)
end
io.lines = function(path, ...)
  if path ~= nil and not isInside(path) then error(outside("io.lines", path), 2) end
  return lines(path, ...)
end
io.input = function(file)
  if type(file) == "string" and not isInside(file) then error(outside("io.input", file), 2) end
  return input(file)
end
io.output = function(file)
  if type(file) == "string" and not isInside(file) then error(outside("io.output", file), 2) end
  return output(file)
end
os.remove = function(path)
  if not isInside(path) then return nil, outside("os.remove", path) end
  return remove(path)
end
os.rename = function(from, to)
  if not isInside(from) then return nil, outside("os.rename", from) end
  if not isInside(to) then return nil, outside("os.rename", to) end
  return rename(from, to)
end
)lua";

// Called from the chunk as inside(path). The length is taken along with the pointer, so a path
// with an embedded zero byte is checked whole and not just up to that byte.
int IsInsideDeviceFolders(lua_State* L) {
  std::size_t length = 0;
  const char* path = lua_tolstring(L, 1, &length);
  // A value that is neither string nor number gives a null pointer and so the answer false,
  // without building a string from it.
  lua_pushboolean(L, path != nullptr && Util::IsReadablePath(std::string(path, length)) ? 1 : 0);
  return 1;
}

bool Known(const std::string& name) {
  return std::find(std::begin(kUnsafeScriptLibraries), std::end(kUnsafeScriptLibraries), name) !=
         std::end(kUnsafeScriptLibraries);
}

}  // namespace

// Leaves the Lua stack at the height it found, on each way out. A state without a lua_State is
// left alone. Failures go to the state's error sink and are not returned, so the caller cannot
// tell from the call whether the chunk ran.
void ApplyScriptSandbox(lua::State& state, const std::vector<std::string>& allowed) {
  lua_State* L = state.L();
  if (L == nullptr) return;
  const int top = lua_gettop(L);
  // The leading "=" makes Lua show the rest as the chunk name in messages, instead of quoting the
  // source text.
  if (luaL_loadbuffer(L, kSandbox, std::char_traits<char>::length(kSandbox), "=script sandbox") != 0) {
    state.ReportError(std::string("lua: script sandbox: ") + lua_tostring(L, -1));
    lua_settop(L, top);
    return;
  }
  // This table becomes the chunk's `allowed`: each accepted name is a key set to true, so {"ffi"}
  // gives allowed["ffi"] == true and a lookup of "debug" gives nil, which leads to its
  // restriction.
  lua_newtable(L);
  for (const std::string& name : allowed) {
    if (!Known(name)) {
      state.ReportError("scriptLibraries names \"" + name + "\", which is not a library that can be allowed");
      continue;
    }
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, name.c_str());
  }
  lua_pushcfunction(L, IsInsideDeviceFolders);
  // The stack holds the chunk, the set and the function, in that order, which is why the call
  // takes two arguments.
  if (lua_pcall(L, 2, 0, 0) != 0) state.ReportError(std::string("lua: script sandbox: ") + lua_tostring(L, -1));
  lua_settop(L, top);
}

}  // namespace Tarnwell
