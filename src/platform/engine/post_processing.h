#pragma once

// Post-processing of a camera's picture, as the phone's engine package for it
// models it: a profile (an asset) lists effects with their settings, a volume
// component carries a profile, and a layer component on the camera applies
// the volumes' effects while it is enabled. The stand-in keeps the state; its
// rasteriser draws no effects.
//
// Profile asset (JSON in a ".asset" file, AssetType::PostProcessProfile):
//   {"effects": [{"type": "bloom", "enabled": true, "settings": {"intensity": 2}}, ...]}

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/asset_types.h"
#include "engine/component.h"
#include "engine/tracked.h"

namespace engine {

struct PostProcessEffect {
  std::string type;
  bool enabled = true;
  nlohmann::json settings = nlohmann::json::object();
};

class PostProcessProfile final : public AssetObject {
 public:
  static constexpr AssetType kType = AssetType::PostProcessProfile;
  static constexpr std::size_t kMaxEffects = 64;
  PostProcessProfile(std::string name, std::vector<PostProcessEffect> effects)
      : AssetObject(std::move(name)), effects_(std::move(effects)) {}
  AssetType Type() const override { return kType; }
  const std::vector<PostProcessEffect>& Effects() const { return effects_; }

  // Nothing with `problem` set when the text is not a profile.
  static std::unique_ptr<PostProcessProfile> Parse(std::string name, std::string_view text, std::string* problem);

 private:
  std::vector<PostProcessEffect> effects_;
};

class PostProcessVolume final : public Component {
 public:
  PostProcessProfile* Profile() const { return profile_.Get(); }
  void SetProfile(PostProcessProfile* profile) { profile_ = profile; }
  bool isGlobal = true;

 private:
  Handle<PostProcessProfile> profile_;
};

// On the camera whose picture it processes.
class PostProcessLayer final : public Component {};

}  // namespace engine
