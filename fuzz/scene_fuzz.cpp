// Scene and object template texts.

#include "engine/scene.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::Quiet();
  // The same text goes to both parsers and the results are dropped; only the parsing itself is
  // exercised.
  const auto text = fuzzsupport::Text(data, size);
  std::string problem;
  (void)engine::Template::Parse(text, &problem);
  (void)engine::SceneDescription::Parse(text, &problem);
  return 0;
}
