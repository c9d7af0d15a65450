/*
 * Packs values into one growing byte vector and takes them out again from a read position that
 * moves forward. The public Write and Read methods are thin layers over the Append and Take
 * helpers, which fix the byte order and do the bounds checks. Reads must follow the order and
 * types of the writes, since no type marks are stored. Writes append at the end and leave the read
 * position alone.
 */
#include "net/byte_buffer.h"

#include <bit>
#include <limits>

namespace Tarnwell {

// The reader flag only records how the buffer was made; reads and writes test nothing but
// m_closed.
ByteBuffer::ByteBuffer(std::vector<std::uint8_t> data) : m_bytes(std::move(data)), m_isReader(true) {}

ByteBuffer::ByteBuffer(std::span<const std::uint8_t> data) : m_bytes(data.begin(), data.end()), m_isReader(true) {}

void ByteBuffer::AppendLittleEndian(std::uint64_t value, std::size_t width) {
  // The cast keeps the low 8 bits of each shifted value: 0x0102 with width 2 is stored as 02 01.
  for (std::size_t i = 0; i < width; ++i) m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void ByteBuffer::AppendBigEndian(std::uint64_t value, std::size_t width) {
  // The test runs before the decrement, so i goes from width - 1 down to 0 and the unsigned
  // counter ends the loop without an extra pass.
  for (std::size_t i = width; i-- > 0;) m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::optional<std::uint64_t> ByteBuffer::TakeLittleEndian(std::size_t width) {
  if (m_closed || Remaining() < width) return std::nullopt;
  std::uint64_t value = 0;
  // The byte is widened to 64 bits before the shift; as a plain int it could not be shifted by 32
  // or more, which ReadLong needs.
  for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{m_bytes[m_readPos + i]} << (8 * i);
  m_readPos += width;
  return value;
}

std::optional<std::uint64_t> ByteBuffer::TakeBigEndian(std::size_t width) {
  if (m_closed || Remaining() < width) return std::nullopt;
  std::uint64_t value = 0;
  // Each step pushes the earlier bytes up by 8 bits: 3F 80 00 00 becomes 0x3F800000, which
  // ReadFloat turns into 1.0.
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | m_bytes[m_readPos + i];
  m_readPos += width;
  return value;
}

// A count followed by that many bytes. On any shortfall the position is left
// where it was, so a failed read consumes nothing.
std::optional<std::span<const std::uint8_t>> ByteBuffer::TakeCounted(std::size_t countWidth) {
  // Reading the count already moves the position, so the start is kept for the case where the
  // bytes it announces are not all there.
  const std::size_t start = m_readPos;
  auto count = TakeLittleEndian(countWidth);
  if (!count) return std::nullopt;
  std::uint64_t length = *count;
  // Four-byte counts are signed. FF FF FF FF means -1 and is replaced by the largest 64-bit value,
  // so the check below rejects it. Two-byte counts run from 0 to 65535 and need no such step.
  if (countWidth == 4 && static_cast<std::int32_t>(length) < 0) length = std::numeric_limits<std::uint64_t>::max();
  if (length > Remaining()) {
    m_readPos = start;
    return std::nullopt;
  }
  // This is a view into m_bytes, valid only until the buffer is next changed or closed, so the
  // callers copy it at once.
  std::span<const std::uint8_t> bytes(m_bytes.data() + m_readPos, static_cast<std::size_t>(length));
  m_readPos += bytes.size();
  return bytes;
}

bool ByteBuffer::WriteByte(std::uint8_t value) {
  if (!CanWrite()) return false;
  m_bytes.push_back(value);
  return true;
}

bool ByteBuffer::WriteShort(std::uint16_t value) {
  if (!CanWrite()) return false;
  AppendLittleEndian(value, 2);
  return true;
}

bool ByteBuffer::WriteInt(std::int32_t value) {
  if (!CanWrite()) return false;
  AppendLittleEndian(static_cast<std::uint32_t>(value), 4);
  return true;
}

bool ByteBuffer::WriteLong(std::int64_t value) {
  if (!CanWrite()) return false;
  AppendLittleEndian(static_cast<std::uint64_t>(value), 8);
  return true;
}

bool ByteBuffer::WriteFloat(float value) {
  if (!CanWrite()) return false;
  AppendBigEndian(std::bit_cast<std::uint32_t>(value), 4);
  return true;
}

bool ByteBuffer::WriteDouble(double value) {
  if (!CanWrite()) return false;
  AppendBigEndian(std::bit_cast<std::uint64_t>(value), 8);
  return true;
}

bool ByteBuffer::WriteString(std::string_view utf8) {
  // The limit counts bytes, not characters, and is tested before the count is appended, so a
  // refused string leaves no stray prefix.
  if (!CanWrite() || utf8.size() > MAX_STRING_BYTES) return false;
  AppendLittleEndian(utf8.size(), 2);
  m_bytes.insert(m_bytes.end(), utf8.begin(), utf8.end());
  return true;
}

bool ByteBuffer::WriteBytes(std::span<const std::uint8_t> bytes) {
  // The limit matches TakeCounted, which treats a larger four-byte count as negative.
  if (!CanWrite() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
  AppendLittleEndian(bytes.size(), 4);
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return true;
}

bool ByteBuffer::WriteBuffer(std::string_view bytes) {
  return WriteBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::optional<std::uint8_t> ByteBuffer::ReadByte() {
  auto value = TakeLittleEndian(1);
  if (!value) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

std::optional<std::uint16_t> ByteBuffer::ReadShort() {
  auto value = TakeLittleEndian(2);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

std::optional<std::int32_t> ByteBuffer::ReadInt() {
  auto value = TakeLittleEndian(4);
  if (!value) return std::nullopt;
  // Narrowing to 32 bits first brings back the sign: FE FF FF FF is read as 0xFFFFFFFE and becomes
  // -2.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
}

std::optional<std::int64_t> ByteBuffer::ReadLong() {
  auto value = TakeLittleEndian(8);
  if (!value) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

std::optional<float> ByteBuffer::ReadFloat() {
  auto value = TakeBigEndian(4);
  if (!value) return std::nullopt;
  return std::bit_cast<float>(static_cast<std::uint32_t>(*value));
}

std::optional<double> ByteBuffer::ReadDouble() {
  auto value = TakeBigEndian(8);
  if (!value) return std::nullopt;
  return std::bit_cast<double>(*value);
}

std::optional<std::string> ByteBuffer::ReadString() {
  auto bytes = TakeCounted(2);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::optional<std::vector<std::uint8_t>> ByteBuffer::ReadBytes() {
  auto bytes = TakeCounted(4);
  if (!bytes) return std::nullopt;
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

std::optional<std::string> ByteBuffer::ReadBuffer() {
  auto bytes = TakeCounted(4);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::vector<std::uint8_t> ByteBuffer::ToBytes() const { return m_bytes; }

void ByteBuffer::Close() {
  m_closed = true;
  m_bytes.clear();
  m_bytes.shrink_to_fit();
  // The position must go back to 0 along with the emptied bytes, or the unsigned subtraction in
  // Remaining would wrap to a huge number.
  m_readPos = 0;
}

}  // namespace Tarnwell
