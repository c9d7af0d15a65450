#pragma once

// The toolkit's timer service: callbacks run every so many seconds, a given
// number of times or until removed. Driven by Toolkit::Update with real
// (unscaled) time, so screens keep working while the game's time is paused.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class Timers {
 public:
  using Id = std::uint64_t;  // 0 is never an id

  // Runs `callback` each time `interval` seconds have passed (0 or less:
  // every update), `repeat` times (0 or less: until removed). The first call
  // comes `interval` seconds after adding, at an update. Returns the id.
  Id Add(float interval, int repeat, std::function<void()> callback);
  // Stops the timer; safe from inside any timer's callback, its own included.
  // Unknown ids are ignored.
  void Remove(Id id);
  bool Exists(Id id) const;
  std::size_t Count() const;

  // Seconds of updates so far.
  double Now() const { return now_; }

  // Advances every timer; each fires at most once per update, so a long
  // frame does not run a backlog of calls. Timers added during the update
  // start counting with the next one.
  void Update(float elapsed);

 private:
  struct Entry {
    Id id;
    float interval;
    int callsLeft;  // <= 0: forever
    double waited = 0;
    std::shared_ptr<std::function<void()>> callback;  // shared: kept alive while it runs
    bool removed = false;
  };
  Entry* Find(Id id);
  const Entry* Find(Id id) const;

  std::vector<Entry> entries_;
  Id nextId_ = 1;
  double now_ = 0;
  int walking_ = 0;
};

}  // namespace ui
