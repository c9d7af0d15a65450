#pragma once

// Where script files come from. The script loader asks a source for an asset
// path such as "Assets/Code/Tarnwell/Lua/Main.lua.txt"; the source answers
// with the file's bytes and, when the bytes belong to a loaded asset, a
// holder that keeps the asset referenced until the loader lets it go.
//
// Three sources exist: a plain folder (development builds, `--lua-dir`), the
// engine's content sources (the package folder), and the asset loader, which
// plugs in through LuaManager::SetScriptSourceFactory.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Engine;
}

namespace Tarnwell {

struct ScriptAsset {
  std::string bytes;
  // Released when the loader is cleared; null when nothing needs holding.
  std::shared_ptr<void> hold;
};

class ScriptSource {
 public:
  virtual ~ScriptSource() = default;
  // The script at the asset path, or nothing when this source lacks it.
  virtual std::optional<ScriptAsset> Read(std::string_view assetPath) = 0;
  // For error lines: where this source looks.
  virtual std::string Describe() const = 0;
};

// Serves the asset paths under `assetPrefix` (which ends with "/") from a
// folder: "<prefix>a/b.lua.txt" is "<folder>/a/b.lua.txt". Paths that would
// leave the folder are refused.
class FolderScriptSource final : public ScriptSource {
 public:
  FolderScriptSource(std::filesystem::path folder, std::string assetPrefix);
  std::optional<ScriptAsset> Read(std::string_view assetPath) override;
  std::string Describe() const override;
  const std::filesystem::path& Folder() const { return m_folder; }

 private:
  std::filesystem::path m_folder;
  std::string m_assetPrefix;
};

// Reads asset paths through the engine's content sources (the package folder
// unless others were added).
class EngineContentScriptSource final : public ScriptSource {
 public:
  explicit EngineContentScriptSource(engine::Engine& engine) : m_engine(&engine) {}
  std::optional<ScriptAsset> Read(std::string_view assetPath) override;
  std::string Describe() const override { return "the package's content"; }

 private:
  engine::Engine* m_engine;
};

// Whether `path` lies inside `folder`, both made absolute and resolved
// through links first, so neither ".." nor a link leads out.
bool IsInsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace Tarnwell
