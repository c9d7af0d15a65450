/*
 * Pins down the byte layout that ByteBuffer, Converter and the frame functions agree on. Values
 * are written, compared as raw bytes or read back through a second buffer, and the failure cases
 * check that a refused read leaves the position alone. The frame tests join the output of
 * BuildFrame into one stream and feed it to FrameReader in differently sized pieces, since a
 * reader has to give the same bodies wherever the stream is cut.
 */
#include "net/byte_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "net/converter.h"
#include "net/framework_frames.h"

namespace {

using Tarnwell::ByteBuffer;
using Bytes = std::vector<std::uint8_t>;

TEST(ByteBuffer, EveryTypeReadsBackAsWritten) {
  ByteBuffer writer;
  const Bytes block = {0, 1, 0xFF, 0x80};
  ASSERT_TRUE(writer.WriteByte(0xAB));
  // 0xFEDC has its top bit set, so a read that went through a signed 16-bit value would come back
  // negative.
  ASSERT_TRUE(writer.WriteShort(0xFEDC));
  ASSERT_TRUE(writer.WriteInt(-123456789));
  ASSERT_TRUE(writer.WriteLong(std::numeric_limits<std::int64_t>::min() + 7));
  ASSERT_TRUE(writer.WriteFloat(-1.5f));
  ASSERT_TRUE(writer.WriteDouble(3.141592653589793));
  ASSERT_TRUE(writer.WriteString("Grüße, 世界"));
  ASSERT_TRUE(writer.WriteString(""));
  ASSERT_TRUE(writer.WriteBytes(block));
  // The explicit length keeps the zero byte in the middle; built from the literal alone, the
  // string would end after "a".
  ASSERT_TRUE(writer.WriteBuffer(std::string("a\0b", 3)));

  // The bytes carry no type marks, so the reads below must follow the order of the writes exactly.
  ByteBuffer reader(writer.ToBytes());
  EXPECT_EQ(reader.ReadByte(), 0xAB);
  EXPECT_EQ(reader.ReadShort(), 0xFEDC);
  EXPECT_EQ(reader.ReadInt(), -123456789);
  EXPECT_EQ(reader.ReadLong(), std::numeric_limits<std::int64_t>::min() + 7);
  EXPECT_EQ(reader.ReadFloat(), -1.5f);
  EXPECT_EQ(reader.ReadDouble(), 3.141592653589793);
  EXPECT_EQ(reader.ReadString(), "Grüße, 世界");
  EXPECT_EQ(reader.ReadString(), "");
  EXPECT_EQ(reader.ReadBytes(), block);
  EXPECT_EQ(reader.ReadBuffer(), std::string("a\0b", 3));
  EXPECT_EQ(reader.Remaining(), 0u);
}

// Integers and counts go least significant byte first, floats most
// significant byte first.
TEST(ByteBuffer, ByteOrderOnTheWire) {
  struct Case {
    const char* name;
    std::function<void(ByteBuffer&)> write;
    Bytes wire;
  };
  // Counts differ in width: a string has a two-byte count, a byte block a four-byte one. The
  // string count is in bytes, not characters, so the single "é" gives 2, followed by its UTF-8
  // bytes C3 A9.
  const std::vector<Case> cases = {
      {"short", [](ByteBuffer& b) { b.WriteShort(0x0102); }, {0x02, 0x01}},
      {"int", [](ByteBuffer& b) { b.WriteInt(0x01020304); }, {0x04, 0x03, 0x02, 0x01}},
      {"long", [](ByteBuffer& b) { b.WriteLong(0x0102030405060708); }, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"float", [](ByteBuffer& b) { b.WriteFloat(1.0f); }, {0x3F, 0x80, 0x00, 0x00}},
      {"double", [](ByteBuffer& b) { b.WriteDouble(1.0); }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
      {"string", [](ByteBuffer& b) { b.WriteString("é"); }, {0x02, 0x00, 0xC3, 0xA9}},
      {"bytes", [](ByteBuffer& b) { b.WriteBytes(Bytes{9}); }, {0x01, 0, 0, 0, 9}},
  };
  for (const auto& c : cases) {
    ByteBuffer b;
    c.write(b);
    EXPECT_EQ(b.ToBytes(), c.wire) << c.name;
  }
}

// A read that would pass the end gives nothing and consumes nothing.
TEST(ByteBuffer, ReadPastTheEndGivesNothing) {
  struct Case {
    const char* name;
    Bytes data;
    std::function<bool(ByteBuffer&)> read;  // true when a value came back
  };
  // In the last three cases the count itself can be read, but what it promises is not there: 5
  // bytes with 2 left, 9 with 1 left, and four 0xFF bytes, which are -1 as a signed count. The
  // position must then return to before the count, not stay behind it.
  const std::vector<Case> cases = {
      {"byte of nothing", {}, [](ByteBuffer& b) { return b.ReadByte().has_value(); }},
      {"short of 1", {1}, [](ByteBuffer& b) { return b.ReadShort().has_value(); }},
      {"int of 3", {1, 2, 3}, [](ByteBuffer& b) { return b.ReadInt().has_value(); }},
      {"long of 7", Bytes(7, 1), [](ByteBuffer& b) { return b.ReadLong().has_value(); }},
      {"float of 2", {1, 2}, [](ByteBuffer& b) { return b.ReadFloat().has_value(); }},
      {"double of 4", Bytes(4, 1), [](ByteBuffer& b) { return b.ReadDouble().has_value(); }},
      {"string longer than what is left", {5, 0, 'a', 'b'}, [](ByteBuffer& b) { return b.ReadString().has_value(); }},
      {"bytes longer than what is left", {9, 0, 0, 0, 1}, [](ByteBuffer& b) { return b.ReadBytes().has_value(); }},
      {"negative byte count", {0xFF, 0xFF, 0xFF, 0xFF, 1}, [](ByteBuffer& b) { return b.ReadBuffer().has_value(); }},
  };
  for (const auto& c : cases) {
    ByteBuffer b(c.data);
    EXPECT_FALSE(c.read(b)) << c.name;
    EXPECT_EQ(b.Position(), 0u) << c.name;
  }
}

TEST(ByteBuffer, RefusesWhatItCannotEncodeAndEverythingOnceClosed) {
  ByteBuffer b;
  // One byte over the limit is refused, yet the buffer stays usable: the next write, exactly at
  // the limit, succeeds.
  EXPECT_FALSE(b.WriteString(std::string(ByteBuffer::MAX_STRING_BYTES + 1, 'x')));
  EXPECT_TRUE(b.WriteString(std::string(ByteBuffer::MAX_STRING_BYTES, 'x')));
  b.Close();
  EXPECT_FALSE(b.WriteByte(1));
  EXPECT_FALSE(b.ReadByte().has_value());
  // Closing also drops the long string written above, so the result is empty rather than the old
  // content.
  EXPECT_TRUE(b.ToBytes().empty());
}

TEST(Converter, SwapsOnlyWhenTheHostOrderDiffers) {
  const std::int32_t value = 0x01020304;
  EXPECT_EQ(Tarnwell::Converter::swapByteOrder(value), 0x04030201);
  // The braces choose the 16-bit overload; a plain int literal would have four bytes swapped.
  EXPECT_EQ(Tarnwell::Converter::swapByteOrder(std::uint16_t{0x0102}), 0x0201);
  const bool little = std::endian::native == std::endian::little;
  EXPECT_EQ(Tarnwell::Converter::GetBigEndian(value), little ? 0x04030201 : value);
  EXPECT_EQ(Tarnwell::Converter::GetLittleEndian(value), little ? value : 0x04030201);
  EXPECT_EQ(Tarnwell::Converter::swapByteOrder(Tarnwell::Converter::swapByteOrder(2.5)), 2.5);
}

TEST(FrameReader, CutsFramesOutOfArbitraryPieces) {
  const Bytes a = *Tarnwell::BuildFrame(Bytes{1, 0, 'x'});
  const Bytes b = *Tarnwell::BuildFrame(Bytes{2, 0});
  const Bytes empty = *Tarnwell::BuildFrame(Bytes{});
  // The stream is 11 bytes: 2 length bytes plus 3, then 2 plus 2, then a bare length of zero. The
  // frames therefore start at offsets 0, 5 and 9.
  Bytes stream = a;
  stream.insert(stream.end(), b.begin(), b.end());
  stream.insert(stream.end(), empty.begin(), empty.end());

  struct Case {
    const char* name;
    std::vector<std::size_t> cuts;  // piece boundaries within `stream`
  };
  // Cut 4 falls inside the first body and cut 1 between its two length bytes. The last case goes
  // singly up to offset 8, so its final piece holds the end of the second frame and the whole
  // empty one.
  const std::vector<Case> cases = {
      {"one piece", {}},
      {"split in the body", {4}},
      {"split in the length", {1}},
      {"byte by byte", {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    Tarnwell::FrameReader reader;
    std::vector<Bytes> bodies;
    std::size_t from = 0;
    std::vector<std::size_t> cuts = c.cuts;
    // The end of the stream closes the last piece; with no cuts it makes the single piece.
    cuts.push_back(stream.size());
    for (std::size_t to : cuts) {
      for (auto& body : reader.Feed({stream.data() + from, to - from})) bodies.push_back(body);
      from = to;
    }
    ASSERT_EQ(bodies.size(), 3u) << c.name;
    EXPECT_EQ(bodies[0], (Bytes{1, 0, 'x'})) << c.name;
    EXPECT_EQ(bodies[1], (Bytes{2, 0})) << c.name;
    EXPECT_TRUE(bodies[2].empty()) << c.name;
    EXPECT_EQ(reader.PendingBytes(), 0u) << c.name;
  }
}

TEST(FrameReader, ALengthLargerThanWhatArrivedWaits) {
  Tarnwell::FrameReader reader;
  // The length announces 65535 body bytes and 3 have come, so no body is returned. The two length
  // bytes count as pending too, which gives 5.
  EXPECT_TRUE(reader.Feed(Bytes{0xFF, 0xFF, 1, 2, 3}).empty());
  EXPECT_EQ(reader.PendingBytes(), 5u);
  // 65535 - 3 = 65532 bytes complete the body exactly.
  Bytes rest(0xFFFF - 3, 7);
  const auto bodies = reader.Feed(rest);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0].size(), 0xFFFFu);
}

TEST(FrameReader, BodiesOverTheLengthFieldCannotBeFramed) {
  EXPECT_FALSE(Tarnwell::BuildFrame(Bytes(Tarnwell::MAX_FRAME_BODY + 1)).has_value());
  // The largest body is accepted, and the frame is longer than it by the two length bytes.
  EXPECT_EQ(Tarnwell::BuildFrame(Bytes(Tarnwell::MAX_FRAME_BODY))->size(), Tarnwell::MAX_FRAME_BODY + 2);
}

}  // namespace
