/*
 * Finds script files by asset path, either in a folder on disk or through the engine's content.
 * The folder source strips its prefix, maps the rest to a file, checks where that file really lies
 * and only then reads it. Both sources answer with nothing when they cannot supply the bytes.
 */
#include "scripthost/script_source.h"

#include <system_error>

#include "engine/engine.h"
#include "engine/scene.h"

namespace Tarnwell {

namespace fs = std::filesystem;

// Compares whole path components, not characters: with folder "/data/app", "/data/app/x" matches,
// while "/data/app2/x" fails at "app2" against "app". The folder itself counts as inside. The path
// need not exist yet, since weakly_canonical resolves the part that does.
bool IsInsideFolder(const fs::path& folder, const fs::path& path) {
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) return false;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return false;
  auto r = resolved.begin();
  for (auto b = base.begin(); b != base.end(); ++b) {
    if (b->empty()) continue;  // after a trailing separator
    // Running out of components first means the path is shorter than the folder, so it lies above
    // it.
    if (r == resolved.end() || *r != *b) return false;
    ++r;
  }
  return true;
}

FolderScriptSource::FolderScriptSource(fs::path folder, std::string assetPrefix)
    : m_folder(std::move(folder)), m_assetPrefix(std::move(assetPrefix)) {}

std::optional<ScriptAsset> FolderScriptSource::Read(std::string_view assetPath) {
  // substr clamps its length, so a path shorter than the prefix just compares unequal; past this
  // line, cutting off the prefix cannot throw.
  if (assetPath.substr(0, m_assetPrefix.size()) != m_assetPrefix) return std::nullopt;
  const std::optional<fs::path> file = engine::PathInside(m_folder, assetPath.substr(m_assetPrefix.size()));
  // PathInside refuses "..": a link inside the folder must not lead out either.
  if (!file || !IsInsideFolder(m_folder, *file)) return std::nullopt;
  std::optional<std::string> bytes = engine::ReadWholeFile(*file);
  if (!bytes) return std::nullopt;
  return ScriptAsset{std::move(*bytes), nullptr};
}

std::string FolderScriptSource::Describe() const { return "the folder " + m_folder.string(); }

std::optional<ScriptAsset> EngineContentScriptSource::Read(std::string_view assetPath) {
  std::optional<std::string> bytes = m_engine->ReadContent(assetPath);
  if (!bytes) return std::nullopt;
  return ScriptAsset{std::move(*bytes), nullptr};
}

}  // namespace Tarnwell
