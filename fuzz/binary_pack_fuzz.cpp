// The binary pack of bundles, unpacked into a scratch folder.

#include <chrono>
#include <memory>
#include <thread>

#include "assets/unpack_binary.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::Quiet();
  Strata::UnpackBinary::MaxBandwidth = std::int64_t{1} << 40;  // no throttle
  const auto folder = fuzzsupport::FreshFolder("pack");
  const auto pack = folder / "qv.pack";
  fuzzsupport::WriteFile(pack, fuzzsupport::Text(data, size));
  const auto unpack = std::make_shared<Strata::UnpackBinary>(pack.string());  // operations live in shared_ptrs
  unpack->Start();
  while (!unpack->isDone()) {
    unpack->Update();
    std::this_thread::yield();
  }
  return 0;
}
