/*
 * Sends time-stamped lines to the engine log, filtered by one threshold shared by all threads. A
 * method that writes tests the threshold first, so a suppressed line costs no stamp or string. It
 * then passes its text and call site to one helper, so the engine's trace names the caller.
 */
#include "logging/dbg.h"

#include "engine/log.h"
#include "logging/local_time.h"

namespace Mina {
namespace {

// Passes lines at or above the threshold: at WARNING (1) an ERROR line (3) passes, at NOLOG (4)
// neither does.
bool LevelAllows(DEBUGLEVEL lineLevel) { return Dbg::debugLevel.load() <= lineLevel; }

void WriteWithHead(engine::LogType type, std::string_view text, const std::source_location& where) {
  engine::Log::Write(type, Dbg::getHead() + std::string(text), engine::Log::TraceOf(where));
}

}  // namespace

std::atomic<DEBUGLEVEL> Dbg::debugLevel{DEBUGLEVEL::DEBUG};

std::string Dbg::getHead() { return "[" + Tarnwell::LocalDateTimeMillisText(Tarnwell::WallClock::now()) + "] "; }

void Dbg::DEBUG_MSG(std::string_view text, std::source_location where) {
  if (debugLevel.load() == DEBUGLEVEL::DEBUG) WriteWithHead(engine::LogType::Log, text, where);
}

void Dbg::INFO_MSG(std::string_view) {}

void Dbg::WARNING_MSG(std::string_view text, std::source_location where) {
  if (LevelAllows(DEBUGLEVEL::WARNING)) WriteWithHead(engine::LogType::Warning, text, where);
}

void Dbg::ERROR_MSG(std::string_view text, std::source_location where) {
  if (LevelAllows(DEBUGLEVEL::ERROR)) WriteWithHead(engine::LogType::Error, text, where);
}

void Dbg::profileStart(std::string_view) {}

void Dbg::profileEnd(std::string_view) {}

}  // namespace Mina
