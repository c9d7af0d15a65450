// The binary pack of bundles, unpacked into a scratch folder.

#include <chrono>
#include <thread>

#include "assets/unpack_binary.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::Quiet();
  Strata::UnpackBinary::MaxBandwidth = std::int64_t{1} << 40;  // no throttle
  const auto folder = fuzzsupport::FreshFolder("pack");
  const auto pack = folder / "qv.pack";
  fuzzsupport::WriteFile(pack, fuzzsupport::Text(data, size));
  Strata::UnpackBinary unpack(pack.string());
  unpack.Start();
  while (!unpack.isDone()) {
    unpack.Update();
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  return 0;
}
