#pragma once

// One message from the game server, decoded from a frame body.

#include <cstddef>
#include <cstdint>
#include <span>

#include "net/net_value.h"

namespace Mina {

struct ServerMessage {
  std::int32_t eventId = 0;  // "e"
  std::int32_t retCode = 0;  // "r"
  std::int32_t index = 0;    // "k"
  JsonPtr payload;           // "p", or null when absent
  std::int64_t replyId = 0;  // "id" (a number or a string of digits), 0 when absent
};

// Gunzips a compressed body (refusing output beyond `maxBodyBytes`), drops
// trailing NUL bytes and parses the JSON object. Throws std::exception for
// bad gzip data, malformed JSON, a body that is not an object, a missing or
// non-32-bit "e", "r" or "k", and an "id" that is not a 64-bit integer.
ServerMessage ParseServerMessage(std::span<const std::uint8_t> body, bool compressed, std::size_t maxBodyBytes);

}  // namespace Mina
