#pragma once

// Finding and reading files by name: names are resolved against an ordered
// list of search paths, covering the files packed into the installed package
// and those in the writable persistent data folder. Resolved names are cached
// until PurgeCachedEntries (or until the file is renamed or deleted here).
//
// Every path that reaches the disk is checked to stay inside its folder: the
// persistent data folder for anything written, that folder or the package for
// anything read. Refused paths are logged and answered like missing files.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/apk_reader.h"

namespace Vrox {

struct FilePaths {
  std::string dataPath;             // the application folder
  std::string streamingAssetsPath;  // the package's files
  std::string persistentDataPath;   // writable data
};

class FileUtils {
 public:
  FileUtils(FilePaths paths, std::shared_ptr<Tarnwell::ApkReader> package);

  // The file utilities of the running engine, made on first use (and made
  // again when the engine's folders have changed). Main thread.
  static std::shared_ptr<FileUtils> Instance();

  const std::vector<std::string>& SearchPathArray() const { return m_searchPathArray; }
  // At the front unless the first entry already is `path`; at the back
  // unless the last entry already is `path`.
  void AddSearchPath(const std::string& path, bool front);

  // The full path of a name, or "" when it resolves nowhere.
  std::string FullPathForFilename(const std::string& name);
  bool IsFileExists(const std::string& name) { return !FullPathForFilename(name).empty(); }
  // Whether a full path names an existing file: on disk below the persistent
  // data folder, otherwise in the package.
  static bool IsFileInSearchPath(const std::string& fullPath) { return Instance()->Accepts(fullPath); }
  bool Accepts(const std::string& fullPath);
  // The whole file, or nothing.
  std::optional<std::string> GetDataFromFile(const std::string& name);

  // Paths relative to the persistent data folder are taken below it. Each
  // answers false (and logs why) when refused or failed.
  bool IsDirectoryExists(const std::string& path);
  bool CreateDirectory(const std::string& path);
  bool CleanDirectory(const std::string& path);
  bool DeleteDirectory(const std::string& path);
  bool Rename(const std::string& source, const std::string& destination);
  // From the persistent data folder or the package, to the persistent data
  // folder (a destination not below it is taken relative to it).
  bool Copy(const std::string& source, const std::string& destination);

  void PurgeCachedEntries() { m_cachedEntries.clear(); }
  const std::string& GetWritablePath() const { return m_paths.persistentDataPath; }
  // The path without the streaming-assets folder in front; unchanged when it
  // does not start with it.
  std::string SubAndroidAssetsPath(const std::string& path) const;

  const FilePaths& Paths() const { return m_paths; }

 private:
  enum class Folder { Persistent, PersistentOrPackage };
  std::optional<std::string> ResolveOnDisk(const std::string& path, Folder folder, bool allowFolderItself,
                                           const char* operation);
  void ForgetResolvedBelow(const std::string& path);

  FilePaths m_paths;
  std::shared_ptr<Tarnwell::ApkReader> m_package;
  std::map<std::string, std::string> m_cachedEntries;
  std::vector<std::string> m_searchPathArray;
};

}  // namespace Vrox
