/*
 * Keeps typed settings by key in memory and stores them as one JSON object. Loading fills the map
 * or, when the file is unusable, moves that file aside and starts empty. Setters and deletes touch
 * only the map and raise the changed flag, which a successful save clears. Saving rewrites the
 * whole file through a temporary one: write, flush, close, sync, rename over the target, then sync
 * the folder.
 */
#include "engine/settings.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/scene.h"

namespace engine {
namespace fs = std::filesystem;

std::string WriteFileAtomically(const fs::path& file, std::string_view bytes) {
  std::error_code ec;
  // The error is not tested here, because a folder that is still missing makes the fopen below
  // fail, and that is reported.
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  // Unique per process and call, so two writers never share a temporary file.
  static std::atomic<unsigned> counter{0};
  // The suffix is added to the full name, so the temporary file sits in the target's folder, where
  // a rename can replace the target in one step. Process 4211 first writes a.json as
  // a.json.tmp4211_0.
  fs::path temp = file;
  temp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  {
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) return "cannot create " + temp.string();
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Buffered bytes can fail as late as the flush or the close, so all three results are kept and
    // tested together; the file is closed even after a short write.
    const bool flushed = std::fflush(out) == 0;
    const bool closed = std::fclose(out) == 0;
    if (!written || !flushed || !closed) {
      fs::remove(temp, ec);
      return "cannot write " + temp.string();
    }
  }
  if (std::string failure = RenameDurably(temp, file); !failure.empty()) {
    fs::remove(temp, ec);
    return failure;
  }
  return {};
}

namespace {

// fsync of a file or folder by path; false when it cannot be opened or synced.
bool SyncPath(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  // close comes first in the expression, so the descriptor is released even when the sync failed.
  return ::close(fd) == 0 && synced;
}

}  // namespace

std::string RenameDurably(const fs::path& from, const fs::path& to) {
  // Data on disk before the rename, so the new name never points at a partial file.
  if (!SyncPath(from, O_RDONLY)) {
    return "cannot flush " + from.string() + " to disk: " + std::generic_category().message(errno);
  }
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return "cannot rename " + from.string() + " to " + to.string() + ": " + ec.message();
  // The rename itself lives in the folder's entries.
  const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
  // For a bare file name, which has no parent path, this syncs the current folder.
  if (!SyncPath(folder, O_RDONLY | O_DIRECTORY)) {
    return "cannot flush folder " + folder.string() + " to disk: " + std::generic_category().message(errno);
  }
  return {};
}

namespace {
// A double beyond the float range has no float value: converting it is
// undefined behaviour, and a stored file is outside input.
bool FitsFloat(double value) { return std::fabs(value) <= std::numeric_limits<float>::max(); }
}  // namespace

Settings::Settings(fs::path file) : file_(std::move(file)) { Load(); }

void Settings::Load() {
  std::error_code ec;
  // No file yet is a normal start: the map stays empty and no problem is recorded.
  if (!fs::exists(file_, ec)) return;
  const std::optional<std::string> text = ReadWholeFile(file_);
  nlohmann::json document;
  std::string problem;
  if (!text) {
    problem = "cannot be read";
  } else {
    // With exceptions off, a syntax error gives a discarded value, tested next, instead of a
    // throw.
    document = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) {
      problem = "is not valid JSON";
    } else if (!document.is_object()) {
      problem = "does not hold a JSON object";
    }
  }
  if (!problem.empty()) {
    // Keep the damaged bytes for inspection and go on with empty settings.
    fs::path damaged = file_;
    damaged += ".damaged";
    fs::rename(file_, damaged, ec);
    loadProblem_ = "stored settings " + file_.string() + " " + problem + "; starting with empty settings" +
                   (ec ? std::string() : " (old file kept as " + damaged.string() + ")");
    // Marks the empty map as unsaved first, so SaveIfChanged tries again if this write fails.
    changed_ = true;
    Save();
    return;
  }
  for (const auto& [key, value] : document.items()) {
    // Whole numbers become int only within the int range: 5 is stored as an int, while 3000000000
    // falls through to the float branch.
    if (value.is_number_integer() && value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
        value.get<std::int64_t>() <= std::numeric_limits<int>::max()) {
      values_.emplace(key, static_cast<int>(value.get<std::int64_t>()));
    } else if (value.is_number() && FitsFloat(value.get<double>())) {
      values_.emplace(key, static_cast<float>(value.get<double>()));
    } else if (value.is_string()) {
      values_.emplace(key, value.get<std::string>());
    } else if (loadProblem_.empty()) {
      // Only the first unusable value is reported; the loop still loads the rest.
      loadProblem_ =
          "stored settings " + file_.string() + ": value of '" + key +
          (value.is_number() ? "' is out of range for a float; ignored" : "' is not a number or text; ignored");
    }
  }
}

bool Settings::Save() {
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  for (const auto& [key, value] : values_) {
    if (const int* i = std::get_if<int>(&value)) {
      document[key] = *i;
    } else if (const float* f = std::get_if<float>(&value)) {
      // A float of 2 is written as 2.0, which the parser does not take for an integer, so the type
      // survives the round trip too.
      document[key] = static_cast<double>(*f);  // exact; reads back as the same float
    } else {
      document[key] = std::get<std::string>(value);
    }
  }
  writeProblem_ = WriteFileAtomically(file_, document.dump(1, '\t') + "\n");
  if (writeProblem_.empty()) changed_ = false;
  return writeProblem_.empty();
}

int Settings::GetInt(std::string_view key, int defaultValue) const {
  const auto found = values_.find(key);
  // get_if gives null for another type and nothing is converted: after SetInt with 3, GetFloat on
  // that key returns its default.
  const int* value = found == values_.end() ? nullptr : std::get_if<int>(&found->second);
  return value ? *value : defaultValue;
}

float Settings::GetFloat(std::string_view key, float defaultValue) const {
  const auto found = values_.find(key);
  const float* value = found == values_.end() ? nullptr : std::get_if<float>(&found->second);
  return value ? *value : defaultValue;
}

std::string Settings::GetString(std::string_view key, std::string_view defaultValue) const {
  const auto found = values_.find(key);
  const std::string* value = found == values_.end() ? nullptr : std::get_if<std::string>(&found->second);
  return value ? *value : std::string(defaultValue);
}

// Variants also differ when only their types do, so replacing int 1 with float 1 counts as a
// change. Storing an equal value leaves the flag alone and so causes no write.
void Settings::Put(std::string_view key, Value value) {
  auto found = values_.find(key);
  if (found == values_.end()) {
    values_.emplace(std::string(key), std::move(value));
  } else if (found->second != value) {
    found->second = std::move(value);
  } else {
    return;
  }
  changed_ = true;
}

void Settings::SetInt(std::string_view key, int value) { Put(key, value); }
void Settings::SetFloat(std::string_view key, float value) { Put(key, value); }
void Settings::SetString(std::string_view key, std::string_view value) { Put(key, std::string(value)); }

bool Settings::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void Settings::DeleteKey(std::string_view key) {
  const auto found = values_.find(key);
  if (found == values_.end()) return;
  values_.erase(found);
  changed_ = true;
}

void Settings::DeleteAll() {
  // Clearing an empty map is no change, so it must not cause a write.
  if (values_.empty()) return;
  values_.clear();
  changed_ = true;
}

}  // namespace engine
