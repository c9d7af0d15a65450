/*
 * Exposes ByteBuffer to Lua scripts and turns its quiet failures into Lua errors. Each bound read
 * passes its optional result through Need, which unwraps it or throws, and each bound write passes
 * its success flag through Wrote. Both helpers take the buffer as well, to tell a closed buffer
 * from other failures, and the method name for the message.
 */
#include <string>

#include "lua/binding.h"
#include "net/byte_buffer.h"
#include "net/http_lua.h"

namespace Tarnwell {
namespace {

// A read past the end is a Lua error at the script's line, never a read out
// of bounds and never a made-up value.
template <class T>
T Need(std::optional<T> value, const ByteBuffer& buffer, const char* what) {
  if (!value) {
    // Closed is tested first, because a closed buffer also has 0 bytes left and would otherwise be
    // reported as a read past the end.
    if (buffer.IsClosed()) throw lua::Error("the buffer is closed");
    // The failed read has not moved the position, so the number is what the script had before the
    // call. ReadString on a count of 10 followed by 4 bytes reports 6 bytes left, the count's own
    // 2 included.
    throw lua::Error(std::string(what) + " past the end of the buffer (" + std::to_string(buffer.Remaining()) +
                     " bytes left)");
  }
  return std::move(*value);
}

// Fixed-width writes fail only on a closed buffer, so the length message can come only from
// WriteString, WriteBytes and WriteBuffer.
void Wrote(bool ok, const ByteBuffer& buffer, const char* what) {
  if (ok) return;
  if (buffer.IsClosed()) throw lua::Error("the buffer is closed");
  throw lua::Error(std::string(what) + ": value too long for its length field");
}

}  // namespace

// New without an argument makes a writer, and with bytes a reader. Bytes and shorts come back
// unsigned: -1 given to WriteByte is stored as FF and read as 255. Length is the whole size and
// does not shrink as fields are read, while Remaining does.
void RegisterByteBufferLua(lua::State& state) {
  // Held through shared pointers only, like the buffers the socket hands over.
  lua::ClassBuilder<ByteBuffer>(state, "ByteBuffer")
      .Static(
          "New", [] { return std::make_shared<ByteBuffer>(); },
          [](const lua::Bytes& data) { return std::make_shared<ByteBuffer>(data); })
      .Method("WriteByte",
              [](ByteBuffer& b, int v) { Wrote(b.WriteByte(static_cast<std::uint8_t>(v)), b, "WriteByte"); })
      .Method("WriteShort",
              [](ByteBuffer& b, int v) { Wrote(b.WriteShort(static_cast<std::uint16_t>(v)), b, "WriteShort"); })
      .Method("WriteInt", [](ByteBuffer& b, std::int32_t v) { Wrote(b.WriteInt(v), b, "WriteInt"); })
      .Method("WriteLong", [](ByteBuffer& b, std::int64_t v) { Wrote(b.WriteLong(v), b, "WriteLong"); })
      .Method("WriteFloat", [](ByteBuffer& b, float v) { Wrote(b.WriteFloat(v), b, "WriteFloat"); })
      .Method("WriteDouble", [](ByteBuffer& b, double v) { Wrote(b.WriteDouble(v), b, "WriteDouble"); })
      .Method("WriteString", [](ByteBuffer& b, const std::string& v) { Wrote(b.WriteString(v), b, "WriteString"); })
      .Method("WriteBytes", [](ByteBuffer& b, const lua::Bytes& v) { Wrote(b.WriteBytes(v), b, "WriteBytes"); })
      .Method("WriteBuffer", [](ByteBuffer& b, const std::string& v) { Wrote(b.WriteBuffer(v), b, "WriteBuffer"); })
      .Method("ReadByte", [](ByteBuffer& b) { return static_cast<int>(Need(b.ReadByte(), b, "ReadByte")); })
      .Method("ReadShort", [](ByteBuffer& b) { return static_cast<int>(Need(b.ReadShort(), b, "ReadShort")); })
      .Method("ReadInt", [](ByteBuffer& b) { return Need(b.ReadInt(), b, "ReadInt"); })
      .Method("ReadLong", [](ByteBuffer& b) { return Need(b.ReadLong(), b, "ReadLong"); })
      .Method("ReadFloat", [](ByteBuffer& b) { return Need(b.ReadFloat(), b, "ReadFloat"); })
      .Method("ReadDouble", [](ByteBuffer& b) { return Need(b.ReadDouble(), b, "ReadDouble"); })
      .Method("ReadString", [](ByteBuffer& b) { return Need(b.ReadString(), b, "ReadString"); })
      .Method("ReadBytes", [](ByteBuffer& b) { return lua::Bytes(Need(b.ReadBytes(), b, "ReadBytes")); })
      .Method("ReadBuffer", [](ByteBuffer& b) { return Need(b.ReadBuffer(), b, "ReadBuffer"); })
      .Method("ToBytes", [](const ByteBuffer& b) { return lua::Bytes(b.ToBytes()); })
      .Method("Flush", &ByteBuffer::Flush)
      .Method("Close", &ByteBuffer::Close)
      .Property("Length", [](const ByteBuffer& b) { return b.Size(); })
      .Property("Remaining", [](const ByteBuffer& b) { return b.Remaining(); });
}

}  // namespace Tarnwell
