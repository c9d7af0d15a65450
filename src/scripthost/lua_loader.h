#pragma once

// The script file loader of the script host: turns the names the Lua state
// asks for ("Main.lua.txt", "Logic/Battle" from require) into file bytes.
//
//  - A name ending in "#A" is looked up on disk along the search paths, each
//    a pattern whose "?" stands for the name ("/data/lua/?.lua").
//  - Any other name is a script asset: "<name>.lua.txt" under
//    "Assets/Code/Tarnwell/<BINDING_FOLDER>/Lua/", then under
//    "Assets/Code/Tarnwell/Lua/", read through the script source. Assets
//    that come with a holder stay referenced until Clear().

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app_const.h"
#include "scripthost/script_source.h"

namespace Tarnwell {

class LuaLoader {
 public:
  // The folder of the binding layer's own scripts inside the content.
  static constexpr std::string_view BINDING_FOLDER = LuaConst::bindingFolder;
  static constexpr std::string_view SCRIPT_ASSET_DIR = "Assets/Code/Tarnwell/Lua/";
  // "Assets/Code/Tarnwell/" + BINDING_FOLDER + "/Lua/".
  static std::string BindingAssetDir();
  static constexpr std::string_view SEARCH_PATH_SUFFIX = "#A";
  static constexpr std::string_view SCRIPT_EXTENSION = ".lua.txt";

  explicit LuaLoader(std::shared_ptr<ScriptSource> source);

  // The bytes of the named script, or nothing when it is missing.
  std::optional<std::string> ReadFile(std::string_view name);

  // Releases every held asset.
  void Clear();
  std::size_t HeldAssetCount() const { return assets.size(); }

  // Adds "<fullPath>/?.lua" to the search paths. A path that is not absolute
  // is refused with the problem "<fullPath> is not a full path".
  std::string AddSearchPath(const std::string& fullPath);
  const std::vector<std::string>& SearchPaths() const { return m_searchPaths; }

  // Reads the bundle file `dataPath` + lower-cased name and keeps its bytes
  // under the name without "lua/" and without its extension, lower-cased.
  // False when the file cannot be read or lies outside `dataPath`.
  bool AddBundle(const std::string& name, const std::string& dataPath);
  bool HasBundle(const std::string& key) const { return m_bundles.count(key) != 0; }

  ScriptSource& Source() const { return *m_source; }

 private:
  std::optional<std::string> ReadFromSearchPaths(std::string name) const;
  std::optional<std::string> ReadAsset(std::string_view name);

  std::shared_ptr<ScriptSource> m_source;
  std::vector<std::shared_ptr<void>> assets;
  std::vector<std::string> m_searchPaths;
  std::map<std::string, std::string, std::less<>> m_bundles;
};

}  // namespace Tarnwell
