// Analytics events: pairs are staged until a commit, which records them as one
// JSON line in the persistent data folder so a person can read what was sent.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vroxcore {

inline constexpr const char* kAnalyticsFileName = "vroxcore_analytics.jsonl";

class Analytics {
 public:
  void Stage(const std::string& key, const std::string& value);
  // The staged value, else the last value ever set or committed, else "".
  std::string Lookup(const std::string& key) const;
  // Writes the staged pairs as one line and clears them. Without a folder the
  // event is dropped. False when the file could not be written.
  bool Commit(const std::string& persistentDataFolder, std::string* error);
  void Clear();

 private:
  std::vector<std::pair<std::string, std::string>> m_staged;  // in first-set order
  std::map<std::string, std::string> m_known;
  std::uint64_t m_sequence = 0;
};

}  // namespace vroxcore
