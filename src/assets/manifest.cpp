#include "assets/manifest.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "assets/manifest_version_file.h"
#include "assets/string_extensions.h"
#include "assets/utility.h"
#include "logging/logger.h"

namespace Strata {

namespace fs = std::filesystem;

namespace {

// Two levels of splitting: the comma parts the fields of a line, the bar parts the numbers inside
// one field. In "3,ui,99,2048,0|4,1" the bundle holds assets 0 and 4 and depends on bundle 1.
constexpr char kFieldSeparator = ',';
constexpr std::string_view kListSeparator = "|";

std::string IdListError(std::string_view field) {
  return fmt::format("id list \"{}\" is not a list of numbers", field);
}

std::string FieldCountError(std::string_view line, std::size_t wanted) {
  return fmt::format("line \"{}\" has fewer than {} fields", line, wanted);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has. The
  // casts are needed since tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The text after the n-th separator: the last field of a line may itself
// hold the separator (an application version, a directory).
std::string_view FieldsFrom(std::string_view line, std::size_t n) {
  // For "0,2,a,b.png" and n = 2 this drops "0," and "2," and returns "a,b.png" whole. Too few
  // separators give an empty view.
  for (std::size_t i = 0; i < n; ++i) {
    const auto at = line.find(kFieldSeparator);
    if (at == std::string_view::npos) return {};
    line.remove_prefix(at + 1);
  }
  return line;
}

}  // namespace

// ---- records ---------------------------------------------------------------

std::string AssetInfo::Deserialize(std::string_view line) {
  const auto fields = StringExtensions::Split(line, kFieldSeparator);
  if (fields.size() < 2) return FieldCountError(line, 2);
  id = StringExtensions::IntValue(fields[0]);
  bundle = StringExtensions::IntValue(fields[1]);
  return {};
}

std::string AssetInfo::Serialize() const { return fmt::format("{},{}", id, bundle); }

// Both id lists are parsed into locals first, so a bad list leaves the record's own lists
// untouched. The scalar fields are already overwritten by then, so a record whose line failed must
// be dropped, as ReadBundle does.
std::string BundleInfo::Deserialize(std::string_view line) {
  const auto fields = StringExtensions::Split(line, kFieldSeparator);
  if (fields.size() < 6) return FieldCountError(line, 6);
  id = StringExtensions::IntValue(fields[0]);
  name = std::string(fields[1]);
  crc = StringExtensions::UIntValue(fields[2]);
  size = StringExtensions::ULongValue(fields[3]);
  auto assetIds = StringExtensions::IntArrayValue(fields[4], kListSeparator);
  if (!assetIds) return IdListError(fields[4]);
  auto depIds = StringExtensions::IntArrayValue(fields[5], kListSeparator);
  if (!depIds) return IdListError(fields[5]);
  assets = std::move(*assetIds);
  deps = std::move(*depIds);
  return {};
}

std::string BundleInfo::Serialize() const {
  return fmt::format("{},{},{},{},{},{}", id, name, crc, size, StringExtensions::Join(kListSeparator, assets),
                     StringExtensions::Join(kListSeparator, deps));
}

std::string GroupInfo::Deserialize(std::string_view line) {
  const auto fields = StringExtensions::Split(line, kFieldSeparator);
  if (fields.size() < 2) return FieldCountError(line, 2);
  // Parsed before anything is assigned, so a failed line leaves the group as it was.
  auto ids = StringExtensions::IntArrayValue(fields[1], kListSeparator);
  if (!ids) return IdListError(fields[1]);
  name = std::string(fields[0]);
  bundles = std::move(*ids);
  return {};
}

std::string GroupInfo::Serialize() const {
  return fmt::format("{},{}", name, StringExtensions::Join(kListSeparator, bundles));
}

// ---- reading ---------------------------------------------------------------

const std::set<std::string, std::less<>>& Manifest::all_keys() {
  static const std::set<std::string, std::less<>> keys = {std::string(key_version),     std::string(key_app_version),
                                                          std::string(key_groups),      std::string(key_paths),
                                                          std::string(key_directories), std::string(key_bundles),
                                                          std::string(key_assets),      std::string(key_use_binary)};
  return keys;
}

// The lists and their position maps are emptied together, since a map entry that outlived its list
// would index past the end. The name, id and read callback stay.
void Manifest::Clear() {
  directories.clear();
  allAssetPaths.clear();
  assets.clear();
  bundles.clear();
  groups.clear();
  pathWithAssets.clear();
  nameWithBundles.clear();
  nameWithGroups.clear();
}

std::string Manifest::Load(const std::string& path) {
  Logger::I("Manifest.Load->{0}", path);
  Clear();
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened counts as success with an empty manifest, so an empty return does
  // not prove that anything was read.
  if (!in) return {};
  std::string section;
  std::string line;
  std::size_t lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    // Files written on other platforms may end their lines with CR.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.starts_with("//") || line.starts_with("#")) continue;
    if (all_keys().contains(line)) {
      section = line;
      continue;
    }
    // Text ahead of the first section header is ignored.
    if (section.empty()) continue;
    // One bad line discards the lists read so far, so callers never see half a manifest. Calls
    // already made to onReadAsset are not undone.
    if (std::string error = ReadLine(section, line); !error.empty()) {
      Clear();
      return fmt::format("{} line {}: {}", path, lineNumber, error);
    }
  }
  return {};
}

std::string Manifest::ReadLine(std::string_view section, std::string_view line) {
  if (section == key_version) {
    version = StringExtensions::IntValue(line);
  } else if (section == key_app_version) {
    appVersion = std::string(line);
  } else if (section == key_directories) {
    // The leading index is not read: a directory's number is its position in the section, so the
    // lines must stay in index order.
    directories.emplace_back(FieldsFrom(line, 1));
  } else if (section == key_paths) {
    return ReadPath(line);
  } else if (section == key_assets) {
    return ReadAsset(line);
  } else if (section == key_bundles) {
    return ReadBundle(line);
  } else if (section == key_groups) {
    return ReadGroup(line);
  } else if (section == key_use_binary) {
    useBinary = EqualsIgnoringCase(line, "True");
  }
  return {};
}

// The first field is not read either; a path's id is its position in the list. With directory 0
// being "art", "5,0,a.png" becomes "art/a.png". An index outside the table, such as the -1 that
// ToText writes, leaves the bare file name.
std::string Manifest::ReadPath(std::string_view line) {
  const auto fields = StringExtensions::Split(line, kFieldSeparator);
  if (fields.size() < 3) return FieldCountError(line, 3);
  const int directory = StringExtensions::IntValue(fields[1]);
  const std::string_view fileName = FieldsFrom(line, 2);
  if (directory >= 0 && directory < static_cast<int>(directories.size())) {
    allAssetPaths.push_back(directories[static_cast<std::size_t>(directory)] + "/" + std::string(fileName));
  } else {
    allAssetPaths.emplace_back(fileName);
  }
  return {};
}

std::string Manifest::ReadAsset(std::string_view line) {
  AssetInfo asset;
  if (std::string error = asset.Deserialize(line); !error.empty()) return error;
  // The id indexes the path list directly, so the paths must have been read before this line. With
  // 3 paths, ids 0 to 2 are accepted.
  if (asset.id < 0 || asset.id >= static_cast<int>(allAssetPaths.size())) {
    return fmt::format("asset id {} has no path", asset.id);
  }
  const std::string& path = allAssetPaths[static_cast<std::size_t>(asset.id)];
  assets.push_back(asset);
  // If two records name the same path, both stay in the list and the map points to the later one.
  pathWithAssets[path] = assets.size() - 1;
  if (onReadAsset) onReadAsset(path);
  return {};
}

std::string Manifest::ReadBundle(std::string_view line) {
  BundleInfo bundle;
  if (std::string error = bundle.Deserialize(line); !error.empty()) return error;
  // Bundle names become file names in the download folder and server URLs.
  if (!Utility::IsSafeRelativeName(bundle.name)) {
    return fmt::format("bundle name \"{}\" would leave its folder", bundle.name);
  }
  bundles.push_back(std::move(bundle));
  // The local record has been moved from, so its name is taken from the stored copy.
  nameWithBundles[bundles.back().name] = bundles.size() - 1;
  return {};
}

std::string Manifest::ReadGroup(std::string_view line) {
  GroupInfo group;
  if (std::string error = group.Deserialize(line); !error.empty()) return error;
  if (nameWithGroups.contains(group.name)) return fmt::format("group {} is listed twice", group.name);
  groups.push_back(std::move(group));
  nameWithGroups[groups.back().name] = groups.size() - 1;
  return {};
}

// ---- building and queries --------------------------------------------------

std::size_t Manifest::AddAsset(const std::string& path, int bundle) {
  // A known path only gets its bundle changed: no second record, and no call to onReadAsset.
  if (const auto found = pathWithAssets.find(path); found != pathWithAssets.end()) {
    assets[found->second].bundle = bundle;
    return found->second;
  }
  // Paths set beforehand without records keep their ids; otherwise the path is new.
  const auto idOfPath = assets.size() == allAssetPaths.size()
                            ? allAssetPaths.end()
                            : std::find(allAssetPaths.begin(), allAssetPaths.end(), path);
  AssetInfo asset;
  // For a path not found, the iterator is the end, so the distance equals the list size, the
  // position push_back then fills. With three preset paths and no records, adding the second gives
  // id 1 but record index 0, so the returned index is not the id.
  asset.id = static_cast<int>(idOfPath - allAssetPaths.begin());
  asset.bundle = bundle;
  if (idOfPath == allAssetPaths.end()) allAssetPaths.push_back(path);
  assets.push_back(asset);
  pathWithAssets[path] = assets.size() - 1;
  if (onReadAsset) onReadAsset(path);
  return assets.size() - 1;
}

// Replaces only the path list. Existing records keep their ids and would then point into the new
// list, so set the paths before adding assets.
void Manifest::SetAllAssetPaths(std::vector<std::string> paths) { allAssetPaths = std::move(paths); }

// The reference is valid only until the bundle list grows again, so fill in the record before
// adding another. A repeated name is not refused; the map then points to the newer record.
BundleInfo& Manifest::AddBundle(const std::string& bundleName) {
  BundleInfo bundle;
  bundle.id = static_cast<int>(bundles.size());
  bundle.name = bundleName;
  bundles.push_back(std::move(bundle));
  nameWithBundles[bundleName] = bundles.size() - 1;
  return bundles.back();
}

bool Manifest::AddGroup(const std::string& groupName, std::vector<int> bundleIds) {
  if (nameWithGroups.contains(groupName)) return false;
  GroupInfo group;
  group.name = groupName;
  group.bundles = std::move(bundleIds);
  groups.push_back(std::move(group));
  nameWithGroups[groupName] = groups.size() - 1;
  return true;
}

// The map has no lookup by string_view, hence the temporary string. The returned pointer refers
// into the list and is invalidated when the list grows or is cleared.
const BundleInfo* Manifest::GetBundle(std::string_view bundleName) const {
  const auto found = nameWithBundles.find(std::string(bundleName));
  return found == nameWithBundles.end() ? nullptr : &bundles[found->second];
}

// Looks up by position and does not compare the record's own id, so the two must agree.
const BundleInfo* Manifest::GetBundle(int bundleId) const {
  if (bundleId < 0 || bundleId >= static_cast<int>(bundles.size())) return nullptr;
  return &bundles[static_cast<std::size_t>(bundleId)];
}

const AssetInfo* Manifest::GetAsset(std::string_view path) const {
  const auto found = pathWithAssets.find(std::string(path));
  return found == pathWithAssets.end() ? nullptr : &assets[found->second];
}

std::vector<const BundleInfo*> Manifest::GetDependencies(const BundleInfo& bundle) const {
  std::vector<const BundleInfo*> records;
  for (const int dep : bundle.deps) {
    if (const BundleInfo* record = GetBundle(dep)) records.push_back(record);
  }
  return records;
}

std::vector<const BundleInfo*> Manifest::GetBundlesWithGroups(const std::vector<std::string>& groupNames) const {
  std::vector<const BundleInfo*> result;
  if (groupNames.empty()) {
    for (const BundleInfo& bundle : bundles) result.push_back(&bundle);
    return result;
  }
  // One flag per bundle keeps the result free of repeats, in order of first mention: groups {0, 2}
  // and {2, 1} give 0, 2, 1.
  std::vector<bool> taken(bundles.size(), false);
  for (const std::string& groupName : groupNames) {
    const auto group = nameWithGroups.find(groupName);
    if (group == nameWithGroups.end()) continue;
    for (const int id : groups[group->second].bundles) {
      const BundleInfo* bundle = GetBundle(id);
      // The null test must come first: a record found proves that the id is within the flags.
      if (!bundle || taken[static_cast<std::size_t>(id)]) continue;
      taken[static_cast<std::size_t>(id)] = true;
      result.push_back(bundle);
    }
  }
  return result;
}

// ---- writing ---------------------------------------------------------------

std::string Manifest::ToText(std::string* error) const {
  std::ostringstream out;
  out << key_version << '\n' << version << "\n\n";
  out << key_app_version << '\n' << appVersion << "\n\n";

  // The directory table is built from the paths: each directory gets the next
  // index the first time it is seen. A bare file name has no directory (-1),
  // so it reads back without a leading "/".
  std::vector<std::string> table;
  std::unordered_map<std::string, int> indexOf;
  // Path lines are buffered because the directory table has to precede them in the text but is
  // complete only after the last path.
  std::ostringstream paths;
  for (std::size_t i = 0; i < allAssetPaths.size(); ++i) {
    std::string path = allAssetPaths[i];
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.find(kFieldSeparator) != std::string::npos) {
      if (error) *error = fmt::format("asset path \"{}\" holds a \",\"", path);
      return {};
    }
    const auto slash = path.rfind('/');
    int directory = -1;
    if (slash != std::string::npos && slash > 0) {
      const std::string folder = path.substr(0, slash);
      // try_emplace inserts only a folder not seen before, and the table size is its next index.
      // "art/a.png", "art/b.png" and "c.txt" give one directory, 0 for "art", and the lines
      // "0,0,a.png", "1,0,b.png" and "2,-1,c.txt".
      auto [entry, added] = indexOf.try_emplace(folder, static_cast<int>(table.size()));
      if (added) table.push_back(folder);
      directory = entry->second;
    }
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    paths << i << ',' << directory << ',' << fileName << '\n';
  }

  out << key_directories << '\n';
  for (std::size_t i = 0; i < table.size(); ++i) out << i << ',' << table[i] << '\n';
  out << '\n' << key_paths << '\n' << paths.str() << '\n';
  out << key_assets << '\n';
  for (const AssetInfo& asset : assets) out << asset.Serialize() << '\n';
  out << '\n' << key_bundles << '\n';
  for (const BundleInfo& bundle : bundles) {
    // The same name rule as in ReadBundle, so a name that Load would refuse is not written. A
    // comma would also shift the fields after it.
    if (bundle.name.find(kFieldSeparator) != std::string::npos || !Utility::IsSafeRelativeName(bundle.name)) {
      if (error) *error = fmt::format("bundle name \"{}\" cannot be written", bundle.name);
      return {};
    }
    out << bundle.Serialize() << '\n';
  }
  out << '\n' << key_groups << '\n';
  for (const GroupInfo& group : groups) out << group.Serialize() << '\n';
  out << key_use_binary << '\n' << (useBinary ? "True" : "False") << "\n\n";
  return out.str();
}

// The text is built first, so a name or path that cannot be written fails before any file is
// touched. The pack goes before the manifest, and the version step comes last because it measures
// the manifest file on disk. Each step runs only while no error is set.
std::string Manifest::Save(const std::string& path, std::string* error) {
  std::string why;
  const std::string text = ToText(&why);
  if (why.empty() && useBinary) why = Pack(fs::path(path).parent_path().string());
  if (why.empty()) why = Utility::WriteFileAtomically(path, text);
  if (!why.empty()) {
    Logger::E("Unable to save manifest {0}: {1}", path, why);
    if (error) *error = why;
    return {};
  }
  return SaveVersion(path, error);
}

std::string Manifest::SaveVersion(const std::string& path, std::string* error) {
  const fs::path manifestPath(path);
  const std::string fileName = manifestPath.filename().string();
  const fs::path folder = manifestPath.parent_path();
  const auto length = Utility::FileLength(manifestPath);
  std::string why;
  if (!length) why = fmt::format("{} does not exist", path);
  const std::uint32_t crc = Utility::ComputeCRC32(path);
  const fs::path versionPath = folder / GetVersionFile(fileName);
  if (why.empty() && Utility::FileLength(versionPath)) {
    if (const auto old = Utility::ReadFile(versionPath)) {
      const auto fields = StringExtensions::Split(*old, ',');
      // Only logs; the files below are written either way.
      if (fields.size() >= 3 && StringExtensions::UIntValue(fields[2]) == crc) Logger::I("Version not changed.");
    }
  }
  // The CRC becomes part of the name: "main" with CRC 77 gives "main_77" and "main_77.version".
  const std::string suffixed = fmt::format("{}_{}", fileName, crc);
  // The length is dereferenced only when no error is set, which implies that the file was found.
  // The suffixed version file is a copy of the plain one, so the two hold the same text.
  if (why.empty()) why = Utility::WriteFileAtomically(versionPath, ManifestVersionFile::Text(version, *length, crc));
  if (why.empty()) why = Utility::CopyFileAtomically(versionPath, folder / GetVersionFile(suffixed));
  if (why.empty()) why = Utility::CopyFileAtomically(manifestPath, folder / suffixed);
  if (!why.empty()) {
    Logger::E("Unable to save version of {0}: {1}", path, why);
    if (error) *error = why;
    return {};
  }
  return suffixed;
}

}  // namespace Strata
