#pragma once

// Stored settings (player preferences): int, float and string values by key,
// kept in one JSON file in the persistent data folder. Loaded when created;
// changes are written at the end of the frame they were made in (the engine
// calls SaveIfChanged) and on Save(), always to a temporary file renamed into
// place, so a crash leaves the old file or the new one.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class Settings {
 public:
  // Loads `file`. A file that cannot be read as settings is reported (see
  // LoadProblem), kept beside as "<file>.damaged" and replaced by empty
  // settings.
  explicit Settings(std::filesystem::path file);

  // A value stored with another type reads as the default, as on the phone.
  int GetInt(std::string_view key, int defaultValue = 0) const;
  float GetFloat(std::string_view key, float defaultValue = 0) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
  void SetInt(std::string_view key, int value);
  void SetFloat(std::string_view key, float value);
  void SetString(std::string_view key, std::string_view value);
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // Writes now; false (and LastWriteProblem set) when the file cannot be written.
  bool Save();
  bool SaveIfChanged() { return !changed_ || Save(); }

  // Why the file at start could not be used, or empty.
  const std::string& LoadProblem() const { return loadProblem_; }
  const std::string& LastWriteProblem() const { return writeProblem_; }
  const std::filesystem::path& File() const { return file_; }

 private:
  using Value = std::variant<int, float, std::string>;
  void Load();
  void Put(std::string_view key, Value value);

  std::filesystem::path file_;
  std::map<std::string, Value, std::less<>> values_;
  std::string loadProblem_;
  std::string writeProblem_;
  bool changed_ = false;
};

// Writes `bytes` to `file` through a temporary file in the same folder and a
// rename. Returns an empty string on success, otherwise what failed.
std::string WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// Makes a finished temporary file final: its data is flushed to disk, it is
// renamed over `to`, and the folder of `to` is flushed so the new name
// itself survives a power cut. Every rename that publishes a written file
// (downloads, copies, unpacks, packs, stored settings) goes through here.
// Returns an empty string on success, otherwise what failed; on failure
// `from` is left where it was.
std::string RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace engine
