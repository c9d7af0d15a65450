/*
 * Turns the bytes of an asset into an engine object, with the path's extension deciding the kind
 * when a caller asks for it. DecodeAsset is the way in and hands the bytes to one decoder per
 * kind; a decoder that fails returns null and explains itself through the optional problem text.
 * How much is decoded differs: sounds are unpacked to samples here, a PNG is opened just for its
 * size, and videos and texts keep their bytes as they came.
 */
#include "engine/asset_types.h"

#include <png.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/asset_decoding.h"
#include "engine/asset_paths.h"
#include "engine/post_processing.h"
#include "engine/video_clip.h"

namespace engine {
namespace {

// Gives the last extension in lower case with its dot, so "a/Main.lua.TXT" gives ".txt". A dot
// before the last slash belongs to a folder: "v1.2/readme" has no extension.
std::string ExtensionOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return AssetPathKey(path.substr(dot));
}

void SetProblem(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
}

// --- sounds: libsndfile reads the clip's facts from memory ---

struct MemoryFile {
  // Only a view, so the string given to DecodeSound has to outlive the open sound.
  std::string_view bytes;
  sf_count_t at = 0;
};

MemoryFile& FileOf(void* user) { return *static_cast<MemoryFile*>(user); }

sf_count_t MemoryLength(void* user) { return static_cast<sf_count_t>(FileOf(user).bytes.size()); }

// Follows fseek's three origins. In 100 bytes, -10 from the end lands on 90, while -5 from
// position 3 is refused and the position stays. Going past the end is allowed, and MemoryRead then
// finds nothing left.
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
  MemoryFile& file = FileOf(user);
  const sf_count_t base = whence == SEEK_CUR ? file.at : whence == SEEK_END ? MemoryLength(user) : 0;
  if (offset < -base) return -1;  // before the start
  file.at = base + offset;
  return file.at;
}

sf_count_t MemoryRead(void* destination, sf_count_t count, void* user) {
  MemoryFile& file = FileOf(user);
  const sf_count_t left = std::max<sf_count_t>(0, MemoryLength(user) - file.at);
  // Cuts the request to what is left, so the copy stays inside the bytes; a short count is how
  // libsndfile learns of the end.
  const sf_count_t n = std::clamp<sf_count_t>(count, 0, left);
  if (n > 0) std::memcpy(destination, file.bytes.data() + file.at, static_cast<std::size_t>(n));
  file.at += n;
  return n;
}

// Fills the write slot of SF_VIRTUAL_IO. The sound is opened for reading, so there is nothing to
// store.
sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t MemoryTell(void* user) { return FileOf(user).at; }

// The container format libsndfile uses for a sound extension.
int SoundFormatOf(const std::string& extension) {
  if (extension == ".wav") return SF_FORMAT_WAV;
  if (extension == ".ogg") return SF_FORMAT_OGG;
  if (extension == ".mp3") return SF_FORMAT_MPEG;
  // Zero means no sound extension. AssetTypeOfPath relies on this to recognise audio clips, and
  // DecodeSound to choose its message.
  return 0;
}

// Asks the library at run time, as its supported formats depend on how it was built. Each query
// takes an index in info.format and gets the format code back in the same field.
bool SoundLibraryReads(int format) {
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    info.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 && info.format == format) return true;
  }
  return false;
}

// Longest clip the engine decodes: ten minutes of stereo at 48 kHz. Checked
// before the samples are allocated, so a damaged header cannot ask for more.
constexpr std::int64_t kMaxSoundValues = std::int64_t{48000} * 60 * 10 * 2;

// Opens the bytes as a virtual file, checks the header, and only then allocates and reads. Each
// exit after a successful open has to close the sound first.
std::unique_ptr<AssetObject> DecodeSound(std::string path, const std::string& bytes, std::string* problem) {
  SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
  MemoryFile file{bytes};
  SF_INFO info{};
  SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sound) {
    const std::string extension = ExtensionOf(path);
    const int format = SoundFormatOf(extension);
    // Tells a format this build lacks from a damaged file, since both fail to open in the same
    // way.
    if (format != 0 && !SoundLibraryReads(format)) {
      SetProblem(problem, "the sound library of this build cannot read " + extension + " files");
    } else {
      SetProblem(problem, std::string("not a sound the engine reads (") + sf_strerror(nullptr) + ")");
    }
    return nullptr;
  }
  if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
    sf_close(sound);
    SetProblem(problem, "the sound has no channels, rate or length");
    return nullptr;
  }
  if (info.channels > 2) {
    sf_close(sound);
    SetProblem(problem,
               "the sound has " + std::to_string(info.channels) + " channels; the engine plays mono and stereo");
    return nullptr;
  }
  // Dividing the limit avoids overflow from multiplying a huge declared frame count. The limit is
  // 57,600,000 values, so stereo may have 28,800,000 frames, which is 600 seconds at 48 kHz. The
  // channel count was checked above and cannot be zero here.
  if (info.frames > kMaxSoundValues / info.channels) {
    sf_close(sound);
    SetProblem(problem, "the sound is longer than the engine plays (ten minutes)");
    return nullptr;
  }
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(info.frames * info.channels));
  const sf_count_t read = pcm.empty() ? 0 : sf_readf_short(sound, pcm.data(), info.frames);
  sf_close(sound);
  // A stream that ends early (some encoders declare a length they do not
  // hold) keeps what it had.
  pcm.resize(static_cast<std::size_t>(std::max<sf_count_t>(read, 0) * info.channels));
  // Counted from what was really read, not from the header: a stereo file that declares 1000
  // frames but holds 600 keeps 1200 values and reports 600 frames, so the clip's length matches
  // its samples.
  const std::int64_t frames = static_cast<std::int64_t>(pcm.size()) / info.channels;
  return std::make_unique<AudioClip>(std::move(path), frames, info.channels, info.samplerate, std::move(pcm));
}

// --- videos: read by FFmpeg (video_clip.h) ---

bool IsVideoExtension(const std::string& extension) {
  return extension == ".mp4" || extension == ".m4v" || extension == ".mov" || extension == ".webm" ||
         extension == ".mkv";
}

// --- JSON descriptions ---

template <class Kind, class Parsed>
std::unique_ptr<AssetObject> DecodeDescription(std::string path, const std::string& bytes, std::string* problem) {
  // Works for a Parsed type whose static Parse gives an optional and a reason, and a Kind built
  // from a path and that result.
  std::string why;
  std::optional<Parsed> parsed = Parsed::Parse(bytes, &why);
  if (!parsed) {
    SetProblem(problem, why);
    return nullptr;
  }
  return std::make_unique<Kind>(std::move(path), std::move(*parsed));
}

std::unique_ptr<AssetObject> DecodeScene(std::string path, const std::string& bytes, std::string* problem) {
  // The path is copied, not moved, because a scene without a name still needs it below.
  auto scene = DecodeDescription<SceneAsset, SceneDescription>(path, bytes, problem);
  if (!scene) return nullptr;
  const auto& description = static_cast<SceneAsset&>(*scene).Description();
  if (!description.name.empty()) return scene;
  // The asset gives out its description read-only, so the name is set on a copy and a new asset is
  // made from it.
  SceneDescription named = description;
  named.name = SceneNameOfPath(path);
  return std::make_unique<SceneAsset>(std::move(path), std::move(named));
}

}  // namespace

const char* AssetTypeName(AssetType type) {
  switch (type) {
    case AssetType::Any: return "any asset";
    case AssetType::Text: return "a text";
    case AssetType::Template: return "a template";
    case AssetType::Scene: return "a scene";
    case AssetType::Texture: return "a texture";
    case AssetType::AudioClip: return "an audio clip";
    case AssetType::VideoClip: return "a video clip";
    case AssetType::PostProcessProfile: return "a post-processing profile";
  }
  // Reached only by a value outside the enum. With no default label above, compilers can warn when
  // a new kind has no name.
  return "an asset";
}

std::unique_ptr<Texture> Texture::LoadImage(std::string name, std::string bytes, std::string* problem) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // Reads the header only. The pixels are not decoded here, so damage further on in the image does
  // not show at this point.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    SetProblem(problem, std::string("not a PNG image (") + image.message + ")");
    png_image_free(&image);
    return nullptr;
  }
  const auto width = image.width;
  const auto height = image.height;
  png_image_free(&image);
  // The upper bound is the largest 31-bit value, so both sizes fit the int casts below.
  if (width == 0 || height == 0 || width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX) {
    SetProblem(problem, "the image has no size");
    return nullptr;
  }
  // The constructor is private, which std::make_unique cannot reach.
  return std::unique_ptr<Texture>(
      new Texture(std::move(name), std::move(bytes), static_cast<int>(width), static_cast<int>(height)));
}

std::string AssetPathKey(std::string_view path) {
  std::string key(path);
  // Taking unsigned char matters: std::tolower is undefined for negative values, which bytes of
  // non-ASCII names can be where char is signed.
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  return key;
}

// Judges by the path alone. An ".mp3" is an audio clip even where the library cannot read it, and
// DecodeSound then says so.
AssetType AssetTypeOfPath(std::string_view path) {
  const std::string extension = ExtensionOf(path);
  if (extension == ".prefab") return AssetType::Template;
  if (extension == ".scene") return AssetType::Scene;
  if (extension == ".png") return AssetType::Texture;
  if (SoundFormatOf(extension) != 0) return AssetType::AudioClip;
  if (IsVideoExtension(extension)) return AssetType::VideoClip;
  if (extension == ".asset") return AssetType::PostProcessProfile;
  return AssetType::Text;
}

std::unique_ptr<AssetObject> DecodeAsset(std::string path, AssetType type, std::string bytes, std::string* problem) {
  switch (type) {
    case AssetType::Text: return std::make_unique<TextAsset>(std::move(path), std::move(bytes));
    case AssetType::Template: return DecodeDescription<TemplateAsset, Template>(std::move(path), bytes, problem);
    case AssetType::Scene: return DecodeScene(std::move(path), bytes, problem);
    case AssetType::Texture: return Texture::LoadImage(std::move(path), std::move(bytes), problem);
    case AssetType::AudioClip: return DecodeSound(std::move(path), bytes, problem);
    // Loads also when unreadable: the player reports why when it prepares it.
    case AssetType::VideoClip: return std::make_unique<VideoClip>(std::move(path), std::move(bytes));
    case AssetType::PostProcessProfile: return PostProcessProfile::Parse(std::move(path), bytes, problem);
    // Any names no decoder, so the caller has to settle on a kind first, for example with
    // AssetTypeOfPath; otherwise the load fails with the problem below.
    case AssetType::Any: break;
  }
  SetProblem(problem, "no kind to load it as");
  return nullptr;
}

}  // namespace engine
