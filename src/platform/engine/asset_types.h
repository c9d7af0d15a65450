#pragma once

// What an asset bundle gives: engine objects loaded from its assets. Each is
// Tracked, so code and scripts keep them through handles, which test false
// once the bundle is unloaded together with its objects.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene.h"
#include "engine/tracked.h"

namespace engine {

// What to load an asset as. `Any` takes the kind the asset's path implies.
enum class AssetType { Any, Text, Template, Scene, Texture, AudioClip, VideoClip, PostProcessProfile };

// "a text", "a template", "an audio clip", ... for messages.
const char* AssetTypeName(AssetType type);

class AssetObject : public Tracked {
 public:
  // The asset path it was loaded from.
  const std::string& Name() const { return name_; }
  virtual AssetType Type() const = 0;
  // Whether a request for `type` may take this object.
  bool Is(AssetType type) const { return type == AssetType::Any || type == Type(); }

 protected:
  explicit AssetObject(std::string name) : name_(std::move(name)) {}

 private:
  std::string name_;
};

// Text and raw bytes: script files, configuration, anything without a kind
// of its own.
class TextAsset final : public AssetObject {
 public:
  static constexpr AssetType kType = AssetType::Text;
  TextAsset(std::string name, std::string bytes) : AssetObject(std::move(name)), bytes_(std::move(bytes)) {}
  AssetType Type() const override { return kType; }
  std::string_view Text() const { return bytes_; }
  std::string_view Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// An object template, ready to instantiate (Engine::Instantiate).
class TemplateAsset final : public AssetObject {
 public:
  static constexpr AssetType kType = AssetType::Template;
  TemplateAsset(std::string name, Template original) : AssetObject(std::move(name)), template_(std::move(original)) {}
  AssetType Type() const override { return kType; }
  const Template& GetTemplate() const { return template_; }

 private:
  Template template_;
};

// A scene's description (Engine::LoadScene builds it).
class SceneAsset final : public AssetObject {
 public:
  static constexpr AssetType kType = AssetType::Scene;
  SceneAsset(std::string name, SceneDescription scene) : AssetObject(std::move(name)), scene_(std::move(scene)) {}
  AssetType Type() const override { return kType; }
  const SceneDescription& Description() const { return scene_; }

 private:
  SceneDescription scene_;
};

// A texture: its size in pixels and its encoded image.
class Texture final : public AssetObject {
 public:
  static constexpr AssetType kType = AssetType::Texture;
  // A texture from an encoded image (as downloaded pictures are made); null
  // with `problem` set when the bytes are not an image the engine reads.
  static std::unique_ptr<Texture> LoadImage(std::string name, std::string bytes, std::string* problem = nullptr);
  AssetType Type() const override { return kType; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::string_view Bytes() const { return bytes_; }

 private:
  Texture(std::string name, std::string bytes, int width, int height)
      : AssetObject(std::move(name)), bytes_(std::move(bytes)), width_(width), height_(height) {}
  std::string bytes_;
  int width_;
  int height_;
};

// A sound clip: its facts and its decoded samples (16-bit, interleaved by
// channel), which the mixer plays.
class AudioClip final : public AssetObject {
 public:
  static constexpr AssetType kType = AssetType::AudioClip;
  AudioClip(std::string name, std::int64_t samples, int channels, int frequency, std::vector<std::int16_t> pcm = {})
      : AssetObject(std::move(name)),
        samples_(samples),
        channels_(channels),
        frequency_(frequency),
        pcm_(std::move(pcm)) {}
  AssetType Type() const override { return kType; }
  // Seconds.
  double Length() const { return frequency_ > 0 ? static_cast<double>(samples_) / frequency_ : 0.0; }
  // Sample frames per channel.
  std::int64_t Samples() const { return samples_; }
  int Channels() const { return channels_; }
  int Frequency() const { return frequency_; }
  // Samples() x Channels() values; empty for a clip made without them.
  const std::vector<std::int16_t>& Pcm() const { return pcm_; }

 private:
  std::int64_t samples_;
  int channels_;
  int frequency_;
  std::vector<std::int16_t> pcm_;
};

}  // namespace engine
