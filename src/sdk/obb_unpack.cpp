#include "sdk/obb_unpack.h"

#include <system_error>

#include <fmt/format.h>

#include "engine/log.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "scripthost/script_source.h"
#include "sdk/device.h"
#include "sdk/obb_reader.h"
#include "sdk/sdk_center.h"

namespace Vrox {

namespace fs = std::filesystem;

namespace {

// What the marker holds: the archive and its size, so a replaced expansion
// file (an app update) is unpacked again.
std::string ArchiveIdentity(const std::string& archivePath) {
  std::error_code ec;
  const auto size = fs::file_size(archivePath, ec);
  return archivePath + "\n" + std::to_string(ec ? 0 : size) + "\n";
}

bool MarkerNames(const fs::path& marker, const std::string& identity) {
  const std::optional<std::string> held = engine::ReadWholeFile(marker);
  return held && *held == identity;
}

// The entry's place in the data folder, or none when its name could lead
// elsewhere. Names are archive names: "/"-separated and relative.
std::optional<fs::path> TargetOf(const fs::path& dataFolder, const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  const fs::path relative(name);
  if (relative.has_root_name() || relative.has_root_directory()) return std::nullopt;
  for (const fs::path& part : relative) {
    if (part == ".." || part == ".") return std::nullopt;
  }
  fs::path target = dataFolder / relative;
  // Links already in the data folder are followed here: the resolved place must stay inside too.
  if (!Tarnwell::IsInsideFolder(dataFolder, target)) return std::nullopt;
  return target;
}

// Writes one file entry; the problem, or empty.
std::string UnpackEntry(ObbReader& reader, const fs::path& dataFolder, const std::string& name) {
  const std::optional<fs::path> target = TargetOf(dataFolder, name);
  if (!target) return fmt::format("the entry \"{0}\" would land outside the data folder; skipped", name);
  const std::optional<std::string> bytes = reader.ReadAll(reader.AssetsPath() + "/" + name);
  if (!bytes) return fmt::format("the entry \"{0}\" cannot be read whole (damaged archive?)", name);
  std::error_code ec;
  fs::create_directories(target->parent_path(), ec);
  if (ec) return fmt::format("cannot create the folder for \"{0}\": {1}", name, ec.message());
  if (fs::is_symlink(*target, ec)) return fmt::format("\"{0}\" is a link in the data folder; not replaced", name);
  const std::string problem = engine::WriteFileAtomically(*target, *bytes);
  return problem.empty() ? std::string() : fmt::format("cannot write \"{0}\": {1}", name, problem);
}

}  // namespace

ObbUnpackResult UnpackObb(ObbReader& reader, const fs::path& dataFolder) {
  ObbUnpackResult result;
  const std::string archivePath = reader.AssetsPath();
  if (archivePath.empty()) return result;
  const fs::path marker = dataFolder / OBB_UNPACKED_MARKER;
  const std::string identity = ArchiveIdentity(archivePath);
  if (MarkerNames(marker, identity)) {
    result.alreadyUnpacked = true;
    return result;
  }
  std::error_code ec;
  if (!fs::is_regular_file(archivePath, ec)) {
    result.problems.push_back("no expansion file at " + archivePath);
    return result;
  }
  fs::create_directories(dataFolder, ec);
  if (!reader.Opened()) {
    result.problems.push_back("the expansion file " + archivePath + " cannot be opened as a zip archive");
    return result;
  }
  const std::vector<std::string> names = reader.EntryNames();
  for (const std::string& name : names) {
    if (name.ends_with('/')) continue;  // folders come with their files
    if (std::string problem = UnpackEntry(reader, dataFolder, name); !problem.empty()) {
      result.problems.push_back(std::move(problem));
    } else {
      ++result.filesWritten;
    }
  }
  // Only a complete unpack is recorded, so the next start finishes an interrupted or failed one.
  if (result.problems.empty()) {
    if (std::string problem = engine::WriteFileAtomically(marker, identity); !problem.empty()) {
      result.problems.push_back("cannot record the unpack: " + problem);
    }
  }
  return result;
}

void UnpackDeviceObb(const fs::path& dataFolder) {
  ObbReader reader([] { return SDKCenter::GetDevice().GetObbPath(); });
  const ObbUnpackResult result = UnpackObb(reader, dataFolder);
  for (const std::string& problem : result.problems) engine::Log::Error("obbunpack: " + problem);
  if (result.filesWritten > 0) {
    engine::Log::Info(fmt::format("obbunpack: {0} files into {1}", result.filesWritten, dataFolder.string()));
  }
}

}  // namespace Vrox
