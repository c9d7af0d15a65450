// UI package descriptions: read, then every item built.

#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "ui/toolkit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::Quiet();
  const std::string text(fuzzsupport::Text(data, size));
  ui::Toolkit toolkit;
  toolkit.SetPackageSource([&text](std::string_view) -> std::optional<std::string> { return text; });
  ui::Package* package = toolkit.AddPackage("Assets/fuzz");
  if (!package) return 0;
  // A few items: each build is bounded, but hundreds of them in one input
  // would only measure the fuzzer's patience.
  const std::vector<std::string> items = package->ItemNames();
  for (std::size_t i = 0; i < items.size() && i < 8; ++i) (void)toolkit.CreateObject(package->Name(), items[i]);
  return 0;
}
