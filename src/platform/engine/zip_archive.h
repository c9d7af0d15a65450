#pragma once

// Inside the engine: read access to the zip archive that holds a bundle's
// assets, through libzip. Not part of the public seam.
//
// An archive is used by one thread at a time: opened and indexed on a worker,
// then handed to the main thread. Entry sizes in the archive are only hints:
// an entry is read through its stream to its end, up to a cap.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct zip;
struct zip_file;

namespace engine {

// The most bytes one entry may hold once read.
inline constexpr std::uint64_t kMaxEntryBytes = 256ull << 20;

struct ArchiveEntry {
  std::string name;  // as stored
  std::uint64_t index = 0;
  std::uint64_t declaredSize = 0;  // what the archive claims
};

class EntryReader;

class ZipArchive {
 public:
  // Opens `file` and checks its directory; null with `problem` set when it
  // is missing, truncated or not a zip archive. `progress` (may be null)
  // climbs towards 1 while the entries are indexed.
  static std::unique_ptr<ZipArchive> Open(const std::filesystem::path& file, std::string* problem,
                                          std::atomic<float>* progress = nullptr);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Files only (no folder entries), in archive order.
  const std::vector<ArchiveEntry>& Entries() const { return entries_; }
  // By name, ignoring case, as asset paths are looked up on a phone.
  const ArchiveEntry* Find(std::string_view name) const;
  // A reader for one entry; every reader must be gone before the archive.
  std::unique_ptr<EntryReader> OpenEntry(const ArchiveEntry& entry, std::string* problem);
  // The whole entry at once.
  std::optional<std::string> ReadEntry(const ArchiveEntry& entry, std::string* problem);

 private:
  explicit ZipArchive(zip* archive) : archive_(archive) {}
  zip* archive_;
  std::vector<ArchiveEntry> entries_;
  std::unordered_map<std::string, std::size_t> byLowerName_;
};

// Reads an entry in slices, so a large asset can be read over several frames.
class EntryReader {
 public:
  ~EntryReader();
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;

  // Reads up to `maxBytes` more. False once the entry failed (Problem()).
  bool ReadMore(std::uint64_t maxBytes);
  bool Finished() const { return finished_; }
  const std::string& Problem() const { return problem_; }
  // How far along, from the declared size; below 1 until finished.
  float Fraction() const;
  std::string TakeBytes() { return std::move(bytes_); }

 private:
  friend class ZipArchive;
  EntryReader(zip_file* file, std::uint64_t declaredSize);
  bool ReadSlices(std::uint64_t maxBytes);
  bool Fail(std::string problem);

  zip_file* file_;
  std::uint64_t declaredSize_;
  std::string bytes_;
  std::string problem_;
  bool finished_ = false;
};

}  // namespace engine
