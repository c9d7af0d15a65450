#include "vroxcore/analytics.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

namespace vroxcore {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, which lets the first commit start a new log.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return text.str();
}

// Temp file and rename: a crash leaves the old record or the new one. The
// temporary name is the writer's own (process and call), so two writers of
// the record never write into or rename away each other's file.
bool ReplaceFile(const fs::path& path, const std::string& content) {
  static std::atomic<unsigned> counter{0};
  fs::path temp = path;
  temp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out.write(content.data(), static_cast<std::streamsize>(content.size()))) return false;
    out.flush();
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// Setting a key again changes its value but keeps its place: a=1, b=2, a=3 commits as a=3, b=2.
void Analytics::Stage(const std::string& key, const std::string& value) {
  m_known[key] = value;
  for (auto& pair : m_staged) {
    if (pair.first == key) {
      pair.second = value;
      return;
    }
  }
  m_staged.emplace_back(key, value);
}

std::string Analytics::Lookup(const std::string& key) const {
  for (const auto& pair : m_staged)
    if (pair.first == key) return pair.second;
  auto it = m_known.find(key);
  return it == m_known.end() ? std::string() : it->second;
}

bool Analytics::Commit(const std::string& persistentDataFolder, std::string* error) {
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  for (const auto& [key, value] : m_staged) params[key] = value;
  m_staged.clear();
  nlohmann::ordered_json line = {{"seq", ++m_sequence}, {"time_ms", NowMs()}, {"params", params}};
  if (persistentDataFolder.empty()) return true;
  std::error_code ec;
  fs::create_directories(persistentDataFolder, ec);
  fs::path path = fs::path(persistentDataFolder) / kAnalyticsFileName;
  // Replace (U+FFFD) rather than throw on text that is not valid UTF-8.
  std::string content = ReadWhole(path) + line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (ReplaceFile(path, content)) return true;
  if (error) *error = "cannot write " + path.string();
  return false;
}

// m_sequence is left alone, so numbering continues after a new set-up.
void Analytics::Clear() {
  m_staged.clear();
  m_known.clear();
}

}  // namespace vroxcore
