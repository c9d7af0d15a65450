/*
 * Serves whole entries of one zip archive, addressed by full paths. The methods that touch shared
 * state lock the mutex, then go through OpenOnce, which indexes the archive, or through EntryOf,
 * which turns a path into an entry index. The mutex is not recursive, so code already holding it
 * must call only those two helpers and not the locking methods.
 */
#include "sdk/obb_reader.h"

#include <algorithm>
#include <chrono>
#include <sstream>

#include <fmt/format.h>
#include <zip.h>

#include "engine/log.h"
#include "sdk/device.h"
#include "sdk/sdk_center.h"

namespace Vrox {

namespace {

// The most bytes one entry may hold once read; an archive that claims more is refused.
constexpr zip_uint64_t kMaxEntryBytes = 512ull << 20;

}  // namespace

// The path is asked for at the first open, not when the reader is constructed.
ObbReader& ObbReader::Instance() {
  static ObbReader reader([] { return SDKCenter::GetDevice().GetObbPath(); });
  return reader;
}

ObbReader::ObbReader(std::function<std::string()> path) : pathSource_(std::move(path)) {}

ObbReader::~ObbReader() {
  if (archive_ != nullptr) zip_discard(archive_);
}

void ObbReader::OpenOnce() {
  if (opened_) return;
  // Set before the attempt, so a missing path or a failed open is not retried by this reader.
  opened_ = true;
  const auto begin = std::chrono::steady_clock::now();
  assetsPath_ = pathSource_ ? pathSource_() : std::string();
  // Done before EntryOf compares paths, since it expects "/" after the archive's path.
  std::replace(assetsPath_.begin(), assetsPath_.end(), '\\', '/');
  if (assetsPath_.empty()) return;
  int error = 0;
  archive_ = zip_open(assetsPath_.c_str(), ZIP_RDONLY, &error);
  if (archive_ == nullptr) {
    engine::Log::Error(fmt::format("obbreader: cannot open {0} (zip error {1})", assetsPath_, error));
    return;
  }
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    if (const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0)) {
      // With duplicate names the first index wins, and the name is listed once.
      if (entries_.emplace(name, static_cast<std::uint64_t>(i)).second) names_.emplace_back(name);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  engine::Log::Info(fmt::format("obbreader {0}", seconds));
}

std::optional<std::uint64_t> ObbReader::EntryOf(const std::string& fullPath) {
  OpenOnce();
  // Misses are cached too, as an empty optional.
  if (auto cached = paths_.find(fullPath); cached != paths_.end()) return cached->second;
  std::optional<std::uint64_t> entry;
  // With the archive at "/obb/main.obb" (13 characters), "/obb/main.obb/a.txt" has its separator
  // at index 13 and looks up "a.txt". "/obb/main.obb/" is too short to name an entry, and
  // "/obb/main.obbx/a.txt" fails the separator test.
  if (archive_ != nullptr && fullPath.size() > assetsPath_.size() + 1 && fullPath.starts_with(assetsPath_) &&
      fullPath[assetsPath_.size()] == '/') {
    if (auto found = entries_.find(fullPath.substr(assetsPath_.size() + 1)); found != entries_.end()) {
      entry = found->second;
    }
  }
  paths_.emplace(fullPath, entry);
  return entry;
}

std::string ObbReader::AssetsPath() {
  std::lock_guard lock(mutex_);
  OpenOnce();
  return assetsPath_;
}

bool ObbReader::Contains(const std::string& fullPath) {
  std::lock_guard lock(mutex_);
  return EntryOf(fullPath).has_value();
}

std::optional<std::string> ObbReader::ReadAll(const std::string& fullPath) {
  std::lock_guard lock(mutex_);
  const std::optional<std::uint64_t> entry = EntryOf(fullPath);
  if (!entry) return std::nullopt;
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The size must be known and within the limit before it decides the allocation below.
  if (zip_stat_index(archive_, *entry, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) || stat.size > kMaxEntryBytes) {
    return std::nullopt;
  }
  zip_file_t* file = zip_fopen_index(archive_, *entry, 0);
  if (file == nullptr) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  zip_uint64_t got = 0;
  // One read may deliver less than asked for. An error or early end leaves got short, which fails
  // the check below.
  while (got < stat.size) {
    const zip_int64_t read = zip_fread(file, bytes.data() + got, stat.size - got);
    if (read <= 0) break;
    got += static_cast<zip_uint64_t>(read);
  }
  // libzip checks an entry's CRC only when a read reaches its end, so the
  // entry is read once more past its size: a damaged entry fails there.
  char past = 0;
  const bool wholeAndIntact = got == stat.size && zip_fread(file, &past, 1) == 0;
  zip_fclose(file);
  // A damaged entry is no entry: its bytes are not half handed out.
  if (!wholeAndIntact) return std::nullopt;
  return bytes;
}

std::vector<std::string> ObbReader::EntryNames() {
  std::lock_guard lock(mutex_);
  OpenOnce();
  return names_;
}

bool ObbReader::Opened() {
  std::lock_guard lock(mutex_);
  OpenOnce();
  return archive_ != nullptr;
}

std::unique_ptr<std::istream> ObbReader::GetInputStream(const std::string& fullPath) {
  // No lock is taken here because ReadAll takes it. The stream owns its bytes, so it can be read
  // without the mutex and outlive the reader.
  std::optional<std::string> bytes = ReadAll(fullPath);
  if (!bytes) return nullptr;
  return std::make_unique<std::istringstream>(std::move(*bytes));
}

}  // namespace Vrox
