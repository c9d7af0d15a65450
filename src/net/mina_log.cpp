/*
 * Forwards each diagnostic text unchanged to the Dbg function of the matching level.
 */
#include "net/mina_log.h"

#include "logging/dbg.h"

namespace Mina::netlog {

void Debug(std::string_view text) { Dbg::DEBUG_MSG(text); }
void Warning(std::string_view text) { Dbg::WARNING_MSG(text); }
void Error(std::string_view text) { Dbg::ERROR_MSG(text); }

}  // namespace Mina::netlog
