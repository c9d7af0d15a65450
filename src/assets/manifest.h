#pragma once

// The manifest: every bundle with its size and CRC, every asset path with the
// bundle holding it, bundle dependencies and named groups; its text format
// with directory compression, its version file and its binary pack.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Strata {

// One record of a manifest section: read from and written as one line.
class ISerializable {
 public:
  virtual ~ISerializable() = default;
  // Returns an error text, empty when the line was understood.
  virtual std::string Deserialize(std::string_view line) = 0;
  virtual std::string Serialize() const = 0;
};

class AssetInfo : public ISerializable {
 public:
  int id = 0;      // index of the asset's path in the manifest's path list
  int bundle = 0;  // index of the bundle holding it
  std::string Deserialize(std::string_view line) override;
  std::string Serialize() const override;
};

class BundleInfo : public ISerializable {
 public:
  int id = 0;
  std::string name;  // the bundle's file name
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  std::vector<int> assets;  // asset ids it holds
  std::vector<int> deps;    // bundle ids it depends on
  std::string Deserialize(std::string_view line) override;
  std::string Serialize() const override;
};

class GroupInfo : public ISerializable {
 public:
  std::string name;
  std::vector<int> bundles;
  std::string Deserialize(std::string_view line) override;
  std::string Serialize() const override;
};

class Manifest {
 public:
  static constexpr std::string_view key_version = "[Version]";
  static constexpr std::string_view key_app_version = "[AppVersion]";
  static constexpr std::string_view key_groups = "[Groups]";
  static constexpr std::string_view key_paths = "[Paths]";
  static constexpr std::string_view key_directories = "[Directories]";
  static constexpr std::string_view key_bundles = "[Bundles]";
  static constexpr std::string_view key_assets = "[Assets]";
  static constexpr std::string_view key_use_binary = "[UseBinary]";
  static const std::set<std::string, std::less<>>& all_keys();

  std::string name;  // file name without extension, lower case
  int id = 0;        // position in the version registry
  int version = 0;
  std::string appVersion;
  bool useBinary = false;
  std::vector<std::string> directories;
  std::vector<std::string> allAssetPaths;
  std::vector<AssetInfo> assets;
  std::vector<BundleInfo> bundles;
  std::vector<GroupInfo> groups;
  // Indexes into `assets`, `bundles` and `groups`.
  std::unordered_map<std::string, std::size_t> pathWithAssets;
  std::unordered_map<std::string, std::size_t> nameWithBundles;
  std::unordered_map<std::string, std::size_t> nameWithGroups;
  // Called with the path of every asset read or added.
  std::function<void(const std::string&)> onReadAsset;

  // Reads the manifest text at `path`. A missing file leaves the manifest
  // empty (version, app version and the binary flag keep their values). A
  // malformed file also leaves it empty and returns the error text; empty on
  // success.
  std::string Load(const std::string& path);

  // Writes the manifest text (and first the binary pack when `useBinary`),
  // then its version file and the CRC-suffixed copies. Returns the suffixed
  // name N_C, or an empty text when writing failed (`error` says why).
  std::string Save(const std::string& path, std::string* error = nullptr);
  // Writes N.version beside the manifest file at `path`, and the copies N_C
  // and N_C.version; returns N_C (empty on failure).
  std::string SaveVersion(const std::string& path, std::string* error = nullptr);
  // Writes the binary pack of every bundle file in `dir` to dir/N.bin.
  // Returns an error text, empty on success.
  std::string Pack(const std::string& dir) const;

  // Adds a path (once) and its asset record; returns the record's index.
  std::size_t AddAsset(const std::string& path, int bundle = 0);
  void SetAllAssetPaths(std::vector<std::string> paths);
  std::vector<std::string> AllAssetPaths() const { return allAssetPaths; }
  // Appends a bundle record with the next id and returns it.
  BundleInfo& AddBundle(const std::string& bundleName);
  // Appends a group; returns false when the name is taken.
  bool AddGroup(const std::string& groupName, std::vector<int> bundleIds);

  const BundleInfo* GetBundle(std::string_view bundleName) const;
  const BundleInfo* GetBundle(int bundleId) const;
  const AssetInfo* GetAsset(std::string_view path) const;
  // The dependency records of a bundle; ids outside the table are skipped.
  std::vector<const BundleInfo*> GetDependencies(const BundleInfo& bundle) const;
  // With no names, every bundle; otherwise each bundle of the named groups
  // once (unknown names and ids outside the table are ignored).
  std::vector<const BundleInfo*> GetBundlesWithGroups(const std::vector<std::string>& groupNames) const;

  std::string GetBinary() const { return name + ".bin"; }
  static std::string GetVersionFile(std::string_view manifestName) { return std::string(manifestName) + ".version"; }

  // The manifest text as Save writes it; an error text when a path cannot be
  // written (a "," in a path would split its line).
  std::string ToText(std::string* error = nullptr) const;

 private:
  void Clear();
  std::string ReadLine(std::string_view section, std::string_view line);
  std::string ReadPath(std::string_view line);
  std::string ReadAsset(std::string_view line);
  std::string ReadBundle(std::string_view line);
  std::string ReadGroup(std::string_view line);
};

}  // namespace Strata
