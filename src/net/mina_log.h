#pragma once

// The network layer's diagnostics, in one place: the event bus and the socket
// client write through the levelled network logger; everything ends in the
// engine log and honours its global switch.

#include <string_view>

namespace Mina::netlog {

void Debug(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);

}  // namespace Mina::netlog
