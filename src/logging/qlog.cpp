#include "logging/qlog.h"

#include "engine/engine.h"
#include "logging/qfile_log_output.h"

namespace Tarnwell {

void QLog::Assert(bool condition, const std::string& info) {
  if (!condition) engine::Log::Error(info);
}

void QLog::OnAwake() {
  LogCapture::LogOutputList outputs;
  outputs.push_back(std::make_unique<QFileLogOutput>(GetEngine().GetDevice().PersistentDataPath()));
  m_capture = std::make_unique<LogCapture>(std::move(outputs));
}

void QLog::OnApplicationQuit() {
  if (m_capture) m_capture->CloseOutputs();
}

// Unsubscribing waits for lines still being handled on other threads, so the
// sinks can go right after.
void QLog::OnDestroy() { m_capture.reset(); }

void RegisterLoggingComponents() { engine::ComponentClasses::Register<QLog>(QLog::CLASS_NAME); }

}  // namespace Tarnwell
