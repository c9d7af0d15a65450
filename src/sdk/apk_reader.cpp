#include "sdk/apk_reader.h"

#include <zip.h>

#include <filesystem>
#include <fstream>

#include "engine/engine.h"
#include "engine/log.h"
#include "sdk/path_check.h"

namespace Tarnwell {
namespace fs = std::filesystem;

namespace detail {

// libzip archives are not safe to share between threads, so every use goes
// through the archive's lock.
struct ZipArchive {
  std::mutex mutex;
  zip_t* zip = nullptr;
  // Maps each name to its zip index and is filled once, in OpenArchive; if the zip repeats a name,
  // emplace keeps the first index.
  std::unordered_map<std::string, zip_uint64_t> entries;  // the "assets/" entries

  ~ZipArchive() {
    if (zip) zip_discard(zip);
  }
};

}  // namespace detail

namespace {

constexpr std::string_view kEntryPrefix = "assets/";
constexpr std::size_t kReadPiece = 64 * 1024;

class FileStream final : public PackageStream {
 public:
  explicit FileStream(const fs::path& file) : m_in(file, std::ios::binary) {}
  bool IsOpen() const { return m_in.is_open(); }
  std::int64_t Read(char* buffer, std::size_t size) override {
    // At the end of the file read() sets eof and fail but not bad, so a short last piece still
    // counts: 100000 bytes read in 65536-byte pieces give 65536, 34464, then 0.
    m_in.read(buffer, static_cast<std::streamsize>(size));
    if (m_in.bad()) return -1;
    return m_in.gcount();
  }

 private:
  std::ifstream m_in;
};

class ZipEntryStream final : public PackageStream {
 public:
  ZipEntryStream(std::shared_ptr<detail::ZipArchive> archive, zip_file_t* file)
      : m_archive(std::move(archive)), m_file(file) {}
  ~ZipEntryStream() override {
    // The lock ends with this body, before the m_archive member is released, so the mutex is not
    // destroyed while held even if this stream is the last owner.
    std::lock_guard lock(m_archive->mutex);
    zip_fclose(m_file);
  }
  std::int64_t Read(char* buffer, std::size_t size) override {
    std::lock_guard lock(m_archive->mutex);
    return zip_fread(m_file, buffer, size);
  }

 private:
  std::shared_ptr<detail::ZipArchive> m_archive;
  zip_file_t* m_file;
};

}  // namespace

std::unique_ptr<PackageStream> OpenFileStream(const std::string& file) {
  auto stream = std::make_unique<FileStream>(file);
  if (!stream->IsOpen()) return nullptr;
  return stream;
}

namespace {

std::shared_ptr<detail::ZipArchive> OpenArchive(const std::string& path) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!zip) {
    zip_error_t details;
    zip_error_init_with_code(&details, error);
    // The text belongs to details, so the message is built before zip_error_fini frees it.
    engine::Log::Error("ApkReader cannot open " + path + ": " + zip_error_strerror(&details));
    zip_error_fini(&details);
    return nullptr;
  }
  auto archive = std::make_shared<detail::ZipArchive>();
  archive->zip = zip;
  zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
    if (name && std::string_view(name).starts_with(kEntryPrefix))
      archive->entries.emplace(name, static_cast<zip_uint64_t>(i));
  }
  return archive;
}

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

}  // namespace

ApkReader::ApkReader(std::string applicationDataPath, std::string streamingAssetsPath)
    : m_applicationDataPath(Vrox::ForwardSlashes(applicationDataPath)),
      m_streamingAssetsPath(Vrox::ForwardSlashes(streamingAssetsPath)) {
  engine::Log::Info("111111 apkPath =  " + m_applicationDataPath);
  // A failed open also leaves m_archive null, and lookups then go to the folder.
  if (IsRegularFile(m_applicationDataPath)) m_archive = OpenArchive(m_applicationDataPath);
  engine::Log::Info("22222 apkPath =  " + m_applicationDataPath);
}

ApkReader::~ApkReader() = default;

std::shared_ptr<ApkReader> ApkReader::Instance() {
  static std::shared_ptr<ApkReader> instance;
  std::string dataPath, streamingPath;
  if (engine::Engine* current = engine::Engine::Current()) {
    dataPath = Vrox::ForwardSlashes(current->GetDevice().DataPath());
    streamingPath = Vrox::ForwardSlashes(current->GetDevice().StreamingAssetsPath());
  }
  if (!instance || instance->m_applicationDataPath != dataPath || instance->m_streamingAssetsPath != streamingPath)
    instance = std::make_shared<ApkReader>(dataPath, streamingPath);
  return instance;
}

std::optional<std::string> ApkReader::MapEntryName(const std::string& path) const {
  std::string normal = Vrox::ForwardSlashes(path);
  std::optional<std::string> below = Vrox::RelativeBelow(normal, m_streamingAssetsPath);
  std::string relative = below ? *below : normal;
  // Checked like a path inside the "assets" folder: no absolute name, no "..".
  std::optional<fs::path> inside = engine::PathInside("assets", relative);
  if (!inside) return std::nullopt;
  // The zip lookup is an exact text match, so "ui/./a.txt" has to become "assets/ui/a.txt" here,
  // with forward slashes on Windows too.
  return inside->lexically_normal().generic_string();
}

std::optional<std::string> ApkReader::EntryName(const std::string& path) {
  std::lock_guard lock(m_namesMutex);
  auto known = m_entryNames.find(path);
  if (known != m_entryNames.end()) return known->second;
  std::optional<std::string> entry = MapEntryName(path);
  // Refusals are cached as well; answers stay valid because the streaming path does not change
  // after construction.
  m_entryNames.emplace(path, entry);
  return entry;
}

std::optional<std::string> ApkReader::FolderFileOf(const std::string& entry) const {
  if (m_streamingAssetsPath.empty()) return std::nullopt;
  // Drops the 7 characters of "assets/", so "assets/ui/a.txt" is looked up as "ui/a.txt"; substr
  // throws for an entry shorter than that.
  std::optional<fs::path> file =
      Vrox::ResolveInside(m_streamingAssetsPath, std::string_view(entry).substr(kEntryPrefix.size()));
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec)) return std::nullopt;
  return file->string();
}

bool ApkReader::Contains(const std::string& path) {
  std::optional<std::string> entry = EntryName(path);
  if (!entry) return false;
  if (!m_archive) return FolderFileOf(*entry).has_value();
  std::lock_guard lock(m_archive->mutex);
  return m_archive->entries.count(*entry) > 0;
}

std::unique_ptr<PackageStream> ApkReader::GetInputStream(const std::string& path) {
  std::optional<std::string> entry = EntryName(path);
  if (!entry) return nullptr;
  if (!m_archive) {
    std::optional<std::string> file = FolderFileOf(*entry);
    return file ? OpenFileStream(*file) : nullptr;
  }
  // Held through the lookup, the open and zip_strerror, since another thread's call could replace
  // the archive's error state. The stream's constructor must not take this lock, as std::mutex is
  // not recursive.
  std::lock_guard lock(m_archive->mutex);
  auto found = m_archive->entries.find(*entry);
  if (found == m_archive->entries.end()) return nullptr;
  zip_file_t* file = zip_fopen_index(m_archive->zip, found->second, 0);
  if (!file) {
    engine::Log::Error("ApkReader cannot open entry " + *entry + ": " + zip_strerror(m_archive->zip));
    return nullptr;
  }
  return std::make_unique<ZipEntryStream>(m_archive, file);
}

std::optional<std::string> ApkReader::ReadAll(const std::string& path) {
  std::unique_ptr<PackageStream> stream = GetInputStream(path);
  if (!stream) return std::nullopt;
  std::string bytes;
  std::string piece(kReadPiece, '\0');
  for (;;) {
    std::int64_t n = stream->Read(piece.data(), piece.size());
    if (n < 0) {
      engine::Log::Error("ApkReader cannot read " + path);
      return std::nullopt;
    }
    // Only 0 ends the loop successfully, so short pieces are fine. An empty entry gives an empty
    // string, not nullopt, while a read error drops the bytes gathered so far.
    if (n == 0) return bytes;
    bytes.append(piece.data(), static_cast<std::size_t>(n));
  }
}

}  // namespace Tarnwell
