/*
 * Keeps timers in a list that Update walks, adding the elapsed time to each and calling those that
 * are due. Callbacks may add or remove timers or call Update again, so removal during a walk only
 * marks an entry, and the outermost walk erases the marked ones at its end.
 */
#include "ui/timers.h"

#include <algorithm>
#include <cmath>

namespace ui {

Timers::Id Timers::Add(float interval, int repeat, std::function<void()> callback) {
  const Id id = nextId_++;
  entries_.push_back(Entry{.id = id,
                           .interval = std::max(interval, 0.0f),
                           .callsLeft = repeat > 0 ? repeat : 0,
                           .callback = std::make_shared<std::function<void()>>(std::move(callback))});
  return id;
}

Timers::Entry* Timers::Find(Id id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id && !e.removed; });
  return it == entries_.end() ? nullptr : &*it;
}

const Timers::Entry* Timers::Find(Id id) const { return const_cast<Timers*>(this)->Find(id); }

void Timers::Remove(Id id) {
  Entry* entry = Find(id);
  if (!entry) return;
  entry->removed = true;
  if (walking_ == 0) std::erase_if(entries_, [](const Entry& e) { return e.removed; });
}

bool Timers::Exists(Id id) const { return Find(id) != nullptr; }

std::size_t Timers::Count() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.removed; }));
}

void Timers::Update(float elapsed) {
  elapsed = std::max(elapsed, 0.0f);
  now_ += elapsed;
  ++walking_;
  // Timers added by a callback lie past this count and first gain time in the next Update.
  const std::size_t count = entries_.size();
  for (std::size_t i = 0; i < count; ++i) {
    // By index: a callback may add timers, which moves the entries.
    if (entries_[i].removed) continue;
    entries_[i].waited += elapsed;
    if (entries_[i].waited < entries_[i].interval) continue;
    Entry& due = entries_[i];
    // Keep the phase, drop any backlog beyond one interval.
    due.waited = due.interval > 0 ? std::fmod(due.waited - due.interval, due.interval) : 0;
    // Marked before the call, so during its last callback a timer no longer exists.
    if (due.callsLeft > 0 && --due.callsLeft == 0) due.removed = true;
    // This copy keeps the function alive while it runs; `due` may dangle once the callback adds a
    // timer.
    const auto callback = due.callback;
    if (*callback) (*callback)();
  }
  --walking_;
  if (walking_ == 0) std::erase_if(entries_, [](const Entry& e) { return e.removed; });
}

}  // namespace ui
