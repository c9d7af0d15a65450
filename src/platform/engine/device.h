#pragma once

// Facts about the device and the folders the application may use, plus the
// screen, frame and quality settings the runtime sets. Facts come from the
// device file "device.json" in the root folder when it is there, otherwise
// from the host. Example of the file (every member optional):
//   {"platform": "Android", "model": "Pixel 7", "id": "a1b2", "ramMb": 6144,
//    "os": "Android OS 13", "deviceType": "Handheld", "reachability": "LocalArea",
//    "language": "English", "screenWidth": 1080, "screenHeight": 1920, "dpi": 420,
//    "safeArea": [0, 0, 1080, 1840]}
// safeArea is [x, y, width, height] in pixels from the lower-left corner.
// reachability is "None", "Carrier" or "LocalArea"; deviceType is "Handheld",
// "Desktop", "Console" or "Unknown".

#include <filesystem>
#include <string>

namespace engine {

enum class Reachability { None, Carrier, LocalArea };
enum class DeviceType { Unknown, Handheld, Console, Desktop };

struct DeviceFacts {
  std::string platform = "Android";  // decides content folders and URLs
  std::string model;
  std::string id;
  int ramMb = 0;
  std::string os;
  DeviceType type = DeviceType::Handheld;
  Reachability reachability = Reachability::LocalArea;
  std::string language = "English";
};

struct ScreenState {
  int width = 1080;
  int height = 1920;
  float dpi = 0;
  bool fullScreen = true;
  int sleepTimeout = -2;  // seconds; -1 never dims, -2 the system setting
  // Pixels clear of notches and corners; empty means the whole screen.
  int safeX = 0, safeY = 0, safeWidth = 0, safeHeight = 0;
};

class Device {
 public:
  static constexpr int kSleepNever = -1;
  static constexpr int kSleepSystemSetting = -2;

  // Reads "device.json" from `root`; a damaged file is reported through
  // LoadProblem and host defaults are used.
  explicit Device(std::filesystem::path root);

  // Folders: the application folder (root), the package's streaming assets
  // (root/package), persistent data (root/data) and the temporary cache
  // (root/cache). Strings without a trailing slash.
  const std::string& DataPath() const { return dataPath_; }
  const std::string& StreamingAssetsPath() const { return streamingAssetsPath_; }
  const std::string& PersistentDataPath() const { return persistentDataPath_; }
  const std::string& TemporaryCachePath() const { return temporaryCachePath_; }

  const DeviceFacts& Facts() const { return facts_; }
  const std::string& Platform() const { return facts_.platform; }
  const std::string& Model() const { return facts_.model; }
  const std::string& Identifier() const { return facts_.id; }
  int RamMb() const { return facts_.ramMb; }
  const std::string& OperatingSystem() const { return facts_.os; }
  DeviceType Type() const { return facts_.type; }
  Reachability NetworkReachability() const { return facts_.reachability; }
  void SetNetworkReachability(Reachability r) { facts_.reachability = r; }  // tests, tools
  const std::string& Language() const { return facts_.language; }
  const std::string& LoadProblem() const { return loadProblem_; }

  // Settings the runtime makes; kept as state.
  int QualityLevel() const { return qualityLevel_; }
  void SetQualityLevel(int level) { qualityLevel_ = level < 0 ? 0 : level; }
  // Frames per second the real clock aims at; 0 or less runs unthrottled.
  int TargetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  bool MultiTouchEnabled() const { return multiTouch_; }
  void SetMultiTouchEnabled(bool on) { multiTouch_ = on; }
  ScreenState& Screen() { return screen_; }
  const ScreenState& Screen() const { return screen_; }
  int SleepTimeout() const { return screen_.sleepTimeout; }
  void SetSleepTimeout(int seconds) { screen_.sleepTimeout = seconds; }

 private:
  void ReadDeviceFile(const std::filesystem::path& file);

  std::string dataPath_, streamingAssetsPath_, persistentDataPath_, temporaryCachePath_;
  DeviceFacts facts_;
  ScreenState screen_;
  std::string loadProblem_;
  int qualityLevel_ = 2;
  int targetFrameRate_ = 30;
  bool multiTouch_ = true;
};

const char* ReachabilityName(Reachability r);
const char* DeviceTypeName(DeviceType t);

}  // namespace engine
