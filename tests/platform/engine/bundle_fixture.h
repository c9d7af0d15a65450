#pragma once

// Helpers for the bundle tests: bundles written with libzip, images with
// libpng, sounds with libsndfile, and a collector of error lines.

#include <png.h>
#include <sndfile.h>
#include <zip.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/bundle.h"
#include "engine_fixture.h"

namespace enginetest {

struct ZipEntry {
  std::string name;
  std::string bytes;
  bool stored = false;  // uncompressed instead of deflated
};

inline void WriteZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries) {
  std::filesystem::create_directories(file.parent_path());
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const ZipEntry& entry : entries) {
    zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << entry.name;
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                             0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// Rewrites the uncompressed size the first entry declares, in its local
// header and in the central directory alike.
inline void DeclareFirstEntrySize(const std::filesystem::path& file, std::uint32_t size) {
  std::string bytes = ReadFile(file);
  const std::size_t central = bytes.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(central, std::string::npos);
  std::memcpy(&bytes[22], &size, 4);  // little-endian, as zip is
  std::memcpy(&bytes[central + 24], &size, 4);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string PngBytes(int width, int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0x7f);
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string bytes(size, '\0');
  png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
  bytes.resize(size);
  return bytes;
}

// A sound of `frames` sample frames in `format` (SF_FORMAT_...), written to a
// scratch file and read back.
inline std::string SoundBytes(const std::filesystem::path& scratch, int format, int frames, int channels, int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* sound = sf_open(scratch.c_str(), SFM_WRITE, &info);
  if (!sound) return {};
  std::vector<short> samples(static_cast<std::size_t>(frames) * channels);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>((i * 37) % 2000);
  sf_writef_short(sound, samples.data(), frames);
  sf_close(sound);
  return ReadFile(scratch);
}

// Error and warning lines logged while it lives.
class LoggedProblems {
 public:
  LoggedProblems()
      : id_(engine::Log::AddMainThreadListener([this](const engine::LogLine& line) {
          if (line.type != engine::LogType::Log) lines_.push_back(line.message);
        })) {}
  ~LoggedProblems() { engine::Log::RemoveListener(id_); }
  const std::vector<std::string>& Lines() const { return lines_; }
  bool Mentions(const std::string& text) const {
    for (const std::string& line : lines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::vector<std::string> lines_;
  engine::LogListenerId id_;
};

class BundleTest : public EngineTest {
 protected:
  // Loads over frames belong to the running engine, so it runs from the start.
  BundleTest() { E(); }
  std::filesystem::path BundlePath(const std::string& name) const { return root_.Path() / "package" / name; }

  // Steps frames until the operation is done; a worker thread's part is
  // awaited with bounded polling.
  bool StepUntilDone(const engine::AsyncOperation& operation, int maxFrames = 1000) {
    for (int frame = 0; frame < maxFrames && !operation.IsDone(); ++frame) {
      E().Step();
      if (!operation.IsDone()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return operation.IsDone();
  }
};

}  // namespace enginetest
