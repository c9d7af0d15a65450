// Zip bundles: the directory, then every entry read whole and in slices.

#include "engine/zip_archive.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::Quiet();
  static const auto folder = fuzzsupport::FreshFolder("zip");
  const auto file = folder / "a.bundle";
  fuzzsupport::WriteFile(file, fuzzsupport::Text(data, size));
  std::string problem;
  auto archive = engine::ZipArchive::Open(file, &problem);
  if (!archive) return 0;
  for (const engine::ArchiveEntry& entry : archive->Entries()) {
    (void)archive->Find(entry.name);
    (void)archive->ReadEntry(entry, &problem);
    if (auto reader = archive->OpenEntry(entry, &problem)) {
      // Stops at the first ReadMore that returns false, and after 64 calls at the latest, so an
      // entry whose reader keeps reporting more cannot hold up the run. The bytes themselves are
      // not looked at.
      for (int i = 0; i < 64 && reader->ReadMore(4096); ++i) {
      }
    }
  }
  return 0;
}
