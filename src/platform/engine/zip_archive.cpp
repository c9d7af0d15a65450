/*
 * Indexes a zip archive by name and reads its entries in steps through libzip. ZipArchive::Open
 * walks the directory once and fills a list of files plus a map from lookup key to list position,
 * which Find uses. OpenEntry hands out an EntryReader that gathers bytes over repeated ReadMore
 * calls until the stream ends; ReadEntry runs the same loop in one go. Failures come back as text,
 * and a reader that has failed stays failed.
 */
#include "engine/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <new>
#include <system_error>

#include "engine/asset_paths.h"

namespace engine {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t kReadSlice = 64 * 1024;
constexpr std::uint64_t kMaxReserve = 16ull << 20;  // a declared size is only trusted this far

// The text belongs to the zip_error_t, so it is copied before zip_error_fini frees it.
std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

void SetProblem(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
}

}  // namespace

std::unique_ptr<ZipArchive> ZipArchive::Open(const fs::path& file, std::string* problem, std::atomic<float>* progress) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    SetProblem(problem, fs::exists(file, ec) ? "not a file" : "no such file");
    return nullptr;
  }
  int code = 0;
  // ZIP_CHECKCONS adds consistency checks, so a damaged directory already fails here.
  zip* archive = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!archive) {
    SetProblem(problem, ZipErrorText(code));
    return nullptr;
  }
  // Owned from here on, so the early returns below also close the archive.
  std::unique_ptr<ZipArchive> result(new ZipArchive(archive));
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
      SetProblem(problem, "entry " + std::to_string(i) + " cannot be read: " + zip_strerror(archive));
      return nullptr;
    }
    std::string name = stat.name;
    if (name.empty() || name.back() == '/') continue;  // folders hold no asset
    const std::uint64_t declared = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    // The first of two names that differ only in case wins, as a lookup finds it.
    if (result->byLowerName_.emplace(AssetPathKey(name), result->entries_.size()).second) {
      result->entries_.push_back({std::move(name), static_cast<std::uint64_t>(i), declared});
    }
    // The second of four entries gives 2/4 * 0.9 = 0.45. Indexing ends at 0.9 at most and leaves
    // the last tenth to the caller.
    if (progress) progress->store(static_cast<float>(i + 1) / static_cast<float>(count) * 0.9f);
  }
  return result;
}

// Discarding closes the archive without writing anything back.
ZipArchive::~ZipArchive() { zip_discard(archive_); }

// The pointer refers into entries_, which does not change after Open, so it lasts as long as the
// archive.
const ArchiveEntry* ZipArchive::Find(std::string_view name) const {
  const auto found = byLowerName_.find(AssetPathKey(name));
  return found == byLowerName_.end() ? nullptr : &entries_[found->second];
}

std::unique_ptr<EntryReader> ZipArchive::OpenEntry(const ArchiveEntry& entry, std::string* problem) {
  zip_file* file = zip_fopen_index(archive_, entry.index, 0);
  if (!file) {
    SetProblem(problem, std::string("cannot be opened: ") + zip_strerror(archive_));
    return nullptr;
  }
  return std::unique_ptr<EntryReader>(new EntryReader(file, entry.declaredSize));
}

std::optional<std::string> ZipArchive::ReadEntry(const ArchiveEntry& entry, std::string* problem) {
  std::unique_ptr<EntryReader> reader = OpenEntry(entry, problem);
  if (!reader) return std::nullopt;
  while (!reader->Finished()) {
    // One byte over the cap lets an oversized entry run into the size check instead of pausing at
    // the limit.
    if (!reader->ReadMore(kMaxEntryBytes + 1)) {
      SetProblem(problem, reader->Problem());
      return std::nullopt;
    }
  }
  return reader->TakeBytes();
}

EntryReader::EntryReader(zip_file* file, std::uint64_t declaredSize) : file_(file), declaredSize_(declaredSize) {
  bytes_.reserve(static_cast<std::size_t>(std::min({declaredSize, kMaxReserve, kMaxEntryBytes})));
}

EntryReader::~EntryReader() {
  if (file_) zip_fclose(file_);
}

// Closes the stream and clears file_ so the destructor does not close it again, and gives the
// memory back. Messages taken from file_ must be built before the call, as the argument is.
bool EntryReader::Fail(std::string problem) {
  problem_ = std::move(problem);
  if (file_) zip_fclose(file_);
  file_ = nullptr;
  bytes_.clear();
  bytes_.shrink_to_fit();
  return false;
}

bool EntryReader::ReadMore(std::uint64_t maxBytes) {
  if (!problem_.empty()) return false;
  try {
    return ReadSlices(maxBytes);
  } catch (const std::bad_alloc&) {
    return Fail("does not fit in memory");
  }
}

// With 100 KiB declared and 64 KiB per call, the first call reads 64 KiB. The second reads the
// other 36 KiB in place, then probes with its remaining budget, gets 0 and finishes. An entry is
// finished only when a read returns 0, not when the declared size is reached.
bool EntryReader::ReadSlices(std::uint64_t maxBytes) {
  std::uint64_t budget = maxBytes;
  while (!finished_ && budget > 0) {
    const std::size_t before = bytes_.size();
    const std::uint64_t declaredLeft = declaredSize_ > before ? declaredSize_ - before : 0;
    zip_int64_t read = 0;
    if (declaredLeft > 0 || declaredSize_ == 0) {
      // What the archive declares is read straight into place: no room is
      // zero-filled beyond it and nothing needs shrinking afterwards. The
      // declared size is trusted only so far per step; with none, slices.
      const std::uint64_t room = declaredLeft > 0 ? std::min(declaredLeft, kMaxReserve) : kReadSlice;
      const std::uint64_t slice = std::min(budget, room);
      bytes_.resize(before + slice);
      read = zip_fread(file_, bytes_.data() + before, slice);
      // Trims to what really arrived; an error of -1 counts as 0 here and is handled below, before
      // `read` is cast to unsigned.
      bytes_.resize(before + static_cast<std::size_t>(std::max<zip_int64_t>(read, 0)));
    } else {
      // Past the declared size the end should come now; an entry that runs
      // on is still read whole.
      char probe[4096];
      read = zip_fread(file_, probe, std::min<std::uint64_t>(budget, sizeof probe));
      if (read > 0) bytes_.append(probe, static_cast<std::size_t>(read));
    }
    if (read < 0) return Fail(std::string("is damaged: ") + zip_file_strerror(file_));
    // Exactly 256 MiB passes, one byte more fails.
    if (bytes_.size() > kMaxEntryBytes) {
      return Fail("is larger than " + std::to_string(kMaxEntryBytes >> 20) + " MiB");
    }
    budget -= std::min<std::uint64_t>(budget, static_cast<std::uint64_t>(read));
    if (read == 0) {
      finished_ = true;
      // Room left by an entry shorter than declared would stay with the
      // loaded object for its life.
      if (bytes_.capacity() > bytes_.size() + bytes_.size() / 8) bytes_.shrink_to_fit();
      const int closed = zip_fclose(file_);
      // Cleared before Fail, which would otherwise close the stream a second time.
      file_ = nullptr;
      if (closed != 0) return Fail("is damaged: " + ZipErrorText(closed));
    }
  }
  return true;
}

float EntryReader::Fraction() const {
  if (finished_) return 1.0f;
  if (declaredSize_ == 0) return 0.0f;
  // Held at 0.99 because an entry may run past its declared size; only the real end gives 1.
  return std::min(0.99f, static_cast<float>(bytes_.size()) / static_cast<float>(declaredSize_));
}

}  // namespace engine
