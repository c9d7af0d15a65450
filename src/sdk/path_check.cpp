/*
 * Decides whether a path belongs to a folder, in two ways. RelativeBelow and IsBelow compare text
 * only, while ResolveInside also consults the disk to follow links.
 */
#include "sdk/path_check.h"

#include <algorithm>

#include "engine/scene.h"

namespace Vrox {
namespace fs = std::filesystem;

std::string ForwardSlashes(std::string_view path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// "/data/a/b" against "/data/" gives "a/b": the folder's trailing slash is dropped first. Any ".."
// stays in the result as text.
std::optional<std::string> RelativeBelow(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (folder.empty() || path.substr(0, folder.size()) != folder) return std::nullopt;
  std::string_view rest = path.substr(folder.size());
  if (rest.empty()) return std::string();
  if (rest.front() != '/' && folder != "/") return std::nullopt;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return std::string(rest);
}

bool IsBelow(std::string_view path, std::string_view folder) { return RelativeBelow(path, folder).has_value(); }

std::optional<fs::path> ResolveInside(const fs::path& folder, std::string_view relative) {
  std::optional<fs::path> joined = engine::PathInside(folder, relative);
  if (!joined) return std::nullopt;
  std::error_code ec;
  // weakly_canonical accepts a path whose last parts do not exist yet, so files still to be
  // created can be checked.
  fs::path base = fs::weakly_canonical(folder, ec);
  if (ec) return std::nullopt;
  if (base.filename().empty()) base = base.parent_path();  // "folder/" ends in an empty name
  fs::path real = fs::weakly_canonical(*joined, ec);
  if (ec) return std::nullopt;
  // The comparison goes component by component; using up all of base means real is the folder or
  // below it.
  auto [baseEnd, realAt] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
  if (baseEnd != base.end()) return std::nullopt;
  return joined->lexically_normal();
}

}  // namespace Vrox
