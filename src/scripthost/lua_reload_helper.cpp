/*
 * Finds edited scripts by comparing a fresh scan of last-write times with the remembered one, then
 * runs the changed files in the live Lua state. The remembered scan and its flag are
 * function-local statics, so they outlast a restart of the script host. The first scan, or the
 * first after Forget, only sets the baseline.
 */
#include "scripthost/lua_reload_helper.h"

#include <algorithm>
#include <system_error>

#include "engine/log.h"
#include "scripthost/lua_manager.h"
#include "scripthost/util.h"
#include "framework/app_const.h"

namespace Tarnwell {

namespace fs = std::filesystem;

LuaReloadHelper::Times& LuaReloadHelper::Remembered() {
  static Times times;
  return times;
}

bool& LuaReloadHelper::Snapshotted() {
  static bool snapshotted = false;
  return snapshotted;
}

void LuaReloadHelper::Forget() {
  Remembered().clear();
  Snapshotted() = false;
}

// Relative paths with "/" separators, as the loader takes them.
LuaReloadHelper::Times LuaReloadHelper::ReadTimes(const fs::path& folder) {
  Times times;
  std::error_code ec;
  // The error_code overloads report failures instead of throwing; a folder that cannot be opened
  // gives an empty map.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != ".lua") continue;
    std::string relative = fs::relative(it->path(), folder, ec).generic_string();
    std::replace(relative.begin(), relative.end(), '\\', '/');
    times[relative] = it->last_write_time(ec);
  }
  return times;
}

std::vector<std::string> LuaReloadHelper::ReloadLuaFile() {
  const fs::path folder = LuaConst::luaDir();
  Times now = ReadTimes(folder);
  std::vector<std::string> ran;
  // The flag is separate because an empty map can also mean a folder without scripts.
  if (!Snapshotted()) {
    Snapshotted() = true;
    Remembered() = std::move(now);
    return ran;
  }
  LuaManager* host = Util::ScriptHost();
  if (host != nullptr && host->Loader() != nullptr) {
    host->Loader()->AddSearchPath(fs::absolute(folder).string());
    for (const auto& [file, time] : now) {
      auto known = Remembered().find(file);
      if (known != Remembered().end() && known->second == time) continue;
      engine::Log::Info("更新文件：" + file);
      // The suffix selects the disk search paths over script assets: "Logic/Battle.lua" is
      // requested as "Logic/Battle.lua#A".
      host->DoFile(file + std::string(LuaLoader::SEARCH_PATH_SUFFIX));
      ran.push_back(file);
    }
  }
  // Replacing the whole map also drops deleted files, so one that returns later counts as new.
  Remembered() = std::move(now);
  return ran;
}

void LuaReloadHelper::ReloadAllFile() {
  if (LuaManager* host = Util::ScriptHost()) host->ReStart();
}

void LuaReloadHelper::OpenToolFrame() {
  if (LuaManager* host = Util::ScriptHost()) host->OpenToolInLua();
}

}  // namespace Tarnwell
