#pragma once

// The login scene's update screen ("DownloadView"). When it starts it runs
// the whole hot update: asks the account server where the content server is,
// fetches the server's manifest, sizes what is missing, asks before a large
// download on a mobile network, downloads with progress, saves the new
// version record once every file it names is in place and checked, clears
// the downloaded files no manifest needs, and hands over to the scripts.
// Every failure shows a prompt whose button retries; nothing is retried
// without the player. Main thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/component.h"
#include "engine/task.h"

namespace Strata {
class DownloadVersions;
class GetDownloadSize;
class UpdateVersions;
}  // namespace Strata
namespace Vrox {
class GameAnalysis;
}

namespace Tarnwell {

struct HTTPResponse;
class StartUpWndManager;

class DownloadView : public engine::Component {
 public:
  static constexpr const char* ACCOUNT_PATH = "/accsvr/urlConfig/getConfig";
  static constexpr int ACCOUNT_TIMEOUT_MS = 5000;
  // The configured version that skips the update.
  static constexpr const char* NO_UPDATE_VERSION = "brindle";

  DownloadView();
  ~DownloadView() override;

  // The screen, while the update runs (null when it was skipped).
  StartUpWndManager* Screen() const { return updateLoadingManager.get(); }
  bool IsDownNewFile() const { return isDownNewFile; }
  // The percent of `downloaded` of `total`; 100 for nothing to fetch.
  static int DownloadPercent(std::uint64_t downloaded, std::uint64_t total);
  // The milestones (100, 80, 60, 40, 20; highest first) `percent` reaches
  // that were not reported yet; marks them reported.
  std::vector<int> ReachedMilestones(int percent);
  // Where the update stands, for the tools and tests that watch it.
  enum class Phase {
    Idle,
    AskingAccount,
    Checking,
    Sizing,
    AskingPlayer,
    Downloading,
    Verifying,
    Saving,
    Done,
    Failed
  };
  Phase CurrentPhase() const { return phase_; }
  // The last problem shown to the player, empty when none.
  const std::string& LastProblem() const { return lastProblem_; }
  // Bytes and files fetched by the last download.
  std::uint64_t DownloadedBytes() const { return downloadedBytes_; }
  const std::vector<std::string>& DownloadedFiles() const { return downloadedFiles_; }
  // Whether the version record of this run was saved.
  bool VersionSaved() const { return versionSaved_; }

  // The hand-over to the scripts.
  void LoadMainUI();

  // Scene field "showTipsSize": downloads of this many bytes or more ask
  // first on a mobile network (1 MiB unless set).
  void ApplyFields(const nlohmann::json& fields) override;
  std::uint64_t ShowTipsSize() const { return _ShowTipsSize; }

 protected:
  void OnStart() override;
  void OnDestroy() override;

 private:
  using Clock = std::chrono::steady_clock;

  void InitStartUpMgr();
  void AskAccountServer();
  void OnAccountReply(const HTTPResponse& reply);
  // The problem with the reply for the player, empty when it is taken.
  std::string TakeAccountReply(const HTTPResponse& reply);
  void StartUpdate();
  engine::Task UpdateTask();
  engine::Task SizingTask();
  void AskBeforeDownload(std::uint64_t totalSize);
  void StartDownload();
  engine::Task DownloadTask();
  void ShowProgress(Strata::DownloadVersions& download);
  // The files the fetched manifests name that are not checked yet; damaged
  // ones are deleted. The first problem, or empty.
  std::string VerifyDownloadedFiles();
  engine::Task CompleteUpdate(bool save);
  void ClearUpdate();
  void Prompt(const std::string& message, std::function<void()> retry);
  void Analytics(std::initializer_list<std::pair<const char*, std::string>> values);
  void SetAnalyticsValue(const char* key, const std::string& value);
  static std::string Tip(const std::string& key);
  static std::string SecondsSince(Clock::time_point start);

  std::unique_ptr<StartUpWndManager> updateLoadingManager;
  std::function<void()> _updateCompleteAc;
  std::shared_ptr<Strata::UpdateVersions> _updateVersions;
  std::string _versionManifests;
  bool isDownNewFile = false;
  std::uint64_t _ShowTipsSize = 1048576;
  std::shared_ptr<Vrox::GameAnalysis> GA;
  bool is20 = false, is40 = false, is60 = false, is80 = false, is100 = false;
  Clock::time_point dTime{};
  Clock::time_point updateTime{};

  std::shared_ptr<Strata::GetDownloadSize> sizing_;
  std::shared_ptr<Strata::DownloadVersions> download_;
  engine::TaskHandle task_;
  Phase phase_ = Phase::Idle;
  std::string lastProblem_;
  std::uint64_t downloadedBytes_ = 0;
  std::vector<std::string> downloadedFiles_;
  bool versionSaved_ = false;
  bool destroyAfterHandOver_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for the account reply
};

}  // namespace Tarnwell
