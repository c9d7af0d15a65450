/*
 * Runs an io_context on its own thread until Stop, carrying on after completions that throw.
 */
#include "net/io_worker.h"

#include <exception>
#include <utility>

#include "engine/log.h"

namespace Mina {

IoWorker::IoWorker(std::string name)
    : name_(std::move(name)), work_(asio::make_work_guard(context_)), thread_([this] { Run(); }) {}

IoWorker::~IoWorker() { Stop(); }

void IoWorker::Run() {
  for (;;) {
    try {
      context_.run();
      return;
    } catch (const std::exception& error) {
      engine::Log::Error(name_ + ": " + error.what());
    } catch (...) {
      engine::Log::Error(name_ + ": an unknown error in an I/O completion");
    }
  }
}

void IoWorker::Stop() {
  if (!thread_.joinable()) return;
  // Released before the join: while the guard holds, run() does not return and join would wait
  // forever.
  work_.reset();
  thread_.join();
}

}  // namespace Mina
