// The hot update as a start runs it: the shipped start-up (`tarnwell run`'s
// session) on a root installed from one content version, updating from the
// development content and account server on 127.0.0.1, which serves another.
// Each case checks what the player sees (prompts, retries), what the scripts
// run on afterwards and that every file in the download folder is the one
// its manifest names.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <zip.h>

#include "assets/download.h"
#include "assets/manifest.h"
#include "assets/manifest_version_file.h"
#include "assets/utility.h"
#include "client_session.h"
#include "devtools/content_build.h"
#include "devtools/content_install.h"
#include "devtools/content_server.h"
#include "devtools/content_signing.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "sdk/obb_unpack.h"
#include "scripthost/loom_manager.h"
#include "scripthost/lua_manager.h"
#include "startup/app_facade.h"
#include "startup/download_view.h"
#include "startup/start_up_wnd_manager.h"
#include "support/files.h"
#include "support/log_recorder.h"
#include "support/temp_folder.h"
#include "ui/component.h"
#include "ui/window.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Tarnwell::devtools::ContentFaults;
using Tarnwell::devtools::ContentServer;
using Tarnwell::devtools::ContentServerOptions;
using Phase = Tarnwell::DownloadView::Phase;

using testsupport::WriteFile;

// Bytes that do not compress, so a bundle holding them is about as large.
std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// One content version: its script's line and extra bundles of noise.
struct ContentVersion {
  int version = 1;
  std::string line;
  std::vector<std::pair<std::string, std::size_t>> blobs;  // bundle name, bytes
  std::uint64_t showTipsSize = 1048576;
};

fs::path DemoPackage() { return fs::path(TARNWELL_CONTENT_DIR) / "demo" / "package"; }

class RunUpdateTest : public ::testing::Test {
 protected:
  RunUpdateTest() {
    engine::Log::SetConsoleOutput(false);
    std::string error;
    keys_ = Tarnwell::devtools::GenerateKeyFiles(root_ / "keys" / "content", error);
    EXPECT_EQ(error, "");
  }
  ~RunUpdateTest() override { session_.reset(); }

  fs::path Client() const { return root_ / "client"; }
  fs::path Downloads() const { return Client() / "data" / "Bundles"; }

  // Writes the source of a version and packs and signs it into `out`.
  Tarnwell::devtools::ContentBuildResult Pack(const ContentVersion& v, const fs::path& out) {
    const fs::path source = root_ / ("source" + std::to_string(v.version) + "_" + std::to_string(++packs_));
    std::string bundles = R"({"name": "lua.bundle", "folders": [{"from": "Lua", "as": "Assets/Code/Tarnwell/Lua"}]},
        {"name": "scenes.bundle", "folders": [{"from": "package/Assets/Scenes", "as": "Assets/Scenes"}]},
        {"name": "res.bundle", "folders": [{"from": "package/Assets/ResSource/Config", "as": "Assets/ResSource/Config"}]})";
    for (const auto& [name, size] : v.blobs) {
      bundles += R"(, {"name": ")" + name + R"(", "folders": [{"from": "blobs/)" + name +
                 R"(", "as": "Assets/ResSource/Blobs/)" + name + R"("}]})";
      WriteFile(source / "blobs" / name / "data.bin", Noise(size, static_cast<unsigned>(size + name.size())));
    }
    WriteFile(source / "build.json",
              R"({"manifest": "qv", "version": )" + std::to_string(v.version) + R"(, "bundles": [)" + bundles + "]}");
    WriteFile(source / "Lua" / "Main.lua.txt", "Report = {line = \"" + v.line + R"lua(", flags = ""}
GlobalFunc = GlobalFunc or {}
function Main() end
function GlobalFunc.GoToLoginUI() Report.shown = true end
function GlobalFunc.UpdateFlag(flag) Report.flags = Report.flags .. tostring(flag) .. ";" end
)lua");
    WriteFile(
        source / "package" / "StartUp.scene",
        R"({"name": "StartUp", "objects": [{"name": "GameManager", "components": [{"class": "Main", "fields": {"engineLogEnabled": true}}]}]})");
    WriteFile(
        source / "package" / "Assets" / "Scenes" / "ScLogin.scene",
        R"({"name": "ScLogin", "objects": [{"name": "UpdateView", "components": [{"class": "DownloadView", "fields": {"showTipsSize": )" +
            std::to_string(v.showTipsSize) + "}}]}]}");
    for (const char* file : {"Assets/ResSource/Config/TipsConfig.json", "Assets/ResSource/VELL/Update/Update.json",
                             "Assets/ResSource/VELL/Res_Update/Res_Update.json"}) {
      fs::create_directories((source / "package" / file).parent_path());
      fs::copy_file(DemoPackage() / file, source / "package" / file, fs::copy_options::overwrite_existing);
    }
    auto built = Tarnwell::devtools::BuildContent(source.string(), out.string());
    EXPECT_EQ(built.error, "");
    EXPECT_EQ(Tarnwell::devtools::SignPackedContent(out, "qv", built.suffixedName, keys_.privateKey), "");
    return built;
  }

  // Installs `v` as the client's package.
  void Install(const ContentVersion& v) {
    const fs::path packed = root_ / "installed";
    fs::remove_all(packed);
    installed_ = Pack(v, packed);
    ASSERT_EQ(Tarnwell::devtools::InstallPacked(packed, Client(), {keys_.publicKeyText}), "");
  }

  // Serves `v` (and the account server) and points the client's
  // configuration at it.
  void Serve(const ContentVersion& v, ContentFaults faults = {}, std::string accountReply = {}) {
    server_.reset();
    const fs::path served = root_ / ("served" + std::to_string(++serves_));
    served_ = Pack(v, served);
    ContentServerOptions options;
    options.contentDir = served.string();
    options.faults = faults;
    options.accountReply = std::move(accountReply);
    server_ = std::make_unique<ContentServer>(options);
    server_->Start(0);
    std::string base = server_->BaseUrl();
    base.pop_back();  // the account path starts with "/"
    WriteFile(Client() / "package" / "gameconfig.json",
              R"({"gameUrl": ")" + base + R"(", "gameKey": "66_1_1_1", "version": "1.0."})");
  }

  // A new start of the client, on a virtual clock.
  void StartClient(engine::Reachability network = engine::Reachability::LocalArea) {
    session_.reset();
    session_ = std::make_unique<Tarnwell::app::ClientSession>(Tarnwell::app::ClientOptions{
        .root = Client().string(), .luaDir = std::nullopt, .clock = engine::ClockKind::Virtual});
    session_->Engine().GetDevice().SetNetworkReachability(network);
    ASSERT_TRUE(session_->Start());
  }

  Tarnwell::DownloadView* View() {
    engine::Object* holder = session_->Engine().Find("UpdateView");
    return holder ? holder->GetComponent<Tarnwell::DownloadView>() : nullptr;
  }

  // Frames until the flow waits for the player or has handed over; yields
  // between frames to the transfers on their threads. The account request
  // times out on the engine's (virtual) clock: frames stepped while its
  // transfer waits for the loopback server would let five seconds pass in a
  // moment on a loaded machine and time it out, and its retry would ask the
  // server twice. So no frame runs while a worker action is under way.
  Phase StepUntilSettled() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Phase phase = Phase::Idle;
    while (std::chrono::steady_clock::now() < deadline) {
      AwaitWorkerActions(deadline);
      session_->Engine().Step();
      if (Tarnwell::DownloadView* view = View()) {
        phase = view->CurrentPhase();
        if (phase == Phase::Failed || phase == Phase::AskingPlayer) return phase;
        if (phase == Phase::Done && ReportShown()) return phase;
      }
      std::this_thread::yield();
    }
    ADD_FAILURE() << "the update did not settle";
    return phase;
  }

  static void AwaitWorkerActions(std::chrono::steady_clock::time_point deadline) {
    const LoomManager* loom = LoomManager::Current();
    while (loom != nullptr && loom->numThreads() > 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
  }

  lua::State* Scripts() const {
    auto* host = AppFacade::Instance().GetManager<Tarnwell::LuaManager>(Tarnwell::ManagerName::Lua);
    return host != nullptr && host->IsStarted() ? host->State() : nullptr;
  }
  bool ReportShown() const { return Scripts() && Scripts()->GetGlobal<bool>("Report.shown").value_or(false); }
  std::string ScriptLine() const {
    return Scripts() ? Scripts()->GetGlobal<std::string>("Report.line").value_or("") : "";
  }
  std::string Flags() const { return Scripts() ? Scripts()->GetGlobal<std::string>("Report.flags").value_or("") : ""; }

  // The update window's inline prompt text, and a click on its button.
  ui::Component& UpdatePane() {
    ui::Window* window = View()->Screen()->UpdateWindow();
    EXPECT_NE(window, nullptr);
    return *window->ContentPane();
  }
  std::string InlinePrompt() {
    ui::Component& pane = UpdatePane();
    if (pane.GetController("Ctrl_Tip")->SelectedIndex() != 1) return {};
    return pane.GetChild<ui::TextField>("Txt_Tip")->Text();
  }
  void Click(ui::Component& pane, const char* button) {
    ui::Button* b = pane.GetChild<ui::Button>(button);
    ASSERT_NE(b, nullptr) << button;
    b->Click();
  }

  // Every bundle of the served manifest not installed alike is in the
  // download folder with its recorded size and CRC.
  void ExpectDownloadsMatch(const Tarnwell::devtools::ContentBuildResult& served) {
    for (const auto& bundle : served.bundles) {
      const bool installedAlike = std::any_of(installed_.bundles.begin(), installed_.bundles.end(), [&](const auto& b) {
        return b.name == bundle.name && b.crc == bundle.crc && b.size == bundle.size;
      });
      if (installedAlike) continue;
      const fs::path file = Downloads() / bundle.name;
      ASSERT_TRUE(fs::exists(file)) << bundle.name;
      EXPECT_EQ(fs::file_size(file), bundle.size) << bundle.name;
      EXPECT_EQ(Strata::Utility::ComputeCRC32(file.string()), bundle.crc) << bundle.name;
    }
  }

  int BundleGets() const {
    int gets = 0;
    for (const auto& request : server_->Requests()) {
      if (request.method == "GET" && request.path.ends_with(".bundle")) ++gets;
    }
    return gets;
  }

  ContentVersion V1() const { return {1, "version one", {{"old.bundle", 2000}, {"kept.bundle", 3000}}}; }
  // A changed script, a changed and a new bundle, one removed.
  ContentVersion V2() const { return {2, "version two", {{"new.bundle", 5000}, {"kept.bundle", 3000}}}; }

  testsupport::TempFolder temp_{"tw_run_update"};
  fs::path root_ = temp_.Path();
  Tarnwell::devtools::KeyFiles keys_;
  // No retries and short pauses; a test that wants retries asks for them.
  Strata::ScopedDownloadSettings settings_{{.maxRetryTimes = 0, .retryPauseMilliseconds = 10}};
  Tarnwell::devtools::ContentBuildResult installed_, served_;
  std::unique_ptr<ContentServer> server_;
  std::unique_ptr<Tarnwell::app::ClientSession> session_;
  int packs_ = 0, serves_ = 0;
};

TEST_F(RunUpdateTest, NothingToUpdateHandsOverAtOnceWithoutDownloadingOrSaving) {
  Install(V1());
  Serve(V1());
  StartClient();
  ASSERT_EQ(StepUntilSettled(), Phase::Done);
  EXPECT_EQ(ScriptLine(), "version one");
  EXPECT_EQ(Flags(), "false;");
  EXPECT_FALSE(View()->VersionSaved());
  EXPECT_EQ(BundleGets(), 0);
  EXPECT_FALSE(fs::exists(Downloads() / "qv.version"));
}

TEST_F(RunUpdateTest, AChangedVersionIsDownloadedSavedAndRunOnAndTheNextStartFetchesNothing) {
  Install(V1());
  Serve(V2());
  // A stale download is cleared; a link in the download folder is not followed.
  WriteFile(Downloads() / "stale.bundle", "stale");
  WriteFile(root_ / "outside" / "keep.txt", "keep");
  fs::create_symlink(root_ / "outside" / "keep.txt", Downloads() / "linked.bundle");
  StartClient();
  ASSERT_EQ(StepUntilSettled(), Phase::Done) << View()->LastProblem();
  EXPECT_EQ(ScriptLine(), "version two");
  EXPECT_EQ(Flags(), "true;");
  EXPECT_TRUE(View()->VersionSaved());
  std::vector<std::string> files = View()->DownloadedFiles();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"lua.bundle", "new.bundle"}));
  ExpectDownloadsMatch(served_);
  for (int i = 0; i < 5; ++i) session_->Engine().Step();  // the clearing runs on
  EXPECT_FALSE(fs::exists(Downloads() / "stale.bundle"));
  EXPECT_TRUE(fs::is_symlink(Downloads() / "linked.bundle"));
  EXPECT_TRUE(fs::exists(root_ / "outside" / "keep.txt"));

  server_->ClearRequests();
  StartClient();
  ASSERT_EQ(StepUntilSettled(), Phase::Done);
  EXPECT_EQ(ScriptLine(), "version two");
  EXPECT_EQ(Flags(), "false;");
  EXPECT_EQ(BundleGets(), 0);
}

// A bad line fails the download (no retries here); the player's retry, with
// the line mended or answering differently, completes it with correct files.
TEST_F(RunUpdateTest, AFailedDownloadOffersARetryThatCompletesWithCorrectFiles) {
  struct Case {
    const char* name;
    ContentFaults first;
    ContentFaults then;
  };
  const Case cases[] = {
      {"cut, then resumed", {.cutAfterBytes = 1500, .onlyFile = "new.bundle"}, {}},
      {"cut, then ranges ignored",
       {.cutAfterBytes = 1500, .onlyFile = "new.bundle"},
       {.onlyFile = "new.bundle", .ignoreRanges = true}},
      {"a wrong byte", {.wrongByteAt = 100, .onlyFile = "lua.bundle"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Client());
    Install(V1());
    Serve(V2(), c.first);
    StartClient();
    ASSERT_EQ(StepUntilSettled(), Phase::Failed);
    EXPECT_EQ(InlinePrompt(), "A download failed.");
    EXPECT_FALSE(fs::exists(Downloads() / "qv.version"));
    server_->SetFaults(c.then);
    Click(UpdatePane(), "Btn_Sure");
    ASSERT_EQ(StepUntilSettled(), Phase::Done) << View()->LastProblem();
    EXPECT_EQ(ScriptLine(), "version two");
    ExpectDownloadsMatch(served_);
  }
}

TEST_F(RunUpdateTest, ACutLineIsResumedByTheDownloadersOwnRetries) {
  Strata::Download::MaxRetryTimes = 6;
  Install(V1());
  Serve(V2(), {.cutAfterBytes = 2000, .onlyFile = "new.bundle"});
  StartClient();
  ASSERT_EQ(StepUntilSettled(), Phase::Done) << View()->LastProblem();
  ExpectDownloadsMatch(served_);
  bool resumed = false;
  for (const auto& request : server_->Requests()) resumed |= !request.range.empty();
  EXPECT_TRUE(resumed);
}

// On a mobile network a download of the threshold or more asks first; one
// byte less does not.
TEST_F(RunUpdateTest, TheCarrierPromptAsksFromItsThresholdOn) {
  const ContentVersion probe = V2();
  Serve(probe);
  std::uint64_t total = 0;
  for (const auto& bundle : served_.bundles) {
    if (bundle.name == "lua.bundle" || bundle.name == "new.bundle") total += bundle.size;
  }
  ASSERT_GT(total, 0u);
  for (const bool atThreshold : {false, true}) {
    SCOPED_TRACE(atThreshold ? "at the threshold" : "just below it");
    fs::remove_all(Client());
    ContentVersion v1 = V1();
    v1.showTipsSize = atThreshold ? total : total + 1;
    ContentVersion v2 = V2();
    v2.showTipsSize = v1.showTipsSize;  // the login scene's bundle stays as installed
    Install(v1);
    Serve(v2);
    StartClient(engine::Reachability::Carrier);
    const Phase phase = StepUntilSettled();
    if (!atThreshold) {
      EXPECT_EQ(phase, Phase::Done);
      continue;
    }
    ASSERT_EQ(phase, Phase::AskingPlayer);
    EXPECT_EQ(BundleGets(), 0);
    EXPECT_NE(InlinePrompt().find(Strata::Utility::FormatBytes(total)), std::string::npos) << InlinePrompt();
    EXPECT_EQ(UpdatePane().GetController("Ctrl_BtnType")->SelectedIndex(), 1);
    Click(UpdatePane(), "Btn_Sure");
    ASSERT_EQ(StepUntilSettled(), Phase::Done);
    EXPECT_EQ(ScriptLine(), "version two");
    ExpectDownloadsMatch(served_);
  }
}

TEST_F(RunUpdateTest, AnAccountServerAnsweringNonsenseGetsAPromptWithARetryAndNoCrash) {
  struct Case {
    const char* reply;
    const char* shown;  // part of the prompt
  };
  const Case cases[] = {
      {"<html>busy</html>", "not a JSON object"},
      {"[1, 2]", "not a JSON object"},
      {R"({"updateUrl": "http://127.0.0.1:1/"})", "no code"},
      {R"({"code": 7})", "(7)"},
      {R"({"code": 0})", "the update address is missing"},
      {R"({"code": 0, "updateUrl": "ftp://127.0.0.1/"})", "not an http or https address"},
      {R"({"code": 0, "updateUrl": "http://user:secret@127.0.0.1/"})", "carries credentials"},
      {R"({"code": 0, "updateUrl": "http:///Bundles/"})", "has no host"},
  };
  Install(V1());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    testsupport::LogRecorder log;
    Serve(V1(), {}, c.reply);
    StartClient();
    ASSERT_EQ(StepUntilSettled(), Phase::Failed);
    EXPECT_NE(InlinePrompt().find(c.shown), std::string::npos) << InlinePrompt();
    EXPECT_EQ(Scripts(), nullptr);
    for (const auto& line : log.Lines()) EXPECT_EQ(line.message.find("secret"), std::string::npos) << line.message;
    // The retry asks the account server again.
    server_->ClearRequests();
    Click(UpdatePane(), "Btn_Sure");
    ASSERT_EQ(StepUntilSettled(), Phase::Failed);
    ASSERT_EQ(server_->Requests().size(), 1u);
    EXPECT_EQ(server_->Requests()[0].method, "POST");
  }
}

// `tarnwell run` in a child process on the client root, killed with SIGKILL
// once `moment` holds (checked as fast as the files change); true when it
// was killed that way.
bool RunChildAndKillWhen(const fs::path& client, const std::function<bool()>& moment) {
  std::vector<std::string> args = {TARNWELL_EXECUTABLE, "run", "--root", client.string(), "--seconds", "60"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (!moment() && std::chrono::steady_clock::now() < deadline) {
    if (waitpid(child, &status, WNOHANG) == child) return false;  // ended by itself
    std::this_thread::yield();
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A start killed in the middle of the update leaves a state the next start
// completes from, taking no file for valid that is not.
TEST_F(RunUpdateTest, AStartKilledDuringTheDownloadOrAroundTheVersionSaveIsCompletedByTheNextStart) {
  struct Case {
    const char* name;
    ContentFaults faults;  // while the child runs
    std::function<bool(const fs::path&)> moment;
  };
  const Case cases[] = {
      {"during the download",
       {.bytesPerSecond = 40000, .onlyFile = "big.bundle"},
       [](const fs::path& downloads) {
         std::error_code ec;
         return fs::file_size(downloads / "big.bundle.part", ec) > 20000 && !ec;
       }},
      {"around the version save", {}, [](const fs::path& downloads) { return fs::exists(downloads / "qv"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Client());
    Install(V1());
    ContentVersion v2 = V2();
    v2.blobs.emplace_back("big.bundle", 200000);
    Serve(v2, c.faults);
    ASSERT_TRUE(RunChildAndKillWhen(Client(), [&] { return c.moment(Downloads()); }));
    server_->SetFaults({});
    StartClient();
    ASSERT_EQ(StepUntilSettled(), Phase::Done) << View()->LastProblem();
    EXPECT_EQ(ScriptLine(), "version two");
    ExpectDownloadsMatch(served_);
    EXPECT_EQ(Strata::ManifestVersionFile::Load((Downloads() / "qv.version").string()).version, 2);
  }
}

// A free port on 127.0.0.1, for a server that takes its port on the command line.
int FreeLoopbackPort() {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(sock);
  return port;
}

// nginx serving a folder on 127.0.0.1 in the foreground, stopped with the object.
class Nginx {
 public:
  static constexpr const char* kBinary = "/usr/sbin/nginx";
  Nginx(const fs::path& prefix, const fs::path& www) {
    port_ = FreeLoopbackPort();
    fs::create_directories(prefix / "logs");
    WriteFile(prefix / "nginx.conf", "daemon off;\nmaster_process off;\npid " + (prefix / "nginx.pid").string() +
                                         ";\nerror_log " + (prefix / "logs" / "error.log").string() +
                                         ";\nevents {}\nhttp {\n  access_log off;\n  client_body_temp_path " +
                                         (prefix / "tmp").string() + ";\n  server {\n    listen 127.0.0.1:" +
                                         std::to_string(port_) + ";\n    root " + www.string() + ";\n  }\n}\n");
    std::vector<std::string> args = {kBinary, "-p", prefix.string(), "-c", (prefix / "nginx.conf").string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, kBinary, nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
  }
  ~Nginx() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;
  // Whether it answers on its port within a few seconds.
  bool Ready() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pid_ != 0 && std::chrono::steady_clock::now() < deadline) {
      const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(port_));
      const bool up = ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
      ::close(sock);
      if (up) return true;
      std::this_thread::yield();
    }
    return false;
  }
  int Port() const { return port_; }

 private:
  pid_t pid_ = 0;
  int port_ = 0;
};

// The packed folder as a studio would put it behind a CDN: plain files under
// the platform folder of a static web server.
TEST_F(RunUpdateTest, TheUpdateWorksFromAPlainStaticWebServer) {
  if (!fs::exists(Nginx::kBinary)) GTEST_SKIP() << "nginx is not installed (scripts/install-deps installs nginx-light)";
  Install(V1());
  Serve(V2());  // packs version 2; its account server is replaced below
  const fs::path www = root_ / "www";
  fs::create_directories(www);
  fs::copy(root_ / ("served" + std::to_string(serves_)), www / "Android", fs::copy_options::recursive);
  Nginx nginx(root_ / "nginx", www);
  ASSERT_TRUE(nginx.Ready()) << "nginx did not start on 127.0.0.1:" << nginx.Port();
  const Tarnwell::devtools::ContentBuildResult served = served_;
  Serve(V2(), {}, R"({"code": 0, "updateUrl": "http://127.0.0.1:)" + std::to_string(nginx.Port()) + R"("})");
  StartClient();
  ASSERT_EQ(StepUntilSettled(), Phase::Done) << View()->LastProblem();
  EXPECT_EQ(ScriptLine(), "version two");
  EXPECT_EQ(BundleGets(), 0);  // every file came from nginx
  ExpectDownloadsMatch(served);
}

// The expansion file the device names is unpacked into the data folder by a
// real start (a child process, so the SDK stand-in reads this root's file).
TEST_F(RunUpdateTest, TheFirstStartUnpacksTheExpansionFileIntoTheDataFolder) {
  Install(V1());
  Serve(V1());
  const fs::path obb = root_ / "main.1.obb";
  const std::string extra = Noise(70000, 7);
  {
    int error = 0;
    zip_t* archive = zip_open(obb.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    zip_source_t* source = zip_source_buffer(archive, extra.data(), extra.size(), 0);
    ASSERT_GE(zip_file_add(archive, "obb/extra.bin", source, 0), 0);
    ASSERT_EQ(zip_close(archive), 0);
  }
  WriteFile(Client() / "vroxcore.json", R"({"device": {"obb_path": ")" + obb.string() + R"("}})");
  const fs::path data = Client() / "data";
  ASSERT_TRUE(RunChildAndKillWhen(Client(), [&] { return fs::exists(data / Vrox::OBB_UNPACKED_MARKER); }));
  EXPECT_EQ(testsupport::ReadFile(data / "obb" / "extra.bin"), extra);
}

}  // namespace
