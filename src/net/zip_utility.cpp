/*
 * Unpacks a zip held in memory with libzip. ParseZipStream opens the archive over the caller's
 * bytes, then has AppendEntry add each named entry to one growing output. The error string steers
 * the run: the first text written to it ends the loop and makes the result not ok.
 */
#include "net/zip_utility.h"

#include <memory>

#include <zip.h>

#include "engine/log.h"

namespace ResManager {
namespace {

constexpr std::size_t kPieceBytes = 8192;

// Discarding closes the archive without writing anything back and releases the source it owns.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

std::string ErrorText(zip_error_t* error) { return zip_error_strerror(error); }

// Opens the archive over the caller's bytes without copying them; the source
// is owned by the archive once opened.
Archive OpenArchive(std::span<const std::uint8_t> bytes, std::string& error) {
  zip_error_t zipError;
  zip_error_init(&zipError);
  // The 0 tells libzip not to free the buffer. The bytes have to stay valid until the archive is
  // closed, which happens before ParseZipStream returns.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zipError);
  if (source == nullptr) {
    error = ErrorText(&zipError);
    zip_error_fini(&zipError);
    return nullptr;
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &zipError);
  if (archive == nullptr) {
    // A failed open leaves the source with the caller; after a successful one, freeing it here
    // would release it twice.
    zip_source_free(source);
    error = ErrorText(&zipError);
  }
  zip_error_fini(&zipError);
  return Archive(archive);
}

bool AppendEntry(zip_t* archive, zip_uint64_t index, std::size_t maxOutput, std::vector<std::uint8_t>& out,
                 std::string& error) {
  Entry entry(zip_fopen_index(archive, index, 0));
  if (!entry) {
    error = zip_strerror(archive);
    return false;
  }
  std::uint8_t piece[kPieceBytes];
  for (;;) {
    const zip_int64_t read = zip_fread(entry.get(), piece, sizeof piece);
    if (read < 0) {
      error = zip_file_strerror(entry.get());
      return false;
    }
    if (read == 0) return true;
    // `out` already holds the earlier entries, so the limit covers the whole archive. With a limit
    // of 10000, a first piece of 8192 bytes is kept and a second full one refused, since 16384 is
    // over; a total of exactly 10000 passes.
    if (out.size() + static_cast<std::size_t>(read) > maxOutput) {
      error = "unpacked data larger than " + std::to_string(maxOutput) + " bytes";
      return false;
    }
    out.insert(out.end(), piece, piece + read);
  }
}

}  // namespace

ZipParseResult ZipUtility::ParseZipStream(std::span<const std::uint8_t> bytes, std::size_t maxOutput) {
  ZipParseResult result;
  Archive archive = OpenArchive(bytes, result.error);
  if (archive) {
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count && result.error.empty(); ++i) {
      const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
      if (name == nullptr) {
        result.error = zip_strerror(archive.get());
      } else if (*name != '\0') {
        AppendEntry(archive.get(), static_cast<zip_uint64_t>(i), maxOutput, result.bytes, result.error);
      }
    }
  }
  result.ok = result.error.empty();
  if (!result.ok) engine::Log::Info("ParseZipStream 解压失败" + result.error);
  return result;
}

}  // namespace ResManager
