/*
 * Provides checksums, name checks and file access, with no state beyond the counter for temporary
 * names. The CRC overloads hand on from path to stream to memory, so they agree on the result. The
 * two atomic writers create the target's folder first and report failure as text, while the
 * readers answer with an empty optional.
 */
#include "assets/utility.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>
#include <zlib.h>

#include "engine/settings.h"

namespace Strata {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCrcReadSize = 4096;

// A name for the temporary file that no two writers share: the counter
// keeps threads apart, the process id processes writing the same folder.
std::string UniqueSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  return fmt::format(".tmp{}_{}", ::getpid(), counter.fetch_add(1));
}

}  // namespace

std::string Utility::GetPlatformName(std::string_view platform) {
  for (const std::string_view known : {"Android", "Windows", "WebGL", "iOS"}) {
    if (platform == known) return std::string(known);
  }
  return std::string(unsupportedPlatform);
}

std::string Utility::FormatBytes(std::uint64_t bytes) {
  // No unit is as small as zero, so the search below would run past the table.
  if (bytes == 0) return "0 B";
  std::size_t unit = 0;
  while (byteUnits[unit] > bytes) ++unit;
  // 1536 bytes stop at KB and give "1.50", trimmed to "1.5"; 1024 gives "1.00", trimmed to "1."
  // and then to "1". The decimal point halts the trimming, so the zeros of a whole number such as
  // 100 stay.
  std::string number = fmt::format("{:.2f}", static_cast<double>(bytes) / static_cast<double>(byteUnits[unit]));
  while (number.back() == '0') number.pop_back();
  if (number.back() == '.') number.pop_back();
  return number + " " + std::string(byteUnitNames[unit]);
}

std::uint32_t Utility::ComputeCRC32(std::string_view bytes, std::uint32_t crc) {
  // zlib takes uInt lengths; feed large buffers in pieces.
  while (!bytes.empty()) {
    // A buffer of 3 GiB goes through in three pieces of 1 GiB, each continuing from the CRC of the
    // one before.
    const std::size_t piece = std::min<std::size_t>(bytes.size(), 1u << 30);
    crc =
        static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(piece)));
    bytes.remove_prefix(piece);
  }
  return crc;
}

std::uint32_t Utility::ComputeCRC32(std::istream& stream) {
  std::uint32_t crc = 0;
  char buffer[kCrcReadSize];
  while (stream) {
    stream.read(buffer, sizeof buffer);
    // The last read is usually short, so `gcount` and not the buffer size tells how much to add;
    // an empty piece leaves the CRC unchanged.
    crc = ComputeCRC32(std::string_view(buffer, static_cast<std::size_t>(stream.gcount())), crc);
  }
  return crc;
}

std::uint32_t Utility::ComputeCRC32(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return 0;
  return ComputeCRC32(file);
}

bool Utility::IsSafeRelativeName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  for (const char c : name) {
    if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  std::size_t start = 0;
  // `<=` lets a trailing slash be seen: for "a/" the second round starts at 2, the length, finds
  // an empty part and rejects the name.
  while (start <= name.size()) {
    const auto end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::optional<fs::path> Utility::PathInside(const fs::path& folder, std::string_view name) {
  if (!IsSafeRelativeName(name)) return std::nullopt;
  return folder / fs::path(std::string(name));
}

fs::path Utility::TemporaryNameFor(const fs::path& path) {
  fs::path temporary = path;
  // Appended to the full name, so the temporary file lies in the target's folder and the rename
  // stays within one file system.
  temporary += UniqueSuffix();
  return temporary;
}

std::string Utility::WriteFileAtomically(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  return engine::WriteFileAtomically(path, bytes);
}

std::string Utility::CopyFileAtomically(const fs::path& from, const fs::path& to) {
  // A folder that could not be created needs no report of its own: the copy then fails and
  // overwrites `ec`.
  std::error_code ec;
  if (to.has_parent_path()) fs::create_directories(to.parent_path(), ec);
  const fs::path temporary = TemporaryNameFor(to);
  fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
  std::string failure = ec ? ec.message() : engine::RenameDurably(temporary, to);
  if (!failure.empty()) {
    // Covers both a broken copy and a failed rename, so no temporary file is left behind.
    DeleteFile(temporary);
    return fmt::format("cannot copy {} to {}: {}", from.string(), to.string(), failure);
  }
  return {};
}

std::optional<std::string> Utility::ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  std::vector<char> buffer(64 * 1024);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    bytes.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  // Reaching the end sets the stream's eof and fail bits but not bad, so only a real read error
  // discards the bytes.
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::optional<std::uint64_t> Utility::FileLength(const fs::path& path) {
  std::error_code ec;
  // Follows links, so a link to a regular file yields the length of its target; a folder yields
  // nothing.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  const auto length = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return length;
}

void Utility::DeleteFile(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace Strata
