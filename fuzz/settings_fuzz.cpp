// The settings texts: stored settings and the package's PlayerSettings.

#include "assets/player_settings.h"
#include "engine/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::Quiet();
  const auto text = fuzzsupport::Text(data, size);
  std::string problem;
  (void)Strata::PlayerSettings::Parse(text, &problem);
  // One folder serves the whole process, emptied only when this line first runs; WriteFile
  // truncates, so the text of an earlier input does not linger in settings.json.
  static const auto folder = fuzzsupport::FreshFolder("settings");
  const auto file = folder / "settings.json";
  fuzzsupport::WriteFile(file, text);
  engine::Settings settings(file);
  (void)settings.GetString("key");
  (void)settings.GetInt("key");
  return 0;
}
