#pragma once

// The application's expansion file, read as a zip archive: opened on first
// use from the path the device service gives, every entry name indexed once.
// An entry is addressed by a full path that starts with the archive's own
// path ("AssetsPath"): the entry name is the rest after the separator that
// follows it. Any thread; reads of the one archive handle take turns.

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct zip;

namespace Vrox {

class ObbReader {
 public:
  // The reader of the device's expansion file (Device.GetObbPath).
  static ObbReader& Instance();

  // A reader of the archive at `path` (tests, tools); opened on first use.
  explicit ObbReader(std::function<std::string()> path);
  ~ObbReader();
  ObbReader(const ObbReader&) = delete;
  ObbReader& operator=(const ObbReader&) = delete;

  // The archive's path with backslashes turned into "/" ("" when none).
  std::string AssetsPath();
  bool Contains(const std::string& fullPath);
  // The whole entry; none when it is missing or cannot be read.
  std::optional<std::string> ReadAll(const std::string& fullPath);
  // A stream over the entry; null when it is missing.
  std::unique_ptr<std::istream> GetInputStream(const std::string& fullPath);
  // Every entry name of the archive, in archive order (none when it cannot be opened).
  std::vector<std::string> EntryNames();
  // Whether the archive is open (its path named a readable zip archive).
  bool Opened();

 private:
  void OpenOnce();  // with mutex_ held
  // The entry's index for a full path, cached per path; none for other paths.
  std::optional<std::uint64_t> EntryOf(const std::string& fullPath);  // with mutex_ held

  std::function<std::string()> pathSource_;
  std::mutex mutex_;
  bool opened_ = false;
  std::string assetsPath_;
  zip* archive_ = nullptr;
  std::unordered_map<std::string, std::uint64_t> entries_;               // entry name -> index
  std::vector<std::string> names_;                                       // in archive order
  std::unordered_map<std::string, std::optional<std::uint64_t>> paths_;  // full path -> entry
};

}  // namespace Vrox
