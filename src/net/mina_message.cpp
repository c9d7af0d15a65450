/*
 * Turns a frame body into a typed server message. The body is inflated if needed, stripped of
 * trailing NULs and parsed, and then the members are checked one by one. A failure at any step
 * leaves by exception, so a caller never gets a half-filled message.
 */
#include "net/mina_message.h"

#include <charconv>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/gzip.h"

namespace Mina {

namespace {

std::int32_t RequiredInt32(const Json& message, const char* name) {
  const auto member = message.find(name);
  if (member == message.end()) throw std::runtime_error(std::string("the message has no member \"") + name + "\"");
  if (member->is_number_integer()) {
    // The parser stores non-negative integers as unsigned, so each kind is checked in its own
    // type. Read as signed, 18446744073709551615 would turn into -1 and pass the range check. A
    // number written as 5.0 is a float and is refused.
    if (member->is_number_unsigned()) {
      const auto value = member->get<std::uint64_t>();
      if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return static_cast<std::int32_t>(value);
      }
    } else {
      const auto value = member->get<std::int64_t>();
      if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
        return static_cast<std::int32_t>(value);
      }
    }
  }
  throw std::runtime_error(std::string("member \"") + name + "\" is not a 32-bit integer: " + member->dump());
}

// "id" as a JSON number or a string of decimal digits; 0 when absent.
std::int64_t ReplyId(const Json& message) {
  const auto member = message.find("id");
  if (member == message.end()) return 0;
  if (member->is_number_integer() &&
      !(member->is_number_unsigned() &&
        member->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
    return member->get<std::int64_t>();
  }
  if (member->is_string()) {
    const auto& text = member->get_ref<const std::string&>();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole string must be used up: "42" and "-7" pass, while "42x" and "" fall through to the
    // throw.
    if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return value;
  }
  throw std::runtime_error("member \"id\" is not a 64-bit integer: " + member->dump());
}

std::span<const std::uint8_t> WithoutTrailingNuls(std::span<const std::uint8_t> body) {
  std::size_t size = body.size();
  while (size > 0 && body[size - 1] == 0) --size;
  // Only the view shrinks, nothing is copied. A body of NULs alone becomes empty, which
  // Json::parse refuses.
  return body.first(size);
}

}  // namespace

ServerMessage ParseServerMessage(std::span<const std::uint8_t> body, bool compressed, std::size_t maxBodyBytes) {
  // Declared outside the if because body is pointed at it and must stay readable until the parse
  // is done.
  std::vector<std::uint8_t> inflated;
  if (compressed) {
    inflated = Gunzip(body, maxBodyBytes);
    body = inflated;
  }
  const auto text = WithoutTrailingNuls(body);
  Json message = Json::parse(text.begin(), text.end());
  if (!message.is_object()) throw std::runtime_error("the message is not a JSON object");
  ServerMessage decoded;
  decoded.eventId = RequiredInt32(message, "e");
  decoded.retCode = RequiredInt32(message, "r");
  decoded.index = RequiredInt32(message, "k");
  if (const auto payload = message.find("p"); payload != message.end()) {
    // Moved out rather than copied, as nothing reads "p" afterwards. An explicit null in the
    // message gives a pointer to a JSON null, unlike an absent member, which leaves the pointer
    // null.
    decoded.payload = std::make_shared<const Json>(std::move(*payload));
  }
  decoded.replyId = ReplyId(message);
  return decoded;
}

}  // namespace Mina
