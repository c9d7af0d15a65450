#pragma once

// The file log component. Placed on an object of the start-up scene, it
// captures every engine log line from its creation on and appends it to the
// file log; without it there is no file log.

#include <functional>
#include <memory>
#include <string>

#include "engine/component.h"
#include "logging/log_capture.h"

namespace Tarnwell {

class QLog : public engine::Component {
 public:
  static constexpr const char* CLASS_NAME = "QLog";

  // Writes `info` as an engine error line when `condition` is false.
  static void Assert(bool condition, const std::string& info);

  // Kept for an on-screen output, which this runtime has none of; the file
  // output writes every record whatever its level.
  LogLevel uiOutputLogLevel = LogLevel::LOG;
  LogLevel fileOutputLogLevel = LogLevel::ERROR;
  std::function<void(const LogData&)> onGUICallback;

  // Null before the component is awoken and after it is destroyed.
  const LogCapture* Capture() const { return m_capture.get(); }

 protected:
  void OnAwake() override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

 private:
  std::unique_ptr<LogCapture> m_capture;
};

// Makes "QLog" known to scenes and templates. Call once at set-up.
void RegisterLoggingComponents();

}  // namespace Tarnwell
