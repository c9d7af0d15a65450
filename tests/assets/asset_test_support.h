#pragma once

// Small helpers for the asset package's tests: a temporary folder, file
// helpers, a log capture, bounded frame stepping while real transfers run,
// and a scripted raw HTTP server for replies a well-behaved server never
// sends (no length, ignored ranges, silence).

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "support/files.h"
#include "support/frames.h"
#include "support/log_recorder.h"
#include "support/temp_folder.h"

namespace assets_test {

using TempFolder = testsupport::TempFolder;

using testsupport::ReadFile;
using testsupport::WriteFile;
// Deterministic bytes of the given length (not all equal, so a CRC notices a change).
std::string Bytes(std::size_t length, unsigned seed = 1);

using LogCapture = testsupport::LogRecorder;

// Steps frames until `done` holds, pausing briefly between frames so real
// network and thread work can progress; gives up after `limit` of real time.
bool StepUntil(engine::Engine& engine, const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

// Answers each connection with whatever the responder returns for the
// request text; the reply is sent after `delay` and the connection closed.
class RawHttpServer {
 public:
  struct Reply {
    std::string bytes;
    std::chrono::milliseconds delay{0};
  };
  using Responder = std::function<Reply(const std::string& request)>;

  explicit RawHttpServer(Responder responder);
  ~RawHttpServer();
  int Port() const { return port_; }
  std::string Url(const std::string& path) const;
  std::vector<std::string> Requests() const;

 private:
  void Serve();
  void Answer(int connection);

  Responder responder_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace assets_test
