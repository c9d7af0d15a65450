/*
 * Turns a script name into bytes by one of two routes, picked by the name's suffix: the disk
 * patterns in m_searchPaths, or the script source, whose holders collect in `assets`. A script
 * that is not found gives an empty optional and no log line. Bundles are a separate store that
 * AddBundle fills and ReadFile does not consult.
 */
#include "scripthost/lua_loader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "engine/log.h"
#include "engine/scene.h"

namespace Tarnwell {

namespace fs = std::filesystem;

namespace {

bool EndsWith(std::string_view text, std::string_view tail) {
  // The size test comes first because the unsigned subtraction would wrap for a text shorter than
  // the tail.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string Lower(std::string text) {
  // Taking unsigned char keeps bytes above 127 from reaching std::tolower as negative values,
  // which is undefined.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The fixed folder of a search pattern: everything before the "?", up to its
// last separator. A name substituted into the pattern must stay inside it.
fs::path PatternFolder(const std::string& pattern) {
  const std::string head = pattern.substr(0, pattern.find('?'));
  const std::size_t slash = head.find_last_of('/');
  return slash == std::string::npos ? fs::path(".") : fs::path(head.substr(0, slash + 1));
}

std::string Substitute(std::string pattern, const std::string& name) {
  // The search resumes after the inserted name, so a "?" inside the name is not replaced again and
  // the loop ends.
  for (std::size_t at = pattern.find('?'); at != std::string::npos; at = pattern.find('?', at + name.size())) {
    pattern.replace(at, 1, name);
  }
  return pattern;
}

}  // namespace

std::string LuaLoader::BindingAssetDir() { return "Assets/Code/Tarnwell/" + std::string(BINDING_FOLDER) + "/Lua/"; }

LuaLoader::LuaLoader(std::shared_ptr<ScriptSource> source) : m_source(std::move(source)) {}

std::optional<std::string> LuaLoader::ReadFile(std::string_view name) {
  if (EndsWith(name, SEARCH_PATH_SUFFIX)) {
    return ReadFromSearchPaths(std::string(name.substr(0, name.size() - SEARCH_PATH_SUFFIX.size())));
  }
  return ReadAsset(name);
}

std::optional<std::string> LuaLoader::ReadFromSearchPaths(std::string name) const {
  // The pattern supplies the extension: "Battle.lua" with "/data/lua/?.lua" must not become
  // "Battle.lua.lua".
  if (EndsWith(name, ".lua")) name.resize(name.size() - 4);
  if (name.empty()) return std::nullopt;
  for (const std::string& pattern : m_searchPaths) {
    const fs::path file = Substitute(pattern, name);
    // A name that leaves this pattern's folder skips only this pattern; later ones are still
    // tried.
    if (!IsInsideFolder(PatternFolder(pattern), file)) continue;
    if (std::optional<std::string> bytes = engine::ReadWholeFile(file)) return bytes;
  }
  return std::nullopt;
}

std::optional<std::string> LuaLoader::ReadAsset(std::string_view name) {
  if (!m_source || name.empty()) return std::nullopt;
  std::string fileName(name);
  if (!EndsWith(fileName, SCRIPT_EXTENSION)) fileName += SCRIPT_EXTENSION;
  std::optional<ScriptAsset> asset = m_source->Read(BindingAssetDir() + fileName);
  // Reached only on a miss, so the binding layer's script wins over one of the same name here.
  if (!asset) asset = m_source->Read(std::string(SCRIPT_ASSET_DIR) + fileName);
  if (!asset) return std::nullopt;
  // A holder may own nothing but a release action, so ownership counts, not the pointer.
  if (asset->hold.use_count() > 0) assets.push_back(std::move(asset->hold));
  return std::move(asset->bytes);
}

// Search paths stay; they go with the loader, so ReStartNow adds its own again.
void LuaLoader::Clear() { assets.clear(); }

std::string LuaLoader::AddSearchPath(const std::string& fullPath) {
  if (!fs::path(fullPath).is_absolute()) return fullPath + " is not a full path";
  std::string pattern = fullPath;
  while (pattern.size() > 1 && (pattern.back() == '/' || pattern.back() == '\\')) pattern.pop_back();
  pattern += "/?.lua";
  // Trimmed separators make "/data/lua/" and "/data/lua" the same pattern; a repeat adds nothing
  // and still returns the empty string, meaning success.
  if (std::find(m_searchPaths.begin(), m_searchPaths.end(), pattern) == m_searchPaths.end()) {
    m_searchPaths.push_back(std::move(pattern));
  }
  return {};
}

bool LuaLoader::AddBundle(const std::string& name, const std::string& dataPath) {
  const std::optional<fs::path> file = engine::PathInside(dataPath, Lower(name));
  if (!file || !IsInsideFolder(dataPath, *file)) {
    engine::Log::Error("LuaLoader.AddBundle refuses '" + name + "': not a file inside " + dataPath);
    return false;
  }
  std::optional<std::string> bytes = engine::ReadWholeFile(*file);
  if (!bytes) {
    engine::Log::Error("LuaLoader.AddBundle cannot read " + file->string());
    return false;
  }
  std::string key = Lower(name);
  if (key.rfind("lua/", 0) == 0) key.erase(0, 4);
  // Only a dot after the last slash starts an extension: "lua/v1.2/base" gives "v1.2/base",
  // "lua/ui.main.bin" gives "ui.main".
  if (const std::size_t dot = key.find_last_of('.');
      dot != std::string::npos && key.find('/', dot) == std::string::npos) {
    key.resize(dot);
  }
  // A later bundle with the same key replaces the earlier bytes.
  m_bundles[key] = std::move(*bytes);
  return true;
}

}  // namespace Tarnwell
