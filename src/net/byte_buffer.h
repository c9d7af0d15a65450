#pragma once

// Packed message fields for the framework socket: the scripts build outgoing
// messages with the Write operations and take received ones apart with the
// Read operations. Integers and counts travel least significant byte first,
// floats and doubles most significant byte first (that is what the servers of
// this protocol expect; the mix is deliberate).
//
// A buffer constructed without data is a writer, one constructed over bytes a
// reader. Both keep one byte sequence and a read position, so reading what a
// writer holds is allowed too. A read that would pass the end returns nothing
// and leaves the position where it was; the Lua side turns that into a Lua
// error. After Close every operation fails the same way.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tarnwell {

class ByteBuffer {
 public:
  // Largest string WriteString can carry: its count is 16 bits.
  static constexpr std::size_t MAX_STRING_BYTES = 0xFFFF;

  ByteBuffer() = default;
  explicit ByteBuffer(std::vector<std::uint8_t> data);
  ByteBuffer(std::span<const std::uint8_t> data);

  // Writing. Each returns false (and writes nothing) when the buffer is closed
  // or the value cannot be encoded (a string over 65535 bytes, a byte block
  // over 2^31 - 1 bytes).
  bool WriteByte(std::uint8_t value);
  bool WriteShort(std::uint16_t value);
  bool WriteInt(std::int32_t value);
  bool WriteLong(std::int64_t value);
  bool WriteFloat(float value);
  bool WriteDouble(double value);
  bool WriteString(std::string_view utf8);
  bool WriteBytes(std::span<const std::uint8_t> bytes);
  bool WriteBuffer(std::string_view bytes);

  // Reading. Nothing when fewer bytes remain than the value needs (or than a
  // count announces, or the count is negative), or the buffer is closed.
  std::optional<std::uint8_t> ReadByte();
  std::optional<std::uint16_t> ReadShort();
  std::optional<std::int32_t> ReadInt();
  std::optional<std::int64_t> ReadLong();
  std::optional<float> ReadFloat();
  std::optional<double> ReadDouble();
  std::optional<std::string> ReadString();
  std::optional<std::vector<std::uint8_t>> ReadBytes();
  std::optional<std::string> ReadBuffer();

  // Everything written (or received), whatever has been read of it.
  std::vector<std::uint8_t> ToBytes() const;
  void Flush() {}
  void Close();

  bool IsClosed() const { return m_closed; }
  bool IsReader() const { return m_isReader; }
  std::size_t Size() const { return m_bytes.size(); }
  std::size_t Position() const { return m_readPos; }
  std::size_t Remaining() const { return m_bytes.size() - m_readPos; }

 private:
  bool CanWrite() const { return !m_closed; }
  void AppendLittleEndian(std::uint64_t value, std::size_t width);
  void AppendBigEndian(std::uint64_t value, std::size_t width);
  std::optional<std::uint64_t> TakeLittleEndian(std::size_t width);
  std::optional<std::uint64_t> TakeBigEndian(std::size_t width);
  std::optional<std::span<const std::uint8_t>> TakeCounted(std::size_t countWidth);

  std::vector<std::uint8_t> m_bytes;
  std::size_t m_readPos = 0;
  bool m_isReader = false;
  bool m_closed = false;
};

}  // namespace Tarnwell
