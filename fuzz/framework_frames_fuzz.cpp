// The framework socket's 2-byte frames, and every ByteBuffer read over the
// bodies they yield, in an order the input chooses.

#include "fuzz_support.h"
#include "net/byte_buffer.h"
#include "net/framework_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::Quiet();
  Tarnwell::FrameReader reader;
  const auto bytes = fuzzsupport::Bytes(data, size);
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  auto frames = reader.Feed(bytes.first(cut));
  for (auto& frame : reader.Feed(bytes.subspan(cut))) frames.push_back(std::move(frame));
  for (const auto& body : frames) {
    Tarnwell::ByteBuffer buffer{std::span<const std::uint8_t>(body)};
    // The first byte of the body picks the reads; the rest is what is read.
    const std::uint8_t plan = body.empty() ? 0 : body[0];
    for (int step = 0; step < 16; ++step) {
      switch ((plan + step) % 9) {
        case 0: (void)buffer.ReadByte(); break;
        case 1: (void)buffer.ReadShort(); break;
        case 2: (void)buffer.ReadInt(); break;
        case 3: (void)buffer.ReadLong(); break;
        case 4: (void)buffer.ReadFloat(); break;
        case 5: (void)buffer.ReadDouble(); break;
        case 6: (void)buffer.ReadString(); break;
        case 7: (void)buffer.ReadBytes(); break;
        case 8: (void)buffer.ReadBuffer(); break;
      }
    }
    Tarnwell::ByteBuffer writer;
    (void)writer.WriteBytes(body);
    (void)Tarnwell::BuildFrame(body);
  }
  return 0;
}
