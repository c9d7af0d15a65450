/*
 * Turns the JSON text of a profile asset into a PostProcessProfile, or into a null pointer plus a
 * reason. The first failed check ends the parse, so no partly read profile reaches the caller.
 */
#include "engine/post_processing.h"

#include "engine/json_nesting.h"

namespace engine {

std::unique_ptr<PostProcessProfile> PostProcessProfile::Parse(std::string name, std::string_view text,
                                                              std::string* problem) {
  // The returned nullptr converts to the empty unique_ptr of Parse; a caller that wants no reason
  // passes a null `problem`.
  auto fail = [&](std::string why) {
    if (problem) *problem = "not a post-processing profile: " + std::move(why);
    return nullptr;
  };
  // Checked before parsing: a deep nest would exhaust the parser's stack.
  if (JsonNestsDeeperThan(text, 16)) return fail("nested too deeply");
  // With exceptions switched off, bad syntax yields a discarded value, which the next line tests.
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return fail("not a JSON object");
  const auto found = json.find("effects");
  if (found == json.end() || !found->is_array()) return fail("no \"effects\" list");
  // 64 effects pass, 65 fail; the message repeats kMaxEffects by hand.
  if (found->size() > kMaxEffects) return fail("more than 64 effects");
  std::vector<PostProcessEffect> effects;
  for (const nlohmann::json& entry : *found) {
    if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string()) {
      return fail("an effect without a \"type\"");
    }
    PostProcessEffect effect{.type = entry["type"].get<std::string>()};
    // A missing or mistyped "enabled" is no error: the effect stays on.
    if (auto enabled = entry.find("enabled"); enabled != entry.end() && enabled->is_boolean())
      effect.enabled = *enabled;
    if (auto settings = entry.find("settings"); settings != entry.end() && settings->is_object()) {
      effect.settings = *settings;
    }
    effects.push_back(std::move(effect));
  }
  return std::make_unique<PostProcessProfile>(std::move(name), std::move(effects));
}

}  // namespace engine
