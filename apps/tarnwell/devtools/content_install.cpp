/*
 * Lays out a root folder from a packed content folder. It picks the one manifest there, loads it,
 * copies the package files, then the manifest, its version file and the bundles it lists, and
 * writes the player settings last. Errors travel as text, an empty string meaning success, and the
 * first one ends the work without undoing copies already made. The folder, manifest and package
 * checks come before the first write, so a failure there leaves the root untouched.
 */
#include "devtools/content_install.h"

#include <set>
#include <system_error>
#include <vector>

#include "assets/manifest.h"
#include "assets/player_settings.h"
#include "assets/utility.h"

namespace Tarnwell::devtools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kVersionSuffix = ".version";

// "qv_1234" is the CRC-suffixed copy of "qv" when "qv" is a manifest too.
bool IsSuffixedCopyOf(const std::string& name, const std::set<std::string>& names) {
  // The last underscore counts, so "a_b_12" is tested against "a_b". "qv_" is turned away here
  // because the digit test below would pass on an empty suffix.
  const std::size_t underscore = name.rfind('_');
  if (underscore == std::string::npos || underscore + 1 == name.size()) return false;
  if (name.find_first_not_of("0123456789", underscore + 1) != std::string::npos) return false;
  return names.contains(name.substr(0, underscore));
}

}  // namespace

// The skip callback gets each path relative to the source folder with forward slashes, the form
// asset paths have, so the two can be compared directly.
std::string CopyTree(const fs::path& from, const fs::path& to, const std::function<bool(const std::string&)>& skip) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;  // folders appear with their files; links are not followed
    const std::string relative = fs::relative(it->path(), from, ec).generic_string();
    // The next increment would overwrite ec, so this error has to leave the loop now to be
    // reported below.
    if (ec) break;
    if (skip(relative)) continue;
    const auto target = Strata::Utility::PathInside(to, relative);
    if (!target) return "unsafe file name '" + relative + "' in " + from.string();
    if (std::string problem = Strata::Utility::CopyFileAtomically(it->path(), *target); !problem.empty()) {
      return problem;
    }
  }
  if (ec) return "cannot read " + from.string() + ": " + ec.message();
  return {};
}

// A manifest is a name that exists both as itself and with the version suffix. With "qv" and
// "qv_1234" both found, only "qv" remains; "qv_1234" alone would count as a manifest. On success
// problem is left as it was, so callers pass it in empty.
std::string FindPackedManifest(const fs::path& packed, std::string& problem) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(packed, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (!file.ends_with(kVersionSuffix)) continue;
    const std::string name = file.substr(0, file.size() - kVersionSuffix.size());
    // An error set by this check does not end the scan, since the increment resets ec before the
    // loop tests it.
    if (!name.empty() && fs::is_regular_file(packed / name, ec)) names.insert(name);
  }
  if (ec) {
    problem = "cannot read " + packed.string() + ": " + ec.message();
    return {};
  }
  std::vector<std::string> manifests;
  for (const std::string& name : names) {
    if (!IsSuffixedCopyOf(name, names)) manifests.push_back(name);
  }
  if (manifests.size() == 1) return manifests.front();
  problem = manifests.empty() ? "'" + packed.string() + "' holds no manifest; is it the output of 'tarnwell pack'?"
                              : "'" + packed.string() + "' holds more than one manifest";
  return {};
}

std::string InstallPacked(const fs::path& packed, const fs::path& root, const std::vector<std::string>& contentKeys) {
  std::error_code ec;
  if (!fs::is_directory(packed, ec)) return "'" + packed.string() + "' is not a folder";
  std::string problem;
  const std::string manifestName = FindPackedManifest(packed, problem);
  if (!problem.empty()) return problem;
  const fs::path packageFiles = packed / kPackageFolder;
  if (!fs::is_directory(packageFiles, ec)) {
    return "'" + packed.string() + "' holds no package/ folder: the source had none to pack";
  }
  Strata::Manifest manifest;
  if (std::string why = manifest.Load((packed / manifestName).string()); !why.empty()) {
    return "manifest '" + manifestName + "' cannot be read: " + why;
  }

  const fs::path package = root / "package";
  fs::create_directories(package, ec);
  if (ec) return "cannot create " + package.string() + ": " + ec.message();
  // What the bundles hold is read from them; a loose copy would shadow the bundle.
  const std::set<std::string> bundled(manifest.allAssetPaths.begin(), manifest.allAssetPaths.end());
  problem = CopyTree(packageFiles, package, [&bundled](const std::string& path) { return bundled.contains(path); });
  if (!problem.empty()) return problem;

  const fs::path bundles = package / Strata::Utility::buildPath;
  std::vector<std::string> files = {manifestName, Strata::Manifest::GetVersionFile(manifestName)};
  Strata::PlayerSettings settings;
  settings.manifests = {manifestName};
  settings.contentKeys = contentKeys;
  for (const Strata::BundleInfo& bundle : manifest.bundles) {
    files.push_back(bundle.name);
    settings.assets.push_back(bundle.name);
  }
  for (const std::string& file : files) {
    const auto from = Strata::Utility::PathInside(packed, file);
    const auto to = Strata::Utility::PathInside(bundles, file);
    // Bundle names come from the manifest's contents, so each must resolve inside both folders
    // before its file is copied.
    if (!from || !to) return "unsafe bundle name '" + file + "' in manifest '" + manifestName + "'";
    if (std::string why = Strata::Utility::CopyFileAtomically(*from, *to); !why.empty()) return why;
  }
  // Written after every copy has succeeded, and replaces a file of this name brought along by the
  // package folder.
  return Strata::Utility::WriteFileAtomically(package / "PlayerSettings.json", settings.ToJson());
}

}  // namespace Tarnwell::devtools
