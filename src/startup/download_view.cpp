/*
 * Takes the application from its start to the login scripts and updates its content on the way.
 * OnStart either hands over at once or asks the account server for the update address; then follow
 * the manifest check, the sizing, a question to the player if needed, the download and the
 * completion. Each stage starts the next, phase_ records the current one, and _updateVersions,
 * sizing_ and download_ carry the results along. A failure shows a window whose retry goes back to
 * the account request or to StartUpdate.
 */
#include "startup/download_view.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "assets/download.h"
#include "assets/download_versions.h"
#include "assets/manifest.h"
#include "assets/manifest_file.h"
#include "assets/updater.h"
#include "assets/utility.h"
#include "assets/version_operations.h"
#include "assets/versions.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "framework/app_const.h"
#include "net/http_data.h"
#include "net/http_request.h"
#include "net/update_url.h"
#include "net/url_manager.h"
#include "scripthost/lua_manager.h"
#include "scripthost/util.h"
#include "sdk/game_analysis.h"
#include "sdk/sdk_center.h"
#include "sdk/sdk_helper.h"
#include "startup/app_facade.h"
#include "startup/level_manager.h"
#include "startup/start_up_wnd_manager.h"
#include "ui/toolkit.h"
#include "util/tip_center.h"

namespace Tarnwell {

namespace {

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// A tip with its "{0}".. filled in; a tip whose placeholders do not match is
// shown with the arguments after it rather than not at all.
template <class... A>
std::string FormatTip(const std::string& tip, const A&... args) {
  try {
    return fmt::format(fmt::runtime(tip), args...);
  } catch (const fmt::format_error&) {
    // Appends each argument after a space: the tip "Size {1}" with the single argument 5 becomes
    // "Size {1} 5".
    std::string shown = tip;
    ((shown += " " + fmt::format("{}", args)), ...);
    return shown;
  }
}

// Adds the level manager when none is registered yet, unlike Urls, which only looks its manager
// up.
LevelManager* Levels() {
  AppFacade& facade = AppFacade::Instance();
  auto* levels = facade.GetManager<LevelManager>(ManagerName::Level);
  return levels != nullptr ? levels : facade.AddManager<LevelManager>(ManagerName::Level);
}

// May return null, so callers check the result and fall back to the built-in server defaults where
// they need a value.
UrlManager* Urls() { return AppFacade::Instance().GetManager<UrlManager>(ManagerName::Url); }

}  // namespace

DownloadView::DownloadView() : _versionManifests(LowerCase(AppConst::StrataName)) {}

DownloadView::~DownloadView() { *alive_ = false; }

std::string DownloadView::Tip(const std::string& key) { return TipCenter::Instance().GetTipStr(key); }

std::string DownloadView::SecondsSince(Clock::time_point start) {
  // A start time that was never set gives "0" instead of the time since the clock's epoch.
  if (start == Clock::time_point{}) return "0";
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
}

// Sets a value without committing it, so it waits for a later commit. Does nothing while GA is
// null.
void DownloadView::SetAnalyticsValue(const char* key, const std::string& value) {
  if (GA) GA->SetOtherInfo(key, value);
}

// Sets all the values and then commits them together. Callers use a separate call for each event,
// since one call makes one commit.
void DownloadView::Analytics(std::initializer_list<std::pair<const char*, std::string>> values) {
  if (!GA) return;
  for (const auto& [key, value] : values) GA->SetOtherInfo(key, value);
  GA->Commit();
}

int DownloadView::DownloadPercent(std::uint64_t downloaded, std::uint64_t total) {
  // An empty download counts as finished, which also avoids dividing by zero.
  if (total == 0) return 100;
  const float fraction = static_cast<float>(downloaded) / static_cast<float>(total);
  // The fraction is cut, not rounded: 2 of 3 bytes gives 66. The clamp holds the result at 100
  // when more bytes arrive than were announced.
  return std::clamp(static_cast<int>(fraction * 100), 0, 100);
}

// Returns the thresholds reached for the first time, highest first, and marks them so that they
// are not reported again while the flags stay set. A jump from 10 to 65 percent returns 60, 40 and
// 20; a following call with 70 returns nothing.
std::vector<int> DownloadView::ReachedMilestones(int percent) {
  const std::array<std::pair<int, bool*>, 5> milestones = {
      {{100, &is100}, {80, &is80}, {60, &is60}, {40, &is40}, {20, &is20}}};
  std::vector<int> reached;
  for (const auto& [threshold, reported] : milestones) {
    if (percent >= threshold && !*reported) {
      *reported = true;
      reached.push_back(threshold);
    }
  }
  return reached;
}

void DownloadView::ApplyFields(const nlohmann::json& fields) {
  engine::Component::ApplyFields(fields);
  const auto size = fields.find("showTipsSize");
  if (size == fields.end()) return;
  // A negative, fractional or non-numeric value in the parsed JSON is not unsigned, so the current
  // limit stays and a warning is logged. A missing field keeps the limit silently.
  if (size->is_number_unsigned()) {
    _ShowTipsSize = size->get<std::uint64_t>();
  } else {
    engine::Log::Warning("DownloadView: the field \"showTipsSize\" is not a byte count");
  }
}

// ---- start ----

void DownloadView::OnStart() {
  engine::Log::Warning("===--DownloadView Start");
  GA = Vrox::SDKCenter::GetGameAnalysis();
  Analytics({{"AnalysisParamHotUpdate", "CheckUpdate"}, {"AnalysisParamCommitType", "AnalysisTypeHotUpdate"}});
  Analytics({{"AnalysisParamCommitType", "OPEN_APP"}});
  SetAnalyticsValue("AnalysisParamGameS", "0");
  const UrlManager* urls = Urls();
  // The update is skipped when the mode is off or the version is the no-update marker. No window
  // manager is created on that path, so LoadMainUI has to check for one.
  const bool skip = !AppConst::UpdateMode || (urls != nullptr && urls->GetRightVersion() == NO_UPDATE_VERSION);
  if (skip) {
    LoadMainUI();
  } else {
    InitStartUpMgr();
    updateLoadingManager->StartUpdateLoading();
    AskAccountServer();
  }
  if (LevelManager* levels = Levels()) levels->RemoveLoadUi();
}

// Must run before AskAccountServer, which uses the window manager without checking it. The window
// manager is created only once, while the completion callback is set again on each call.
void DownloadView::InitStartUpMgr() {
  engine::Log::Warning("===--DownloadView InitStartUpMgr");
  if (!updateLoadingManager) {
    updateLoadingManager = std::make_unique<StartUpWndManager>(ui::Toolkit::Default(), &DownloadView::Tip);
    updateLoadingManager->OnInit();
  }
  // The callback holds a handle and tests it, because the component may be gone by the time it
  // runs.
  const engine::Handle<DownloadView> self(this);
  _updateCompleteAc = [self] {
    if (self) self->LoadMainUI();
  };
}

// ---- the account server ----

void DownloadView::AskAccountServer() {
  phase_ = Phase::AskingAccount;
  const UrlManager* urls = Urls();
  // Without a URL manager the default address and key are used, so the request can be made all the
  // same.
  const std::string url = (urls ? urls->GetGameUrl() : std::string(ServerConfig::DEFAULT_GAME_URL)) + ACCOUNT_PATH;
  engine::Log::Info("===--DownloadView postUrl " + url);
  auto data = std::make_shared<HttpData>(url);
  data->set_method("POST");
  data->set_timeout(ACCOUNT_TIMEOUT_MS);
  data->AddFormData("action", "9");
  data->AddFormData("game_key", urls ? urls->GetGameKey() : std::string(ServerConfig::DEFAULT_GAME_KEY));
  const std::weak_ptr<bool> alive = alive_;
  auto request = HTTPRequest::Create(data, [this, alive](const HTTPResponse& reply) {
    if (alive.lock()) OnAccountReply(reply);
  });
  request->Start();
  updateLoadingManager->UpdateLoadingProgress(0, Tip("request_account_server"));
}

// Returns an empty string on success and otherwise the message to show. The checks run from the
// transport error through the body, the JSON and the code to the update address. Nothing is stored
// before all of them pass, so a refused reply leaves the server settings and the DownloadURL as
// they were.
std::string DownloadView::TakeAccountReply(const HTTPResponse& reply) {
  if (reply.error) return Tip("connect_update_server_fail") + *reply.error;
  const std::string& body = reply.GetResponseText();
  if (body.empty()) return "null";
  // The reply carries server switches and addresses: its size is logged, not its text.
  engine::Log::Warning(fmt::format("===--DownloadView GetResponseText = {0} bytes", body.size()));
  // With exceptions off, malformed text yields a discarded value, which is not an object and so
  // fails the next check.
  const nlohmann::json object = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) return FormatTip(Tip("server_error"), "not a JSON object");
  const auto code = object.find("code");
  // The code has to be a JSON integer: a reply with "0" as text is refused just like one without a
  // code.
  if (code == object.end() || !code->is_number_integer()) return FormatTip(Tip("server_error"), "no code");
  if (code->get<std::int64_t>() != 0) return FormatTip(Tip("server_error"), code->get<std::int64_t>());
  const auto updateUrl = object.find("updateUrl");
  const CheckedUpdateUrl checked =
      CheckUpdateUrl(updateUrl != object.end() && updateUrl->is_string() ? updateUrl->get<std::string>() : "");
  if (!checked.ok()) return Tip("connect_update_server_fail") + " (" + checked.problem + ")";
  if (UrlManager* urls = Urls()) urls->ParseServerJson(object);
  Strata::Versions::DownloadURL = checked.url;
  const auto info = object.find("version_info");
  if (info != object.end() && info->is_string()) AppConst::ShowVersionInfo = info->get<std::string>();
  engine::Log::Warning("===--version_info errorMsg = " + AppConst::ShowVersionInfo);
  return {};
}

void DownloadView::OnAccountReply(const HTTPResponse& reply) {
  const std::string message = TakeAccountReply(reply);
  if (message.empty()) {
    StartUpdate();
    return;
  }
  engine::Log::Warning("===--DownloadView errorMsg = " + message);
  phase_ = Phase::Failed;
  lastProblem_ = message;
  const engine::Handle<DownloadView> self(this);
  // The retry repeats the account request and not the update check, because the check needs the
  // download address that an accepted reply brings.
  updateLoadingManager->SetUpdateLoadingTip(message, Tip("retry"), [self] {
    if (self) self->AskAccountServer();
  });
  Analytics(
      {{"AnalysisParamGameA", "1"}, {"AnalysisParamGameB", "1"}, {"AnalysisParamCommitType", "AnalysisTypeAlarm"}});
}

// ---- the update check and sizing ----

void DownloadView::ClearUpdate() {
  // Does nothing when no check is held, so both UpdateTask and OnDestroy can call it without
  // asking first.
  if (!_updateVersions) return;
  engine::Log::Warning("===--DownloadView ClearUpdate ");
  _updateVersions->Dispose();
  _updateVersions.reset();
}

// Starts the update run, both the first time and on a retry after a failed check, sizing, download
// or verification. The old task is stopped first, so two runs do not work on the same members. The
// clock restarts too, so the reported time covers the latest try.
void DownloadView::StartUpdate() {
  updateTime = Clock::now();
  task_.Stop();
  task_ = StartTask(UpdateTask());
}

engine::Task DownloadView::UpdateTask() {
  phase_ = Phase::Checking;
  engine::Log::Warning("===--DownloadView Checking, _versionManifests = " + _versionManifests);
  ClearUpdate();
  _updateVersions = Strata::Versions::UpdateAsync({_versionManifests});
  _updateVersions->isIgnoreBusy = true;
  updateLoadingManager->UpdateLoadingProgress(0, Tip("check_update"));
  while (!_updateVersions->isDone()) {
    // The check fills the first half of the bar and the sizing the second: a progress of 0.5 shows
    // 25 here and 75 in SizingTask.
    updateLoadingManager->UpdateLoadingProgress(static_cast<int>(_updateVersions->progress * 0.5f * 100),
                                                Tip("check_update"));
    co_await engine::NextFrame();
  }
  if (_updateVersions->status == Strata::OperationStatus::Failed) {
    engine::Log::Info("===--DownloadView CheckFailed");
    Analytics({{"AnalysisParamHotUpdate", "CheckFailed"}, {"AnalysisParamCommitType", "AnalysisTypeHotUpdate"}});
    Analytics({{"AnalysisParamGameT", SecondsSince(updateTime)},
               {"AnalysisParamGameType", "1"},
               {"AnalysisParamCommitType", "AnalysisTypeTimeToLogin"}});
    Analytics(
        {{"AnalysisParamGameA", "1"}, {"AnalysisParamGameB", "2"}, {"AnalysisParamCommitType", "AnalysisTypeAlarm"}});
    phase_ = Phase::Failed;
    lastProblem_ = _updateVersions->error;
    engine::Log::Error("DownloadView: the server manifest could not be fetched: " + _updateVersions->error);
    const engine::Handle<DownloadView> self(this);
    updateLoadingManager->ShowTipWnd(Tip("connect_update_server_fail"), Tip("retry"), [self] {
      if (self) self->StartUpdate();
    });
    co_return;
  }
  // From here task_ refers to the sizing stage, so a Stop in StartUpdate reaches the stage that is
  // running. This task ends right after.
  task_ = StartTask(SizingTask());
}

engine::Task DownloadView::SizingTask() {
  phase_ = Phase::Sizing;
  engine::Log::Warning("===--DownloadView GetDownloadSize");
  updateLoadingManager->UpdateLoadingProgress(50, Tip("check_update"));
  // Needs the successful check still held in _updateVersions. The result stays in sizing_, from
  // which DownloadTask later takes its file list.
  sizing_ = Strata::Versions::GetDownloadSizeAsync(_updateVersions);
  sizing_->isIgnoreBusy = true;
  while (!sizing_->isDone()) {
    updateLoadingManager->UpdateLoadingProgress(static_cast<int>((sizing_->progress * 0.5f + 0.5f) * 100),
                                                Tip("enter_game"));
    co_await engine::NextFrame();
  }
  updateLoadingManager->UpdateLoadingProgress(100, Tip("check_update"));
  Analytics({{"AnalysisParamCommitType", "Check_Version"}});
  Analytics({{"AnalysisParamHotUpdate", "GetSize"}, {"AnalysisParamCommitType", "AnalysisTypeHotUpdate"}});
  SetAnalyticsValue("AnalysisParamGameS", "0");
  if (sizing_->status == Strata::OperationStatus::Failed) {
    // A server manifest that names files outside the download folder.
    phase_ = Phase::Failed;
    lastProblem_ = sizing_->error;
    engine::Log::Error("DownloadView: the server manifest is refused: " + sizing_->error);
    const engine::Handle<DownloadView> self(this);
    updateLoadingManager->ShowTipWnd(
        Tip("connect_update_server_fail"), Tip("retry"),
        [self] {
          if (self) self->StartUpdate();
        },
        sizing_->error);
    co_return;
  }
  // With nothing to fetch and no change, the update completes without verifying or saving. A size
  // of 0 with a changed manifest goes on through an empty download instead, so that the new
  // version record still gets saved.
  if (sizing_->totalSize == 0 && !_updateVersions->changed()) {
    task_ = StartTask(CompleteUpdate(/*save=*/false));
    co_return;
  }
  engine::Log::Warning("===--DownloadView isDownNewFile = true");
  // Kept until LoadMainUI, which passes it to the script host and to the scripts.
  isDownNewFile = true;
  AskBeforeDownload(sizing_->totalSize);
}

void DownloadView::AskBeforeDownload(std::uint64_t totalSize) {
  const bool localNetwork = GetEngine().GetDevice().NetworkReachability() == engine::Reachability::LocalArea;
  // Starts without asking when the size is below the limit or the device is on a local network.
  // With a limit of 1000 bytes, 999 starts at once, while 1000 asks the player unless the network
  // is local.
  if (totalSize < _ShowTipsSize || localNetwork) {
    // Override comes before the download on both paths that go ahead; it is not called when the
    // player cancels.
    _updateVersions->Override();
    StartDownload();
    return;
  }
  phase_ = Phase::AskingPlayer;
  engine::Log::Warning(fmt::format("===--DownloadView getDownloadSize.totalSize {0}", totalSize));
  Analytics({{"AnalysisParamGameA", "0"}, {"AnalysisParamCommitType", "AnalysisTypeHotTips"}});
  const engine::Handle<DownloadView> self(this);
  updateLoadingManager->SetUpdateLoadingTip(
      FormatTip(Tip("update_content"), Strata::Utility::FormatBytes(totalSize)), Tip("sure"),
      [self] {
        if (!self) return;
        self->Analytics({{"AnalysisParamGameA", "1"}, {"AnalysisParamCommitType", "AnalysisTypeHotTips"}});
        self->_updateVersions->Override();
        self->StartDownload();
      },
      1, Tip("cancel"),
      [self] {
        if (!self) return;
        self->Analytics({{"AnalysisParamGameA", "2"}, {"AnalysisParamCommitType", "AnalysisTypeHotTips"}});
        // Declining ends the game: this stage offers no way to the login scripts without the
        // update.
        Vrox::SDKHelper::ExitGame();
      });
}

// ---- the download ----

void DownloadView::StartDownload() {
  Analytics({{"AnalysisParamCommitType", "Need_Update"}});
  task_ = StartTask(DownloadTask());
}

engine::Task DownloadView::DownloadTask() {
  phase_ = Phase::Downloading;
  Analytics({{"AnalysisParamCommitType", "Download_Update"}});
  SetAnalyticsValue("AnalysisParamGameS", "1");
  engine::Log::Warning("===--DownloadView Downloading");
  Analytics({{"AnalysisParamHotUpdate", "Download"},
             {"AnalysisParamHotUpdateTime", "0"},
             {"AnalysisParamCommitType", "AnalysisTypeHotUpdate"}});
  dTime = Clock::now();
  // Copied into the task's own frame, because the list is needed again after the wait to record
  // the file names.
  std::vector<Strata::DownloadInfo> files = sizing_->result;
  download_ = Strata::Versions::DownloadAsync(files);
  const engine::Handle<DownloadView> self(this);
  // The operation keeps this callback, so it holds a handle and tests it before each use instead
  // of relying on the view still being there.
  download_->updated.push_back([self](Strata::DownloadVersions& download) {
    if (self) self->ShowProgress(download);
  });
  co_await engine::WaitFor(download_);
  engine::Log::Warning(std::string("downloadAsync.status = ") + Strata::OperationStatusName(download_->status));
  if (download_->status == Strata::OperationStatus::Failed) {
    engine::Log::Warning("===--DownloadView DownloadFailed");
    Analytics({{"AnalysisParamHotUpdate", "DownloadFailed"}, {"AnalysisParamCommitType", "AnalysisTypeHotUpdate"}});
    Analytics({{"AnalysisParamGameT", SecondsSince(dTime)},
               {"AnalysisParamGameType", "2"},
               {"AnalysisParamCommitType", "AnalysisTypeTimeToLogin"}});
    Analytics(
        {{"AnalysisParamGameA", "2"}, {"AnalysisParamGameB", "3"}, {"AnalysisParamCommitType", "AnalysisTypeAlarm"}});
    phase_ = Phase::Failed;
    lastProblem_ = download_->error;
    engine::Log::Error("DownloadView: the download failed: " + download_->error);
    // The retry starts again from the manifest check, so the sizes are worked out anew and not
    // taken from the failed try.
    updateLoadingManager->SetUpdateLoadingTip(Tip("download_file_error"), Tip("retry"), [self] {
      if (self) self->StartUpdate();
    });
    co_return;
  }
  downloadedBytes_ = download_->totalSize;
  downloadedFiles_.clear();
  // The names are the last parts of the save paths. VerifyDownloadedFiles looks bundle names up in
  // the same set, so matching files are not read a second time.
  for (const Strata::DownloadInfo& file : files) {
    downloadedFiles_.push_back(std::filesystem::path(file.savePath).filename().string());
    // The downloader checked it against the record before putting it in place.
    Strata::Versions::CheckedDownloads.insert(downloadedFiles_.back());
  }
  updateLoadingManager->UpdateLoadingProgress(100, Tip("update_ok"));
  engine::Log::Warning("===--DownloadView DownloadOK");
  Analytics({{"AnalysisParamHotUpdate", "DownloadOK"}, {"AnalysisParamCommitType", "AnalysisTypeHotUpdate"}});
  Analytics({{"AnalysisParamCommitType", "Download_Done"}});
  task_ = StartTask(CompleteUpdate(/*save=*/true));
}

void DownloadView::ShowProgress(Strata::DownloadVersions& download) {
  // OnDestroy resets the window manager, so a late progress report may find none.
  if (!updateLoadingManager) return;
  const std::uint64_t downloaded = download.downloadedBytes;
  const std::uint64_t total = download.totalSize;
  // The bandwidth is signed and is raised to at least 0 before the cast; otherwise -1 would turn
  // into a number near the top of the unsigned 64-bit range.
  const std::string speed =
      FormatTip(Tip("speed"), Strata::Utility::FormatBytes(downloaded), Strata::Utility::FormatBytes(total),
                Strata::Utility::FormatBytes(
                    static_cast<std::uint64_t>(std::max<std::int64_t>(0, Strata::Download::TotalBandwidth()))));
  const int percent = DownloadPercent(downloaded, total);
  // One report may pass several thresholds, and each of them gets its own analytics event.
  for (int threshold : ReachedMilestones(percent)) {
    Analytics({{"AnalysisParamGameT", SecondsSince(dTime)},
               {"AnalysisParamHotUpdateTime", std::to_string(threshold)},
               {"AnalysisParamHotUpdate", "Download"},
               {"AnalysisParamCommitType", "AnalysisTypeHotUpdate"}});
  }
  updateLoadingManager->UpdateLoadingProgress(percent, Tip("doing_update"), speed);
}

// ---- completing ----

std::string DownloadView::VerifyDownloadedFiles() {
  // Checks the files that this run did not fetch itself, such as those left by an earlier one.
  // Returns an empty string when all is well and otherwise stops at the first mismatch, so a
  // second bad file is found only on the next pass.
  for (const auto& loader : _updateVersions->assets) {
    // A loader without a target manifest names no bundles and is passed over.
    if (!loader->target) continue;
    for (const Strata::BundleInfo& bundle : loader->target->bundles) {
      if (bundle.name.empty() || Strata::Versions::IsBuiltin(bundle) ||
          Strata::Versions::CheckedDownloads.contains(bundle.name)) {
        continue;
      }
      const std::string path = Strata::Versions::GetDownloadDataPath(bundle.name);
      // The length is compared first, so the checksum, which has to read the whole file, is
      // computed only when the size fits. A crc of 0 counts as not recorded, and then the size
      // alone decides.
      const bool whole = Strata::Utility::FileLength(path) == bundle.size &&
                         (bundle.crc == 0 || Strata::Utility::ComputeCRC32(path) == bundle.crc);
      if (!whole) {
        // Taken for downloaded by its size alone; gone, it is fetched on the retry.
        Strata::Utility::DeleteFile(path);
        // The entry kept under this name goes together with the file it belonged to.
        Strata::Versions::BundleWithPathOrUrLs.erase(bundle.name);
        return "the downloaded file " + bundle.name + " does not match its record";
      }
      // Remembered, so a retry after another file's failure does not read this one again.
      Strata::Versions::CheckedDownloads.insert(bundle.name);
    }
  }
  return {};
}

engine::Task DownloadView::CompleteUpdate(bool save) {
  // Waiting a frame lets the stage that started this task store the new handle in task_ and end
  // before the work here begins.
  co_await engine::NextFrame();
  // Without save the verification and the record are both skipped, as nothing was downloaded and
  // the record on disk still holds.
  if (save) {
    phase_ = Phase::Verifying;
    if (const std::string problem = VerifyDownloadedFiles(); !problem.empty()) {
      phase_ = Phase::Failed;
      lastProblem_ = problem;
      engine::Log::Error("DownloadView: " + problem);
      const engine::Handle<DownloadView> self(this);
      updateLoadingManager->SetUpdateLoadingTip(Tip("download_file_error"), Tip("retry"), [self] {
        if (self) self->StartUpdate();
      });
      co_return;
    }
    // Every file the record names is in place and checked: only now is
    // the record written, so a start after a crash before this point
    // updates again from the old record.
    phase_ = Phase::Saving;
    _updateVersions->SaveVersion();
    versionSaved_ = true;
  }
  Strata::Versions::ClearAsync();
  phase_ = Phase::Done;
  // The function is copied before the call, because it runs LoadMainUI, which may destroy this
  // component and with it the member. The local copy keeps the running function alive.
  if (const std::function<void()> complete = _updateCompleteAc) complete();
}

// ---- hand-over ----

void DownloadView::LoadMainUI() {
  engine::Log::Warning("===--DownloadView LoadMainUI ");
  if (auto* host = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua)) {
    // When InitStart returns true the login screen is opened right away. Otherwise the component
    // only notes that it has to go, since the steps below still use its members.
    if (host->InitStart(isDownNewFile)) {
      Util::CallMethod("GlobalFunc", "GoToLoginUI");
    } else {
      // The scripts restart on the new content; this component goes once the hand-over is through.
      destroyAfterHandOver_ = true;
    }
  } else {
    engine::Log::Error("DownloadView: no \"LuaManager\" is registered; the scripts cannot start");
  }
  Util::CallMethod("GlobalFunc", "UpdateFlag", isDownNewFile);
  if (updateLoadingManager) updateLoadingManager->HideWnd();
  // Reset only after InitStart and UpdateFlag have both received the value.
  isDownNewFile = false;
  if (LevelManager* levels = Levels()) levels->UnDoLoading();
  Analytics({{"AnalysisParamGameT", SecondsSince(updateTime)},
             {"AnalysisParamGameType", "0"},
             {"AnalysisParamCommitType", "AnalysisTypeTimeToLogin"}});
  // Stays the last step, after the windows, the loading screen and the analytics have been dealt
  // with through this component's members.
  if (destroyAfterHandOver_) Destroy();
}

void DownloadView::OnDestroy() {
  *alive_ = false;
  // Disposes of the held update before the windows go. Resetting the window manager afterwards is
  // what ShowProgress tests for.
  ClearUpdate();
  if (updateLoadingManager) {
    updateLoadingManager->OnDestroy();
    updateLoadingManager.reset();
  }
}

}  // namespace Tarnwell
