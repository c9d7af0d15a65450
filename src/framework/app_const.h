#pragma once

// Compiled-in configuration of the application: its constants (`AppConst`),
// the path names offered to the scripts (`ResManager::PathConst`), the script
// host's folders (`LuaConst`), the manager registry names (`ManagerName`) and
// the framework's notification names (`NotiConst`).
//
// Values that depend on the device's folders are computed from the running
// engine when asked (empty base folder without one), since the folders are
// only known once the engine is up.

#include <string>
#include <string_view>

namespace Tarnwell {

// The application's values that change while it runs, as one value; the
// defaults are those a run starts from.
struct AppRuntimeValues {
  bool isMajia = false;
  std::string UserId{};
  int SocketPort = 0;
  std::string SocketAddress{};
  std::string ShowVersionInfo = "1.0.";

  bool operator==(const AppRuntimeValues&) const = default;
};

class AppConst {
 public:
  static constexpr bool DebugMode = false;
  static constexpr bool UpdateMode = true;  // hot update enabled
  static constexpr bool MajiaMode = false;
  static constexpr bool ExampleMode = false;
  static constexpr bool LuaByteMode = false;
  static constexpr bool LuaBundleMode = false;

  static constexpr int TimerInterval = 1;
  static constexpr int GameFrameRate = 60;

  static constexpr std::string_view StrataName = "QV";  // name of the resource manifest
  static constexpr std::string_view AppName = "Code/Tarnwell";
  static constexpr std::string_view AppPrefix = "Code/Tarnwell_";
  static constexpr std::string_view ResDir = "Assets/ResSource/";
  static constexpr std::string_view LuaTempDir = "Lua/";
  // The file extension of the content build's bundles.
  static constexpr std::string_view ExtName = ".bundle";
  // The package's streaming-assets folder below the installed root.
  static constexpr std::string_view AssetDir = "package";
  // A local development web server.
  static constexpr std::string_view WebUrl = "http://127.0.0.1:6688/";
  static constexpr std::string_view VellBundleStandardName = "res/vell_{0}.bundle";
  static constexpr std::string_view VELLDir = "VELL/";
  static constexpr std::string_view PicLoading = "LocalRes/bg_denglu_01.png";
  static constexpr std::string_view PicLogin = "LocalRes/bg_denglu_01.png";
  static constexpr std::string_view PicSplash = "LocalRes/Splash.png";
  static constexpr std::string_view DefineBundleNameConfig = "/Config/DefineBundleNameConfig.txt";
  static constexpr std::string_view ReplaceBundleNameConfig = "/Config/ReplaceBundleNameConfig.txt";
  static constexpr std::string_view CreateNameList = "/Config/CreateWordList.txt";
  static constexpr std::string_view RandomNameList = "/Config/RandomNameList.txt";

  // Process-wide values set at run time (main thread), starting from
  // AppRuntimeValues' defaults. `isMajia` is set by the tips catalogue while
  // its date lies in the future; `ShowVersionInfo` is replaced by the account
  // server's version text.
  static inline bool isMajia = AppRuntimeValues{}.isMajia;
  static inline std::string UserId = AppRuntimeValues{}.UserId;
  static inline int SocketPort = AppRuntimeValues{}.SocketPort;
  static inline std::string SocketAddress = AppRuntimeValues{}.SocketAddress;
  static inline std::string ShowVersionInfo = AppRuntimeValues{}.ShowVersionInfo;

  // The application data path + "/Code/Tarnwell".
  static std::string FrameworkRoot();

  static AppRuntimeValues RuntimeValues() { return {isMajia, UserId, SocketPort, SocketAddress, ShowVersionInfo}; }
  static void SetRuntimeValues(const AppRuntimeValues& values);
  // Puts the run-time values back to their initial state (a new run in the
  // same process: tests, `tarnwell demo` after `tarnwell run`).
  static void ResetRuntimeValues() { SetRuntimeValues({}); }
};

// The seconds since the application started, which every "cost time" line
// of the start-up reports (the reference time is never moved).
class TestFunc {
 public:
  static constexpr float time = 0;
  static float SecondsSinceStart();
};

// Script-host folders.
class LuaConst {
 public:
  static constexpr std::string_view osDir = "Android";
  static constexpr bool openLuaSocket = true;
  static constexpr bool openLuaDebugger = false;
  // The folder of the generated binding scripts (the script loader's too).
  static constexpr std::string_view bindingFolder = "LuaBinding";

  static std::string luaDir();     // data path + "/Code/Tarnwell/Lua"
  static std::string toluaDir();   // data path + "/Code/Tarnwell/" + binding folder + "/Lua"
  static std::string luaResDir();  // persistent data path + "/Android/Lua"
  static std::string zbsDir();     // luaResDir + "/mobdebug/"
};

// Registry names of the managers.
struct ManagerName {
  static constexpr std::string_view Level = "LevelManager";
  static constexpr std::string_view Lua = "LuaManager";
  static constexpr std::string_view Game = "GameManager";
  static constexpr std::string_view Timer = "TimeManager";
  static constexpr std::string_view Sound = "SoundManager";
  static constexpr std::string_view Panel = "PanelManager";
  static constexpr std::string_view Network = "NetworkManager";
  static constexpr std::string_view Resource = "ResourceManager";
  static constexpr std::string_view Thread = "ThreadManager";
  static constexpr std::string_view ObjectPool = "ObjectPoolManager";
  static constexpr std::string_view Video = "VideoManager";
  static constexpr std::string_view Loom = "Loom";
  static constexpr std::string_view Url = "Url";
  static constexpr std::string_view BattleObjectManager = "BattleObjectManager";
  static constexpr std::string_view AlarmClock = "AlarmClock";
  static constexpr std::string_view DelegateDispose = "DelegateDispose";
  // Not a constant of its own in the list above, but registered all the same.
  static constexpr std::string_view Debug = "DebugManager";
};

// Names of the framework's messages.
struct NotiConst {
  static constexpr std::string_view START_UP = "StartUp";
  static constexpr std::string_view DISPATCH_MESSAGE = "DispatchMessage";
  static constexpr std::string_view UPDATE_MESSAGE = "UpdateMessage";
  static constexpr std::string_view UPDATE_EXTRACT = "UpdateExtract";
  static constexpr std::string_view UPDATE_DOWNLOAD = "UpdateDownload";
  static constexpr std::string_view UPDATE_PROGRESS = "UpdateProgress";
};

static_assert(AppConst::VellBundleStandardName.ends_with(AppConst::ExtName));

}  // namespace Tarnwell

namespace ResManager {

// Path and file names offered to the scripts; the runtime itself reads none.
struct PathConst {
  static constexpr std::string_view AB_RESSOURCES_DIR_NAME = "ResSource";
  static constexpr std::string_view ATLASSPRITE_DIR_NAME = "ResSource";
  static constexpr std::string_view AB_DIR_WITH_ASSETS = "Assets/ResSource";
  static constexpr std::string_view AB_DIR_WITH_ATLAS = "Assets/ResSource";
  static constexpr std::string_view LUA_GAME_FOR_AB_DIR = "LuaAssetBundle/Game";
  static constexpr std::string_view LUA_CORE_FOR_AB_DIR = "LuaAssetBundle/Core";
  static constexpr std::string_view Asset_AB_NAME = "res";
  static constexpr std::string_view Asset_DB_NAME = "db";
  static constexpr std::string_view Asset_LUA_NAME = "lua";
  static constexpr std::string_view VERSION_UPDATEINFO = "versionUpdateInfo.json";
  static constexpr std::string_view APP_INFO_FILE_NAME = "appinfo.json";
  static constexpr std::string_view ASSET_INFO_FILE_NAME = "assetinfo.json";
  static constexpr std::string_view GAME_CONFIG_FILE_NAME = "gameconfig.json";
  static constexpr std::string_view GAME_CONFIG_FILE_NAME_EX = "gameconfigEx.json";
  static constexpr std::string_view DIFF_ASSET_INFO_FILE_NAME = "differenceAssetinfo.json";
  static constexpr std::string_view LANG_INFO_FILE_NAME = "langinfo.json";
  static constexpr std::string_view LANG_ASSET_INFO_FILE_NAME = "lang_assetinfo.json";
};

}  // namespace ResManager
