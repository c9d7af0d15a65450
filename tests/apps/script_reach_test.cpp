// Everything the landed subsystems promise the scripts, checked from Lua in
// the shipped runtime (`tarnwell run`'s start-up, scripts running): each row
// names a class, where a script gets an instance of it (for the members only
// an instance shows), and the members a script must reach. And everything
// `tarnwell api` lists is reachable too, so the reference never promises
// what the scripts cannot use.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_command.h"
#include "support/shipped_runtime.h"

namespace {

using testsupport::ShippedRuntime;

// Asks a running client, through generated Lua calls, which class members a script cannot reach,
// and expects the answer to be empty. The fixture writes the CheckReach helper into the main
// script and starts the client, which has to happen before the first question. From then on class
// checks go through Missing, which turns a class name, an optional instance expression and member
// names into one CheckReach call and hands back the names that failed. One test feeds it the rows
// of the table, the other the listing from ScriptApi, and both join the answers so that a first
// miss does not hide later ones.
struct Reach {
  // CheckReach looks this up as a single key in _G, so it has to be a global name; a dotted one
  // would not be resolved. A class may have more than one row, because a row is checked against
  // one target only: HttpData has a row with an instance for members such as timeout and one
  // without for New and UrlEncode.
  const char* cls;
  // Compiled as "return " followed by this text, so it has to be an expression, and it sees
  // globals only. It runs once per row, and what it creates can still be in the client when later
  // rows run, such as the pool named reach. An error or a nil result gives a single "no instance
  // from" line in place of the member names.
  const char* instance;  // Lua expression of an instance; null: the class table
  // The names go into the generated Lua between single quotes without escaping, so they must not
  // contain a quote or a backslash. An empty list, as in the StrataInfo row, still checks that the
  // class itself exists.
  std::vector<const char*> members;
};

// clang-format off
const std::vector<Reach> kReach = {
    // start-up and framework core
    {"AppConst", nullptr, {"DebugMode", "UpdateMode", "MajiaMode", "isMajia", "ExampleMode", "LuaByteMode",
        "LuaBundleMode", "TimerInterval", "GameFrameRate", "StrataName", "AppName", "AppPrefix", "ResDir",
        "LuaTempDir", "ExtName", "AssetDir", "WebUrl", "VellBundleStandardName", "VELLDir", "PicLoading",
        "PicLogin", "PicSplash", "DefineBundleNameConfig", "ReplaceBundleNameConfig", "CreateNameList",
        "RandomNameList", "UserId", "SocketPort", "SocketAddress", "ShowVersionInfo", "FrameworkRoot"}},
    {"PathConst", nullptr, {"AB_RESSOURCES_DIR_NAME", "ATLASSPRITE_DIR_NAME", "AB_DIR_WITH_ASSETS",
        "AB_DIR_WITH_ATLAS", "LUA_GAME_FOR_AB_DIR", "LUA_CORE_FOR_AB_DIR", "Asset_AB_NAME", "Asset_DB_NAME",
        "Asset_LUA_NAME", "VERSION_UPDATEINFO", "APP_INFO_FILE_NAME", "ASSET_INFO_FILE_NAME",
        "GAME_CONFIG_FILE_NAME", "GAME_CONFIG_FILE_NAME_EX", "DIFF_ASSET_INFO_FILE_NAME", "LANG_INFO_FILE_NAME",
        "LANG_ASSET_INFO_FILE_NAME"}},
    {"LuaConst", nullptr, {"luaDir", "osDir", "luaResDir", "zbsDir", "openLuaSocket", "openLuaDebugger"}},
    {"ManagerName", nullptr, {"Level", "Lua", "Game", "Timer", "Sound", "Panel", "Network", "Resource", "Thread",
        "ObjectPool", "Video", "Loom", "Url", "BattleObjectManager", "AlarmClock", "DelegateDispose"}},
    {"NotiConst", nullptr, {"START_UP", "DISPATCH_MESSAGE", "UPDATE_MESSAGE", "UPDATE_EXTRACT", "UPDATE_DOWNLOAD",
        "UPDATE_PROGRESS"}},
    {"Facade", nullptr, {"AppGameManager"}},
    {"Facade", "AppFacade.Instance", {"RegisterCommand", "RemoveCommand", "HasCommand", "RegisterMultiCommand",
        "RemoveMultiCommand", "SendMessageCommand", "AddManager", "GetManager", "ContainManager", "RemoveManager"}},
    {"AppFacade", nullptr, {"Instance", "StartUp"}},
    {"Controller", "Controller.Instance", {"ExecuteCommand", "RegisterCommand", "HasCommand", "RemoveCommand"}},
    {"Message", "Message('reach', 1, 'kind')", {"Name", "Body", "Type", "ToString"}},
    {"InstanceManager", nullptr, {"Loom", "Url", "Lua"}},
    {"GameManager", "LuaHelper.GetGameManager()", {"SetQualityLevel", "GCCollect", "TestAction", "GCCount",
        "TestLuaFunc", "FirstLoginInit", "onApplicationQuitCallback", "onApplicationPauseCallback"}},
    {"LevelManager", "LuaHelper.GetLevelManager()", {"currentMapID", "_switchCount", "toPercent", "m_tempo",
        "m_step", "m_eventStatus", "LoadLevel", "AddLevel", "GetSceneName", "SetToProgress", "GetLoadingProgress",
        "SceneLoadSuccessNotify", "DoLuaString", "UnDoLoading", "UnDoLoadingHandler", "RemoveLoadUi",
        "preLoadLoadingUiObj"}},
    // script host
    {"LuaManager", "InstanceManager.Lua()", {"InitStart", "ReStart", "UpdateAllToRestart", "OpenToolInLua",
        "DoFile", "DoString", "CallFunction", "GetLuaFunction", "LuaGC", "Close"}},
    {"Util", nullptr, {"CallMethod", "GetLuaMethod", "Int", "Long", "Float", "Random", "Uid", "GetTime", "Child",
        "Peer", "md5", "md5file", "ClearChild", "ClearMemory", "GetLuaObjectCount", "RemoveUnusedTexture",
        "GetFileText", "NetAvailable", "IsWifi", "DataPath", "Log", "LogWarning", "LogError", "CheckEnvironment",
        "DateDiff"}},
    {"LoomManager", "InstanceManager.Loom()", {"QueueOnMainThread", "RunAsync"}},
    {"Runloop", nullptr, {"Instance"}},
    {"DelegateDisposeManager", "LuaHelper.GetDelegateDisposeManager()", {"DelayDispose"}},
    {"TimerManager", "AppFacade.Instance:GetManager(ManagerName.Timer)", {"Interval", "StartTimer", "StopTimer",
        "AddTimerEvent", "RemoveTimerEvent", "StopTimerEvent", "ResumeTimerEvent"}},
    {"ThreadManager", "AppFacade.Instance:GetManager(ManagerName.Thread)", {"AddEvent"}},
    {"Yielders", nullptr, {"EndOfFrame", "FixedUpdate", "GetWaitForSeconds", "ClearWaitForSeconds",
        "GetFixedUpdateCount"}},
    {"LuaHelper", nullptr, {"GetType", "GetResManager", "GetNetManager", "GetSoundManager", "GetVideoManager",
        "GetLevelManager", "GetObjectPoolManager", "GetUrlManager", "GetAlarmClockManager",
        "GetDelegateDisposeManager", "GetGameManager", "OnCallLuaFunc", "OnJsonCallFunc"}},
    {"LuaBehaviour", nullptr, {"AddClick"}},
    // asset package
    {"Asset", nullptr, {"LoadAsync", "Load", "Get", "KeepAliveOnLoad"}},
    {"Loadable", "Asset.Load('Assets/ResSource/Effects/DemoHit.prefab', AssetType.Template)", {"Load",
        "Release", "Unload", "Finish", "LoadImmediate", "status", "progress", "error", "isDone"}},
    {"Operation", "InstantiateObject.InstantiateAsync('Assets/ResSource/Effects/DemoHit.prefab')", {"Start",
        "Finish", "Cancel", "Complete", "status", "progress", "error", "isDone", "isIgnoreBusy"}},
    {"InstantiateObject", nullptr, {"InstantiateAsync", "Destroy"}},
    {"StrataInfo", nullptr, {}},
    // server connection
    {"HttpData", "HttpData.New('http://127.0.0.1:9/')", {"timeout", "contentType", "retryCount", "method", "body",
        "IsPost", "AddPostData", "AddGetData", "AddCandidateUrl", "CheckRetryUrl", "GetCurUrl", "GetSB"}},
    {"HttpData", nullptr, {"New", "UrlEncode"}},
    {"HTTPRequest", "HTTPRequest.New(HttpData.New('http://127.0.0.1:9/'), function() end)", {"SetDownloadEvent",
        "Start", "Retry", "Clear", "isZip"}},
    {"HTTPResponse", nullptr, {}},
    {"UrlManager", "InstanceManager.Url()", {"OnInitUrl", "ParseServerJson", "GetServerData",
        "GetServerDataValue", "GetUpdateUrl", "GetForceUpdateUrl", "GetLangUpdateUrl", "GetGameUrl",
        "GetAccountUrl", "GetGameKey", "GetRightVersion", "GetSource", "IsOutPackage", "isReview",
        "GetIsShowUpdateView"}},
    {"PingMgr", nullptr, {"Instance", "SendGamePing"}},
    {"MinaClient", nullptr, {"app", "ConnectServer", "SendClientCall", "IsConnecting", "Close", "OnDisconnected",
        "reset", "destroy", "AnalyzeTableToJson", "OnEnterGameStatus", "onApplicationPauseEvent",
        "CreateHTTPRequest", "SaveRequestToCache", "SendRequestToCache", "ClearRequestCache",
        "ClearMinaClientCache", "SendClientCallLose", "SendClientCallReConnect", "RemoveLoadingIndex",
        "CheckCIsBack", "SetSetLoadingNetEventMap", "RemoveLoadingAll"}},
    {"MinaMain", nullptr, {"initMinaClient"}},
    {"clientMinaApp", "Object.Find('MinaMain'):GetComponent('clientMinaApp')", {"onResourceInitFinish",
        "onConnectStatus", "onEventBackFromServer", "fireServerEvent", "onWindEventToLua", "SetNetPacketCall",
        "SetWindEventCall", "SetConnectStateCall", "RemoveNetPacketCall", "RemoveWindEventCall",
        "RemoveConnectStateCall"}},
    {"NetworkManager", "LuaHelper.GetNetManager()", {"OnInit", "Unload", "CallMethod", "SendConnect",
        "SendMessage"}},
    {"NetworkManager", nullptr, {"AddEvent"}},
    {"ByteBuffer", nullptr, {}},
    // pools and resources
    {"ObjectPoolManager", "LuaHelper.GetObjectPoolManager()", {"CreatePool", "GetPool", "GetObject",
        "GetObjectAsync", "CreatePoolAsync", "Release", "ReturnAllActiveGO", "DestroyObject", "DestroyAllObject",
        "FuzzyDestroyPools", "UpdateObjectPoolSize", "SetPoolLimit", "GetPoolSize", "GetPoolCurSize",
        "GetPoolMaxSize", "PreloadPool", "OnInactiveEvent", "OnActiveEvent", "OnDestroyPoolEvent"}},
    {"GameObjectPool",
        "LuaHelper.GetObjectPoolManager():CreatePool('reach', 'Assets/ResSource/Effects/DemoHit.prefab')",
        {"PoolObjectPrefab"}},
    {"ResourceMgrEx", "ResourceMgrEx.Instance", {"LoadAsset", "LoadAssetEx", "LoadAssetAsync", "UnLoadResource",
        "LoadPrefab", "LoadTexture", "LoadSprite", "LoadMaterial", "LoadVideoClip", "LoadAudio", "LoadTextAsset",
        "Instantiate", "Destroy", "InstantiateAsync", "SaveFile"}},
    {"UIPanel", "Object.Create('reach panel'):AddComponent('UIPanel')", {"PackageName", "ComponentName", "X", "Y",
        "SortingOrder", "PackageLoaded", "SetSource", "SetPosition", "GetContent"}},
    // video
    {"VideoManager", "LuaHelper.GetVideoManager()", {"LoadVideoClip", "UnLoadVideoClip", "UnLoadAllVideoClip",
        "PlayVideo", "PrepareVideo", "PlayVideoMaterialOverride", "PrepareVideoMaterialOverride", "Play", "Stop",
        "Pause"}},
    {"RenderImage", nullptr, {"New", "RENDER_LAYER", "HIDDEN_LAYER"}},
    {"PrefabLoader", nullptr, {"GetGameObject", "AddGameObject", "AddShaderObject", "AddPrefabOnPool",
        "BindGoWrapper", "ReturnGoWrapperPrefab", "GetWrapper", "GetMillisecond", "SetPoolLimit"}},
    {"ExUIPackage", nullptr, {"LoadPackage", "UnloadPackage", "ClearVellResNow", "ClearAllData", "InitVellKit",
        "ReloadVellFont", "LazyInitData", "LogErrorRef", "LogLoadedPackage", "CreateExtensionUrl"}},
    {"EmojiParser", "EmojiParser.New({smile = 'ui://Emoji/smile'})", {"ParseEmoji"}},
    {"ExLoader", "ExLoader.New()", {"Url", "URL_PREFIX", "I18N_PREFIX", "URL_HTTPS", "URL_HTTP", "File_PREFIX",
        "URL_ROOT", "isAsyn", "mLastPath", "downPath", "_Texture", "StarDownFunc", "DownFunc", "EndDownFunc",
        "ErrorDownFunc", "isMustDownLoad", "nMaxDownCount", "StopDownImage", "Dispose", "GetFullPath",
        "GetNetToLocal", "GetNativeFile"}},
    {"UiTextureManager", nullptr, {"RemoveUnusedTexture", "RealeaseTextureRef", "GetNativeFile", "GetLocalRes"}},
    // SDK bridge
    {"SDKCenter", nullptr, {"GetInstance", "GetAccount", "GetGameAnalysis", "SetGameAnalysis", "GetDevice"}},
    {"Account", "SDKCenter.GetAccount()", {"Prepare", "Clean", "IsDefault", "HasUserCenter", "HasServiceCenter",
        "HasExitWindow", "GotoUserCenter", "GotoServiceCenter", "Name", "Id", "SessionId", "Gender", "Locale",
        "Email", "ProfileImage", "ChannelId", "ChannelName", "AppId", "AppKey", "Login", "Logout",
        "SwtichAccount", "GotoBBS", "GotoComment", "GotoEnterAPPCetner", "ShowDealView", "BindingAccount",
        "UseSDKExitWindow", "ShowToolbar", "GetOtherInfo", "SetOtherInfo", "CallFuntionBegin",
        "AddFunctionParam", "CallFunction", "CallFunctionEnd", "SetSyncParam", "GetSyncParam", "GetAllSyncParam",
        "CleanSyncParam", "Operate", "DidLoginFinishedCallback", "DidLoginCancelCallback",
        "DidLogoutFinishedCallback", "DidBindingFinishedCallback", "DidInitFinishedCallback",
        "DidCommentFinishedCallback", "DidShareFinishedCallback"}},
    {"Error", nullptr, {}},
    {"SDKHelper", nullptr, {"ExitGame"}},
    {"Device", "SDKCenter.GetDevice()", {"GetDeviceType", "GetDeviceModel", "GetIP", "HasNotchInScreen",
        "GetNotchWidth", "GetNotchHeight", "GetUdid", "GetDeviceRam", "GetDeviceSystem", "GetAppVersion",
        "GetAppBuild", "GetObbPath", "GetAndroidId"}},
    {"Device", nullptr, {"IsAndroid64bit"}},
    {"DeviceType", nullptr, {}},
    {"GameAnalysis", "SDKCenter.GetGameAnalysis()", {"Prepare", "GetOtherInfo", "SetOtherInfo", "Commit"}},
    {"DeviceUtil", nullptr, {"NetAvailable", "GetSystemLanguage", "UUID", "DeviceModel", "SystemVersion",
        "IsWifi", "DeviceType", "IpAddress", "MacAddress"}},
    {"FileUtils", "FileUtils.Instance", {"AddSearchPath", "FullPathForFilename", "IsFileExists",
        "GetDataFromFile", "IsDirectoryExists", "CreateDirectory", "CleanDirectory", "DeleteDirectory", "Rename",
        "Copy", "PurgeCachedEntries", "GetWritablePath", "SubAndroidAssetsPath"}},
    {"FileUtils", nullptr, {"IsFileInSearchPath"}},
    // client utilities
    {"TweenUtils", nullptr, {"TweenFloat", "TweenVector2", "TweenVector3", "StopTween", "KillTween", "TurnCard",
        "SetEase", "OnComplete", "SetDelay", "SetLoops", "SetTarget", "SetKilledIsComplate"}},
    {"AlarmClockManager", "LuaHelper.GetAlarmClockManager()", {"SetStartTime", "GetTime", "GetAccurateTime",
        "AddACTime", "RemoveACItem", "UpdateByElapse"}},
    {"AlarmClockItem", "AlarmClockItem.New(1)", {"CheckIsDone", "DoRinging", "Dispose"}},
};
// clang-format on

// Answers the missing "Class.member" names, one per line. A member whose
// value is nil is told apart from a missing one by how an assignment fails.
constexpr const char* kReachCheck = R"lua(
local function Has(target, member)
  local ok, value = pcall(function() return target[member] end)
  if ok and value ~= nil then return true end
  local assigned, problem = pcall(function() target[member] = nil end)
  if assigned then return type(target) == "userdata" end
  return not tostring(problem):find("has no property", 1, true)
end
function CheckReach(cls, instance, members)
  if _G[cls] == nil then return cls .. " (no such class)\n" end
  local target = _G[cls]
  if instance ~= nil then
    local made, value = pcall(loadstring("return " .. instance))
    if not made or value == nil then return cls .. " (no instance from " .. instance .. ")\n" end
    target = value
  end
  local missing = ""
  for _, member in ipairs(members) do
    if not Has(target, member) then missing = missing .. cls .. "." .. member .. "\n" end
  end
  return missing
end
)lua";

// gtest builds a new fixture object for each TEST_F, so each test starts a client of its own and
// does not depend on the instances the other test's client created.
class ScriptReach : public ::testing::Test {
 protected:
  // A failed ASSERT in here makes gtest skip the test body, so no question is put to a client that
  // did not start. The bundles and the main script are in place before Start and StartScripts run.
  void SetUp() override {
    // Installed as the demo ships: its content in built-in bundles.
    ASSERT_EQ(client_.InstallBuiltInBundles(ShippedRuntime::DemoContent()), "");
    // Only top-level code is written, with no Main function: running the file creates the
    // GlobalFunc table and defines CheckReach as a global, so the chunks that Missing runs later
    // can call it. Has is local to the file and stays alive as an upvalue of CheckReach.
    client_.WriteScript("Main.lua.txt", std::string("GlobalFunc = {}\n") + kReachCheck);
    ASSERT_TRUE(client_.Start());
    ASSERT_TRUE(client_.StartScripts());
    // The questions then meet a client that has already been through its frame loop, not one whose
    // scripts have only just been started.
    client_.Frames(2);
  }
  // The members of `reach` a script cannot reach, one per line.
  std::string Missing(const std::string& cls, const char* instance, const std::vector<std::string>& members) {
    // Builds one Lua chunk as text. The Message row, cut to two members, becomes: return
    // CheckReach('Message', [==[Message('reach', 1, 'kind')]==], {'Name', 'Body', }). The class
    // name is quoted plainly, which holds as long as it is a simple identifier.
    std::string call = "return CheckReach('" + cls + "', ";
    // Instance expressions contain single quotes themselves, so they travel in a Lua long bracket,
    // where nothing needs escaping; the text must not contain the closing ]==] sequence. A null
    // pointer becomes the literal nil, which makes CheckReach keep the class table as its target.
    call += instance != nullptr ? "[==[" + std::string(instance) + "]==]" : std::string("nil");
    call += ", {";
    // The comma after the last name stays, since Lua allows a trailing separator in a table
    // constructor. With no members the result is an empty table, and the loop in CheckReach has
    // nothing to visit.
    for (const std::string& member : members) call += "'" + member + "', ";
    call += "})";
    // An empty string is the passing answer, so a chunk that fails to run must not look like one:
    // value_or replaces the absent result with a line naming the class. The check can also write
    // to the client, because Has assigns nil to a member that reads as nil or fails to read. For a
    // userdata target a successful assignment counts as reachable; for a plain Lua table it proves
    // nothing and the member counts as missing.
    return client_.Scripts()->DoString<std::string>(call).value_or(cls + " (the check failed)\n");
  }

  ShippedRuntime client_;
};

// Covers what only an instance shows, which the test of the reference leaves out. The rows run in
// table order inside one client, so a new row's instance expression has to work after the effects
// of those above it.
TEST_F(ScriptReach, EveryPromisedClassAndMemberIsReachable) {
  std::string missing;
  // The inner braces select the range constructor of the string vector, which converts each const
  // char* of the row into the std::string that Missing expects.
  for (const Reach& row : kReach) missing += Missing(row.cls, row.instance, {row.members.begin(), row.members.end()});
  // Comparing the whole text with an empty string, and not each row on its own, makes gtest print
  // the full list of missing names in one failure.
  EXPECT_EQ(missing, "");
}

// Works in the opposite direction from the table: the names come from the listing, so a class
// added there is checked without a new row here. Members are asked of the class table, never of an
// instance, so a listed method has to be visible on the class itself.
TEST_F(ScriptReach, EverythingTheReferenceListsIsReachable) {
  const lua::Api api = Tarnwell::app::ScriptApi();
  // With an empty listing the loop below would check no class and leave nothing to report, so the
  // test stops here instead of passing without having asked anything.
  ASSERT_FALSE(api.classes.empty());
  std::string missing;
  // The flat _G lookup in CheckReach would treat a name such as "A.B" as one key and report it as
  // no such class, which is why dotted names are not passed to Missing.
  for (const lua::ApiClass& cls : api.classes) {
    // Filled afresh for each class. A class that lists nothing but properties ends up with an
    // empty vector and is still checked for existence.
    std::vector<std::string> members;
    for (const lua::ApiMember& member : cls.members) {
      // Instance properties need an instance, which the table above supplies.
      if (member.kind != lua::ApiMember::Kind::Property) members.push_back(member.name);
    }
    // Nested names ("A.B") are reached through their outer table.
    if (cls.name.find('.') == std::string::npos) missing += Missing(cls.name, nullptr, members);
  }
  for (const lua::ApiEnum& e : api.enums) {
    // The name is evaluated as an expression, unlike a class name, so a dotted enum is followed
    // through its outer table. If that outer table is nil the chunk fails, and value_or(false)
    // counts the enum as missing. Its individual values are not checked.
    if (!client_.Scripts()->DoString<bool>("return " + e.name + " ~= nil").value_or(false)) missing += e.name + "\n";
  }
  // Missing classes and members come first in this text and enums after them, one per line, in the
  // order of the listing.
  EXPECT_EQ(missing, "");
}

}  // namespace
