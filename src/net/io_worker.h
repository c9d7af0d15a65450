#pragma once

// The I/O thread of a network client: one asio io_context run by one thread
// of its own, kept alive by a work guard until Stop, and the generation with
// which the client marks its completions stale.
//
// A client owns one worker. Every socket, resolver and timer it makes lives
// on the worker's context and is touched on the worker's thread only; other
// threads Post work to it. A completion that throws is logged and the thread
// goes on, so no exception ends the process from a callback.
//
// Generations: each connection is started under a fresh generation and its
// completions carry that number; once the client closes or replaces the
// connection (Advance), they find themselves stale and change nothing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

namespace Mina {

class IoWorker {
 public:
  // `name` prefixes the log line of a completion that threw.
  explicit IoWorker(std::string name);
  ~IoWorker();  // Stop
  IoWorker(const IoWorker&) = delete;
  IoWorker& operator=(const IoWorker&) = delete;

  asio::io_context& Context() { return context_; }

  // Runs `work` on the I/O thread, after what was posted before.
  template <class F>
  void Post(F&& work) {
    asio::post(context_, std::forward<F>(work));
  }

  // Lets the thread finish what is queued (closing sockets first aborts their
  // pending operations, whose completions then run) and waits for it. Safe to
  // call twice; nothing posted afterwards runs. Not from the I/O thread.
  void Stop();

  // The current generation, and a new one that makes every earlier one stale.
  std::uint64_t Generation() const { return generation_.load(); }
  std::uint64_t Advance() { return generation_.fetch_add(1) + 1; }
  bool IsCurrent(std::uint64_t generation) const { return generation == generation_.load(); }

 private:
  void Run();

  std::string name_;
  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::atomic<std::uint64_t> generation_{0};
  std::thread thread_;
};

}  // namespace Mina
