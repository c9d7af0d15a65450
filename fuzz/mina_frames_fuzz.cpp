// The game protocol's frame splitter and message parser, fed the received
// byte stream in two pieces so a frame also crosses a read boundary.

#include <exception>

#include "fuzz_support.h"
#include "net/mina_frame.h"
#include "net/mina_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::Quiet();
  constexpr std::size_t kMaxBody = 64 * 1024;  // small, so the fuzzer reaches the limit
  Mina::MinaFrameSplitter splitter(kMaxBody);
  const auto bytes = fuzzsupport::Bytes(data, size);
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  const auto onFrame = [](std::span<const std::uint8_t> body, bool compressed) {
    try {
      (void)Mina::ParseServerMessage(body, compressed, kMaxBody);
    } catch (const std::exception&) {
    }
  };
  try {
    splitter.Feed(bytes.first(cut), onFrame);
    splitter.Feed(bytes.subspan(cut), onFrame);
  } catch (const std::exception&) {
    splitter.Clear();
  }
  return 0;
}
