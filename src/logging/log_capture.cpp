/*
 * Passes engine log lines to the sinks through two listeners that divide them by thread. Lines
 * logged on the main thread come through one, lines of other threads through the other, on the
 * thread that logged them. Both end in the same handler, which maps the engine's type to a level
 * and calls each sink in list order.
 */
#include "logging/log_capture.h"

namespace Tarnwell {
namespace {

std::map<engine::LogType, LogLevel> EngineTypeLevels() {
  return {
      {engine::LogType::Log, LogLevel::LOG},         {engine::LogType::Warning, LogLevel::WARNING},
      {engine::LogType::Assert, LogLevel::ASSERT},   {engine::LogType::Error, LogLevel::ERROR},
      {engine::LogType::Exception, LogLevel::ERROR},
  };
}

}  // namespace

LogCapture::LogCapture(LogOutputList outputs)
    : logTypeLevelDict(EngineTypeLevels()),
      logOutputList(std::move(outputs)),
      mainThreadID(std::this_thread::get_id()) {
  // Subscribing comes last: another thread's line may arrive at once, and its handler reads the
  // members set above.
  m_mainThreadListener =
      engine::Log::AddMainThreadListener([this](const engine::LogLine& line) { OnMainThreadLine(line); });
  m_anyThreadListener =
      engine::Log::AddAnyThreadListener([this](const engine::LogLine& line) { OnAnyThreadLine(line); });
}

LogCapture::~LogCapture() {
  engine::Log::RemoveListener(m_mainThreadListener);
  engine::Log::RemoveListener(m_anyThreadListener);
}

void LogCapture::CloseOutputs() {
  // The listeners stay subscribed, so a sink must accept Log after Close.
  for (const auto& output : logOutputList) output->Close();
}

LogLevel LogCapture::LevelOf(engine::LogType type) const {
  // A type without an entry counts as LOG.
  const auto it = logTypeLevelDict.find(type);
  return it == logTypeLevelDict.end() ? LogLevel::LOG : it->second;
}

// Lines of other threads also reach the main-thread listener when the frame
// drains them; those were already handled on their own thread.
void LogCapture::OnMainThreadLine(const engine::LogLine& line) {
  if (std::this_thread::get_id() != mainThreadID || line.thread != mainThreadID) return;
  Handle(line);
}

void LogCapture::OnAnyThreadLine(const engine::LogLine& line) {
  if (std::this_thread::get_id() == mainThreadID) return;
  Handle(line);
}

void LogCapture::Handle(const engine::LogLine& line) {
  const LogData data{line.message, line.stackTrace, LevelOf(line.type)};
  for (const auto& output : logOutputList) output->Log(data);
}

}  // namespace Tarnwell
