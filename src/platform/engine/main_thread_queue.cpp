#include "engine/main_thread_queue.h"

namespace engine::detail {

std::size_t MainThreadQueueShareOfThisThread(std::size_t shares) {
  // Threads take the shares in turn as they first push, so a handful of
  // producers each get one of their own.
  static std::atomic<std::size_t> nextThread{0};
  thread_local const std::size_t thread = nextThread.fetch_add(1, std::memory_order_relaxed);
  return thread % shares;
}

}  // namespace engine::detail
