#pragma once

// Read access to the files packed into the installed application: the
// "assets/" entries of the package archive. Where the installed package is a
// plain folder (the package's streaming-assets folder), its files serve as the
// entries, so the same names work either way.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace Tarnwell {

namespace detail {
struct ZipArchive;
}

// A readable stream over one package entry.
class PackageStream {
 public:
  virtual ~PackageStream() = default;
  // Up to `size` bytes; 0 at the end of the entry, -1 on a read error.
  virtual std::int64_t Read(char* buffer, std::size_t size) = 0;
};

// A stream over a file on disk, or null when it cannot be opened.
std::unique_ptr<PackageStream> OpenFileStream(const std::string& file);

class ApkReader {
 public:
  // `applicationDataPath` names the package: a zip archive when it is a file;
  // otherwise the folder `streamingAssetsPath` holds the packaged files.
  ApkReader(std::string applicationDataPath, std::string streamingAssetsPath);
  ~ApkReader();
  ApkReader(const ApkReader&) = delete;
  ApkReader& operator=(const ApkReader&) = delete;

  // The reader of the running engine's package, made on first use (and made
  // again when the engine's folders have changed). Main thread.
  static std::shared_ptr<ApkReader> Instance();

  // The application data path + "/assets".
  std::string AssetsPath() const { return m_applicationDataPath + "/assets"; }
  const std::string& StreamingAssetsPath() const { return m_streamingAssetsPath; }
  bool IsArchive() const { return m_archive != nullptr; }

  // The entry name of a path inside the streaming assets ("assets/" + the
  // part below them) or of a path relative to them ("assets/" + path);
  // nothing for a path that would leave the package.
  std::optional<std::string> EntryName(const std::string& path);

  bool Contains(const std::string& path);
  // The whole entry, read through its stream to the end (its declared size is
  // not trusted); nothing when it is missing or cannot be read.
  std::optional<std::string> ReadAll(const std::string& path);
  std::unique_ptr<PackageStream> GetInputStream(const std::string& path);

 private:
  std::optional<std::string> MapEntryName(const std::string& path) const;
  std::optional<std::string> FolderFileOf(const std::string& entry) const;

  std::string m_applicationDataPath;
  std::string m_streamingAssetsPath;
  std::shared_ptr<detail::ZipArchive> m_archive;  // null: the folder serves
  std::mutex m_namesMutex;
  std::unordered_map<std::string, std::optional<std::string>> m_entryNames;
};

}  // namespace Tarnwell
