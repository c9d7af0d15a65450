/*
 * A listener registered with the engine log copies lines into a vector under a mutex, and the
 * queries work on copies of that vector. Lines() takes the copy, and the filters, counts and
 * message lists are built on it, so a query holds the lock just while copying. Clear() lets a test
 * forget set-up lines before the part it wants to check.
 */
#pragma once

// Every engine log line written while a recorder lives, from any thread, in
// order: what tests read to check what the runtime said.

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "engine/log.h"

namespace testsupport {

class LogRecorder {
 public:
  LogRecorder() {
    // The listener keeps a pointer to this object, which is why copying is deleted below: a copy
    // would carry the same id and remove the listener a second time.
    id_ = engine::Log::AddAnyThreadListener([this](const engine::LogLine& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  // Runs before the members are destroyed, so the listener is removed while the mutex and the
  // vector still exist.
  ~LogRecorder() { engine::Log::RemoveListener(id_); }
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  std::vector<engine::LogLine> Lines() const {
    std::lock_guard lock(mutex_);
    // Returned by value, so a caller can go through the lines while other threads add more.
    return lines_;
  }
  std::vector<engine::LogLine> Of(engine::LogType type) const {
    std::vector<engine::LogLine> out;
    for (const engine::LogLine& line : Lines()) {
      if (line.type == type) out.push_back(line);
    }
    return out;
  }
  // Warnings are not included; ask for those with Of().
  std::vector<engine::LogLine> Errors() const { return Of(engine::LogType::Error); }

  std::vector<std::string> Messages() const { return MessagesOf(Lines()); }
  std::vector<std::string> Messages(engine::LogType type) const { return MessagesOf(Of(type)); }

  // Lines whose message contains `fragment`.
  std::size_t Count(const std::string& fragment) const {
    // One copy is kept in a local because begin and end must belong to the same vector; two calls
    // to Lines() would give two.
    const std::vector<engine::LogLine> lines = Lines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const engine::LogLine& line) {
      // An empty fragment is found in any message, so it counts all the lines.
      return line.message.find(fragment) != std::string::npos;
    }));
  }
  bool Contains(const std::string& fragment) const { return Count(fragment) > 0; }
  // A line of this type with exactly this message.
  bool Has(const std::string& message, engine::LogType type) const {
    const std::vector<engine::LogLine> lines = Lines();
    // Text and type must match on the same line; the text on a line of another type does not
    // count.
    return std::any_of(lines.begin(), lines.end(),
                       [&](const engine::LogLine& line) { return line.message == message && line.type == type; });
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  static std::vector<std::string> MessagesOf(const std::vector<engine::LogLine>& lines) {
    std::vector<std::string> out;
    for (const engine::LogLine& line : lines) out.push_back(line.message);
    return out;
  }

  // Mutable so that the const queries can lock it.
  mutable std::mutex mutex_;
  std::vector<engine::LogLine> lines_;
  engine::LogListenerId id_ = 0;
};

}  // namespace testsupport
