#pragma once

// First-run unpacking of the expansion file: every file entry is copied into
// the data folder under its entry name, so the content it carries is found
// where downloaded content is. Each file is written atomically, an entry
// whose bytes cannot be read whole (a damaged archive) is reported and never
// leaves a partial file, and an entry name that would land outside the data
// folder (absolute, "..", through a link) is refused. A marker written last
// records which archive was unpacked; until it is there (a first run, or one
// that was stopped half way) every start unpacks again. Main thread.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace Vrox {

class ObbReader;

struct ObbUnpackResult {
  bool alreadyUnpacked = false;  // the marker names this archive: nothing was done
  std::size_t filesWritten = 0;
  std::vector<std::string> problems;  // one line per entry that was not written
};

// The marker's file name in the data folder.
inline constexpr const char* OBB_UNPACKED_MARKER = "obb.unpacked";

// Unpacks `reader`'s archive into `dataFolder` unless it was done before.
// An archive that cannot be opened is a problem; no archive path is nothing to do.
ObbUnpackResult UnpackObb(ObbReader& reader, const std::filesystem::path& dataFolder);

// Unpacks the device's expansion file (Device.GetObbPath) into `dataFolder`,
// logging what happened; without an expansion file it does nothing.
void UnpackDeviceObb(const std::filesystem::path& dataFolder);

}  // namespace Vrox
