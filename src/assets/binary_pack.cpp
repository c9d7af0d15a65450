// The binary pack: Manifest::Pack writes it, UnpackBinary reads it back.

#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "assets/bandwidth_throttle.h"
#include "assets/manifest.h"
#include "assets/unpack_binary.h"
#include "assets/utility.h"
#include "engine/settings.h"
#include "logging/logger.h"

namespace Strata {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunkSize = 4096;
// Longer names are not bundle names but a damaged pack.
constexpr std::uint64_t kLongestName = 4096;

// Seven bits per byte, lowest first, with 0x80 set on every byte but the last: 300 becomes AC 02.
// The do loop gives 0 its one byte.
void WriteVarint(std::ostream& out, std::uint64_t value) {
  do {
    auto byte = static_cast<unsigned char>(value & 0x7f);
    value >>= 7;
    if (value) byte |= 0x80;
    out.put(static_cast<char>(byte));
  } while (value);
}

// Shifts pick the bytes, so the host's own byte order does not matter: a 32-bit 0x01020304 is
// written as 04 03 02 01.
template <class T>
void WriteLittleEndian(std::ostream& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Gives nothing when the stream ends inside the number, or when the tenth byte (shift 63) still
// asks for another.
std::optional<std::uint64_t> ReadVarint(std::istream& in) {
  std::uint64_t value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    const int c = in.get();
    if (c == EOF) return std::nullopt;
    value |= static_cast<std::uint64_t>(c & 0x7f) << shift;
    if (!(c & 0x80)) return value;
  }
  return std::nullopt;
}

template <class T>
std::optional<T> ReadLittleEndian(std::istream& in) {
  unsigned char bytes[sizeof(T)];
  if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return std::nullopt;
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(bytes[i]) << (8 * i);
  return value;
}

// Appends one bundle file to the pack; its length must be the manifest's,
// or every later record would be read out of step.
std::string AppendRecord(std::ostream& out, const fs::path& dir, const BundleInfo& bundle) {
  const auto file = Utility::PathInside(dir, bundle.name);
  if (!file) return fmt::format("bundle name \"{}\" would leave its folder", bundle.name);
  const auto length = Utility::FileLength(*file);
  if (!length) return fmt::format("bundle {} is missing", file->string());
  if (*length != bundle.size) {
    return fmt::format("bundle {} has {} bytes, the manifest says {}", bundle.name, *length, bundle.size);
  }
  // A record is the name's length, the name, a 4-byte CRC, an 8-byte size and the raw bytes.
  // UnpackAll reads them in this order, so both must change together.
  WriteVarint(out, bundle.name.size());
  out.write(bundle.name.data(), static_cast<std::streamsize>(bundle.name.size()));
  WriteLittleEndian<std::uint32_t>(out, bundle.crc);
  WriteLittleEndian<std::uint64_t>(out, bundle.size);
  // Streaming an empty file would mark the pack as failed.
  if (*length > 0) {
    std::ifstream in(*file, std::ios::binary);
    out << in.rdbuf();
  }
  return {};
}

}  // namespace

// Writes under a temporary name and renames only once every record is in, so a failed write leaves
// an earlier pack untouched. Returns the failure, empty on success.
std::string Manifest::Pack(const std::string& dir) const {
  const fs::path pack = fs::path(dir) / GetBinary();
  const fs::path temporary = Utility::TemporaryNameFor(pack);
  std::string failure;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return fmt::format("cannot write {}", temporary.string());
    for (const BundleInfo& bundle : bundles) {
      failure = AppendRecord(out, dir, bundle);
      if (!failure.empty()) break;
    }
    // Flushed so that a write error still hidden in the buffer shows in the stream state tested
    // next.
    out.flush();
    if (failure.empty() && !out) failure = fmt::format("cannot write {}", temporary.string());
  }
  if (failure.empty()) {
    if (std::string why = engine::RenameDurably(temporary, pack); !why.empty()) {
      failure = fmt::format("cannot replace {}: {}", pack.string(), why);
    }
  }
  if (!failure.empty()) Utility::DeleteFile(temporary);
  return failure;
}

// ---- UnpackBinary ------------------------------------------------------------

UnpackBinary::~UnpackBinary() { Stop(); }

// The loaded pointer keeps the string alive while it is copied, even if the worker stores a new
// one meanwhile.
std::string UnpackBinary::message() const { return *message_.load(); }

void UnpackBinary::Start() {
  // Joinable means a run is in progress or has ended without being joined yet, so a second Start
  // does nothing.
  if (thread_.joinable()) return;
  Operation::Start();
  stop_.store(false);
  finished_.store(false);
  thread_ = std::thread([this] { Run(); });
}

// Runs the callback and Finish on the caller's thread; the worker only leaves its state in
// members. Several records begun between two calls give one callback, with the latest name.
void UnpackBinary::Update() {
  progress = progress_.load();
  if (dirty_.exchange(false) && updated) updated(message(), progress);
  // Pairs with the release store in Run: once true is seen here, outcomeError_ is completely
  // written.
  if (!finished_.load(std::memory_order_acquire)) return;
  if (thread_.joinable()) thread_.join();
  Finish(outcomeError_);
}

void UnpackBinary::Cancel() {
  Stop();
  Operation::Cancel();
}

// Blocks until the worker ends. It looks at stop_ before each record and after each chunk. The
// destructor comes through here too, so the thread cannot outlive the object it uses.
void UnpackBinary::Stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

void UnpackBinary::Run() {
  outcomeError_ = UnpackAll();
  finished_.store(true, std::memory_order_release);
}

// Returns the failure, empty when every file is in place (the pack is then deleted).
std::string UnpackBinary::UnpackAll() {
  const fs::path pack(name);
  const auto packLength = Utility::FileLength(pack);
  if (!packLength) return "File not found." + name;
  std::ifstream in(pack, std::ios::binary);
  if (!in) return "File not found." + name;
  const fs::path folder = pack.parent_path();
  BandwidthThrottle throttle;
  std::vector<char> buffer(kChunkSize);
  const auto keepGoing = [this] { return !stop_.load(); };
  // A negative MaxBandwidth becomes 0, which the throttle takes as unlimited, instead of wrapping
  // to a huge unsigned number.
  const auto allowance = [] { return static_cast<std::uint64_t>(std::max<std::int64_t>(0, MaxBandwidth.load())); };

  // The pack may end only between records; an end inside one is reported below. An empty pack has
  // no records and succeeds.
  while (in.peek() != EOF) {
    if (stop_.load()) return "User Cancel.";
    const auto nameLength = ReadVarint(in);
    // Tested before the string is allocated, so a damaged length cannot demand a huge one.
    if (!nameLength || *nameLength > kLongestName) return fmt::format("pack {} is damaged", name);
    std::string recordName(static_cast<std::size_t>(*nameLength), '\0');
    const auto crc = in.read(recordName.data(), static_cast<std::streamsize>(recordName.size()))
                         ? ReadLittleEndian<std::uint32_t>(in)
                         : std::nullopt;
    const auto size = crc ? ReadLittleEndian<std::uint64_t>(in) : std::nullopt;
    if (!size) return fmt::format("pack {} is truncated", name);
    const auto target = Utility::PathInside(folder, recordName);
    if (!target) return fmt::format("pack entry \"{}\" would leave its folder", recordName);
    // The name is stored before the mark, so an Update that sees the mark finds this name or a
    // later one.
    message_.store(std::make_shared<const std::string>(recordName));
    dirty_.store(true);

    // A file already in place is skipped, so a run after a cancelled one rewrites only what is
    // missing or differs. The length comes first, since a mismatch there spares reading the file
    // for its CRC.
    if (Utility::FileLength(*target) == *size && Utility::ComputeCRC32(target->string()) == *crc) {
      in.seekg(static_cast<std::streamoff>(*size), std::ios::cur);
      // Seeking past the end of a file need not fail, so the position itself is compared with the
      // pack's length.
      if (!in || static_cast<std::uint64_t>(in.tellg()) > *packLength) return fmt::format("pack {} is truncated", name);
    } else {
      std::error_code ec;
      fs::create_directories(target->parent_path(), ec);
      const fs::path temporary = Utility::TemporaryNameFor(*target);
      std::string failure;
      {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) failure = fmt::format("cannot write {}", temporary.string());
        // 10000 bytes are copied as 4096, 4096 and 1808. A size of 0 skips the loop and still
        // leaves an empty file to rename.
        for (std::uint64_t left = *size; failure.empty() && left > 0;) {
          const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunkSize));
          if (!in.read(buffer.data(), static_cast<std::streamsize>(chunk))) {
            failure = fmt::format("pack {} is truncated", name);
            break;
          }
          out.write(buffer.data(), static_cast<std::streamsize>(chunk));
          if (!out) failure = fmt::format("cannot write {}", temporary.string());
          left -= chunk;
          throttle.Add(chunk);
          throttle.Wait(allowance, keepGoing);
          if (stop_.load()) failure = "User Cancel.";
        }
      }
      if (failure.empty()) {
        if (std::string why = engine::RenameDurably(temporary, *target); !why.empty()) {
          failure = fmt::format("cannot replace {}: {}", target->string(), why);
        }
      }
      // Only the temporary goes; the pack and the files finished from earlier records stay, ready
      // for another run.
      if (!failure.empty()) {
        Utility::DeleteFile(temporary);
        return failure;
      }
    }
    progress_.store(static_cast<float>(static_cast<double>(in.tellg()) / static_cast<double>(*packLength)));
  }
  // Closed before the pack is deleted, as some platforms refuse to delete an open file.
  in.close();
  progress_.store(1.0f);
  Utility::DeleteFile(pack);
  return {};
}

}  // namespace Strata
