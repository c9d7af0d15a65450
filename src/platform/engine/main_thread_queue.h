#pragma once

// A named, bounded hand-off from any thread to the main thread.
//
// Producers push items from any thread; the queue's owner takes them all, in
// the order they were pushed, at one known point of its frame (a component's
// update, a frame hook) and handles them there. Every subsystem that hands
// work to the main thread does it through one of these, under a name that
// says what it carries, so a stuck or flooded hand-off shows in the log by
// that name.
//
// Bounded: the items pushed from one thread that wait for the main thread
// are at most `capacity`. A push beyond that is refused (it returns false)
// and the queue writes one error line naming itself, not one per refused
// item; it writes again only after the main thread has taken what waited.
// What a refused item means is the producer's call.
//
// Inside, each producing thread pushes into a share of its own (threads are
// spread over a fixed number of shares), so producers on different threads
// do not wait for each other. Every push draws a number from one counter,
// and taking merges the shares by that number: the order the owner sees is
// the order in which the pushes happened, across threads too. Taking holds
// every share's lock for the moment it swaps the buffers out; the buffers
// are reused from frame to frame without allocating.
//
// Threads: Push, PushLocked, WithLock, Size and Refused from any thread;
// TakeAll and Clear from one thread at a time (the owner's).

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/log.h"

namespace engine {

namespace detail {
// The share a thread pushes into, the same for every queue.
std::size_t MainThreadQueueShareOfThisThread(std::size_t shares);
}  // namespace detail

template <class T>
class MainThreadQueue {
 public:
  static constexpr std::size_t DEFAULT_CAPACITY = std::size_t{1} << 20;
  static constexpr std::size_t SHARES = 8;

 private:
  struct alignas(64) Share {
    std::mutex lock;
    std::vector<T> items;
    std::vector<std::uint64_t> order;  // the push number of each item
    // Set by a push, cleared by a take: a take with nothing pending locks nothing.
    std::atomic<bool> pending{false};
  };

 public:
  // Adds items from inside PushLocked; they land in one piece, in order.
  class Pusher {
   public:
    // False when the queue is full and the item was refused.
    bool operator()(T item) {
      if (share_.items.size() >= queue_.capacity_) {
        overflowed_ = true;
        return false;
      }
      share_.items.push_back(std::move(item));
      share_.order.push_back(number_);
      share_.pending.store(true, std::memory_order_release);
      return true;
    }

   private:
    friend class MainThreadQueue;
    Pusher(MainThreadQueue& queue, Share& share, std::uint64_t number)
        : queue_(queue), share_(share), number_(number) {}
    MainThreadQueue& queue_;
    Share& share_;
    std::uint64_t number_;
    bool overflowed_ = false;
  };

  explicit MainThreadQueue(std::string name, std::size_t capacity = DEFAULT_CAPACITY)
      : name_(std::move(name)), capacity_(capacity == 0 ? 1 : capacity) {}
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  const std::string& Name() const { return name_; }
  std::size_t Capacity() const { return capacity_; }

  // Any thread. False when the queue is full (the item is dropped).
  bool Push(T item) {
    bool pushed = false;
    PushLocked([&](Pusher& push) { pushed = push(std::move(item)); });
    return pushed;
  }

  // Any thread. Runs produce(Pusher&) under the lock of this thread's share:
  // the items it pushes land together, in order, with nothing of another
  // thread between them, and `produce` may read state that is only changed
  // inside WithLock. Keep it short, and do not use the queue from inside it.
  template <class F>
  void PushLocked(F&& produce) {
    Share& share = shares_[detail::MainThreadQueueShareOfThisThread(SHARES)];
    bool overflowed = false;
    {
      std::lock_guard guard(share.lock);
      Pusher pusher(*this, share, next_.fetch_add(1, std::memory_order_relaxed));
      produce(pusher);
      overflowed = pusher.overflowed_;
    }
    if (overflowed) {
      refused_.fetch_add(1, std::memory_order_relaxed);
      if (!overflowReported_.exchange(true)) ReportOverflow();
    }
  }

  // Any thread. Runs f() with every share locked: for state the owner keeps
  // in step with what is queued and that PushLocked reads. Rare work only.
  template <class F>
  decltype(auto) WithLock(F&& f) {
    AllLocked all(*this);
    return f();
  }

  // The owner, at its point of the frame: replaces `into` with everything
  // queued so far, in push order. `into`'s old buffer goes back to the
  // queue, so passing the same vector every frame allocates nothing once warm.
  void TakeAll(std::vector<T>& into) {
    into.clear();
    std::size_t filled = 0;
    std::size_t lastFilled = 0;
    if (NothingPending()) return;
    {
      AllLocked all(*this);
      for (std::size_t i = 0; i < SHARES; ++i) {
        shares_[i].pending.store(false, std::memory_order_relaxed);
        taken_[i].items.swap(shares_[i].items);
        taken_[i].order.swap(shares_[i].order);
        if (!taken_[i].items.empty()) {
          ++filled;
          lastFilled = i;
        }
      }
      takes_.fetch_add(1, std::memory_order_release);
    }
    overflowReported_.store(false);
    if (filled == 1) {
      into.swap(taken_[lastFilled].items);
      taken_[lastFilled].order.clear();
    } else if (filled > 1) {
      Merge(into);
    }
  }
  std::vector<T> TakeAll() {
    std::vector<T> taken;
    TakeAll(taken);
    return taken;
  }

  // The owner. Drops everything queued; the items are destroyed outside the locks.
  void Clear() {
    std::vector<T> dropped;
    TakeAll(dropped);
  }

  // How many times TakeAll (or Clear) has taken the items with every share
  // locked. An item pushed before the count was read as n (inside WithLock,
  // say) is taken by take n + 1 at the latest.
  std::uint64_t TakeCount() const { return takes_.load(std::memory_order_acquire); }

  std::size_t Size() const {
    AllLocked all(*this);
    std::size_t size = 0;
    for (const Share& share : shares_) size += share.items.size();
    return size;
  }
  // Items refused because the queue was full, since it was made.
  std::uint64_t Refused() const { return refused_.load(std::memory_order_relaxed); }

 private:
  // Every share locked, in index order (the one order, so no two lockers
  // wait for each other).
  class AllLocked {
   public:
    explicit AllLocked(const MainThreadQueue& queue) : queue_(queue) {
      for (Share& share : queue_.shares_) share.lock.lock();
    }
    ~AllLocked() {
      for (Share& share : queue_.shares_) share.lock.unlock();
    }
    AllLocked(const AllLocked&) = delete;
    AllLocked& operator=(const AllLocked&) = delete;

   private:
    const MainThreadQueue& queue_;
  };

  // A push that races with this check is taken by the next take.
  bool NothingPending() const {
    for (const Share& share : shares_) {
      if (share.pending.load(std::memory_order_acquire)) return false;
    }
    return true;
  }

  // The owner's copy of the shares' buffers while they are merged.
  struct Taken {
    std::vector<T> items;
    std::vector<std::uint64_t> order;
  };

  // Several shares held items: by push number, outside the locks. Each
  // share's numbers rise, so the share with the smallest front number goes
  // next, for as long as its numbers stay below every other share's front.
  void Merge(std::vector<T>& into) {
    std::size_t total = 0;
    for (const Taken& taken : taken_) total += taken.items.size();
    into.reserve(total);
    std::array<std::size_t, SHARES> next{};
    while (into.size() < total) {
      std::size_t pick = SHARES;
      std::uint64_t runEnd = UINT64_MAX;  // the smallest front number of the other shares
      for (std::size_t i = 0; i < SHARES; ++i) {
        if (next[i] == taken_[i].items.size()) continue;
        const std::uint64_t front = taken_[i].order[next[i]];
        if (pick == SHARES || front < taken_[pick].order[next[pick]]) {
          if (pick != SHARES) runEnd = std::min(runEnd, taken_[pick].order[next[pick]]);
          pick = i;
        } else {
          runEnd = std::min(runEnd, front);
        }
      }
      Taken& run = taken_[pick];
      do {
        into.push_back(std::move(run.items[next[pick]++]));
      } while (next[pick] < run.items.size() && run.order[next[pick]] < runEnd);
    }
    for (Taken& taken : taken_) {
      taken.items.clear();
      taken.order.clear();
    }
  }

  void ReportOverflow() const {
    Log::Error("main-thread queue \"" + name_ + "\" is full (" + std::to_string(capacity_) +
               " items from one thread): refusing more until the main thread takes them");
  }

  const std::string name_;
  const std::size_t capacity_;
  mutable std::array<Share, SHARES> shares_;
  alignas(64) std::atomic<std::uint64_t> next_{0};  // the next push number
  alignas(64) std::atomic<std::uint64_t> takes_{0};
  std::atomic<std::uint64_t> refused_{0};
  std::atomic<bool> overflowReported_{false};
  std::array<Taken, SHARES> taken_;  // the owner's
};

}  // namespace engine
