// The manifest text and the version file, as read from a downloaded file.

#include "assets/manifest.h"
#include "assets/manifest_version_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::Quiet();
  static const auto folder = fuzzsupport::FreshFolder("manifest");
  const auto file = folder / "qv";
  fuzzsupport::WriteFile(file, fuzzsupport::Text(data, size));
  Strata::Manifest manifest;
  (void)manifest.Load(file.string());
  (void)Strata::ManifestVersionFile::Load(file.string());
  return 0;
}
