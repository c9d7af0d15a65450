#pragma once

// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the object goes. Names are unique across the
// test programs that ctest runs in parallel.

#include <atomic>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "support/files.h"

namespace testsupport {

class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "tarnwell") {
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = std::string(prefix) + "_" + std::to_string(::getpid()) + "_" +
                               std::to_string(counter.fetch_add(1)) + "_" + std::to_string(seed());
      path_ = std::filesystem::temp_directory_path() / name;
      if (std::filesystem::create_directory(path_)) return;
    }
    throw std::runtime_error("cannot create a temporary folder for " + std::string(prefix));
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Writes the bytes to a file below the folder, making its folders.
  void Write(const std::string& relative, const std::string& bytes) const { WriteFile(path_ / relative, bytes); }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
