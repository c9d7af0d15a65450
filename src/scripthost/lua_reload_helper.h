#pragma once

// Development reload of the scripts (not used by the shipped runtime): it
// remembers the last-write times of every "*.lua" file under the source
// folder of the scripts (LuaConst::luaDir(), all subfolders) and runs again
// every file that changed since, through the script host's search-path form.
// Main thread only.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace Tarnwell {

class LuaReloadHelper {
 public:
  // Runs every file whose time differs from the remembered one (or that is
  // new), logging "更新文件：" + its name, and remembers the new times. The
  // first call only remembers. Returns the files it ran.
  static std::vector<std::string> ReloadLuaFile();
  // LuaManager.ReStart and LuaManager.OpenToolInLua.
  static void ReloadAllFile();
  static void OpenToolFrame();
  // Forgets the remembered times.
  static void Forget();

 private:
  using Times = std::map<std::string, std::filesystem::file_time_type>;
  static Times ReadTimes(const std::filesystem::path& folder);
  static Times& Remembered();
  static bool& Snapshotted();
};

}  // namespace Tarnwell
