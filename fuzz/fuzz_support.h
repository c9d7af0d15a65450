#pragma once

// What every fuzz target shares: a quiet engine log, and a scratch folder of
// the process's own for parsers that read from files.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "engine/log.h"

namespace fuzzsupport {

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline std::span<const std::uint8_t> Bytes(const std::uint8_t* data, std::size_t size) { return {data, size}; }

// Silences the log once: a fuzzer runs a parser millions of times.
inline void Quiet() {
  static const bool quiet = [] {
    engine::Log::SetConsoleOutput(false);
    return true;
  }();
  (void)quiet;
}

// A folder below the system's temporary folder, emptied on each call.
inline std::filesystem::path FreshFolder(const char* name) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("tarnwell-fuzz-" + std::string(name) + "-" + std::to_string(::getpid()));
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder, ec);
  return folder;
}

inline void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fuzzsupport
