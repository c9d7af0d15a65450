// `tarnwell run` on a packed root whose scripts come from a built-in bundle,
// updating from the development content server on 127.0.0.1: a downloaded
// manifest is taken only when signed with the key in the app's settings
// (or with --dev), and the bundle's scripts do not get os.execute.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "assets/download.h"
#include "assets/manifest.h"
#include "assets/player_settings.h"
#include "assets/startup.h"
#include "cli.h"
#include "devtools/content_build.h"
#include "devtools/content_server.h"
#include "devtools/content_signing.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "scripthost/lua_manager.h"
#include "support/files.h"
#include "support/log_recorder.h"
#include "support/tarnwell_command.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Starts the scripts once the asset package's start-up (initialise, then
// update from the server) has ended, lets them run one frame and quits.
class StartScriptsAfterUpdate : public engine::Component {
 public:
  // Answers only the start-up message and returns false for every other name.
  bool OnMessage(std::string_view name, const std::any&) override {
    if (name != "GameStartUp") return false;
    GetEngine().GetDevice().SetTargetFrameRate(0);
    return true;
  }

 protected:
  // The started_ test comes first, so quitting waits for the update after the one that started the
  // scripts. Until the start-up has finished, each update simply returns; the time limit in Run
  // ends a run in which that never happens.
  void OnUpdate() override {
    if (started_) {
      GetEngine().Quit();
      return;
    }
    auto* startup = GetObject().GetComponent<Strata::Startup>();
    auto* host = GetObject().GetComponent<Tarnwell::LuaManager>();
    if (startup == nullptr || host == nullptr || !startup->finished()) return;
    // Starting the host only now means that the scripts are loaded from whichever content the
    // update left in place.
    host->InitStart(false);
    started_ = true;
  }

 private:
  bool started_ = false;
};

// The report has two lines: the content version in use, then the error raised by os.execute. Both
// packed versions carry this same script, so the first line alone tells which of them was running.
constexpr const char* kTrustedMain = R"lua(
function Main()
  local ok, problem = pcall(os.execute, "true")
  local out = io.open(Util.DataPath .. "report.txt", "w")
  out:write(StrataInfo.GetVersion(), "\n", tostring(problem), "\n")
  out:close()
end
)lua";

using testsupport::ReadFile;
using testsupport::WriteFile;

// Version 1 is packed once and installed in the app, while each case packs version 2 afresh into
// the served folder. One key pair links them: its public half goes into the app's settings and its
// private half signs what is served.
class RunTrustTest : public ::testing::Test {
 protected:
  // The order matters: InstallPackage copies the files that Pack makes and writes the public key
  // into the settings, so both must exist before it runs.
  RunTrustTest() {
    engine::Log::SetConsoleOutput(false);
    engine::ComponentClasses::Register<StartScriptsAfterUpdate>("StartScriptsAfterUpdate");
    std::string error;
    keys_ = Tarnwell::devtools::GenerateKeyFiles(root_ / "keys" / "content", error);
    EXPECT_EQ(error, "");
    Pack(1, Installed());
    InstallPackage();
  }

  fs::path Installed() const { return root_ / "packed1"; }
  fs::path Served() const { return root_ / "served"; }
  fs::path Report() const { return root_ / "root" / "data" / "code" / "tarnwell" / "report.txt"; }

  // Each version gets its own source folder, so packing 2 leaves the source of 1 alone. The result
  // is returned because signing needs its suffixedName.
  Tarnwell::devtools::ContentBuildResult Pack(int version, const fs::path& out) {
    const fs::path source = root_ / ("source" + std::to_string(version));
    WriteFile(source / "build.json", R"({"manifest": "qv", "version": )" + std::to_string(version) +
                                         R"(, "bundles": [{"name": "lua.bundle",
        "folders": [{"from": "Lua", "as": "Assets/Code/Tarnwell/Lua"}]}]})");
    WriteFile(source / "Lua" / "Main.lua.txt", kTrustedMain);
    auto built = Tarnwell::devtools::BuildContent(source.string(), out.string());
    // EXPECT, since the fatal ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(built.error, "");
    return built;
  }

  void InstallPackage() {
    const fs::path package = root_ / "root" / "package";
    for (const char* file : {"qv", "qv.version", "lua.bundle"}) {
      fs::create_directories(package / "Bundles");
      fs::copy_file(Installed() / file, package / "Bundles" / file);
    }
    Strata::PlayerSettings settings;
    settings.assets = {"lua.bundle"};
    settings.manifests = {"qv"};
    // This is the key that downloaded manifests are checked against when the run is not in
    // development mode.
    settings.contentKeys = {keys_.publicKeyText};
    WriteFile(package / "PlayerSettings.json", settings.ToJson());
    // The script's io.open creates no folders, so the report's folder is made here.
    fs::create_directories(Report().parent_path());
  }

  // Written anew for each case because the server's address changes with its port. The address
  // goes into the JSON as it is, so it must not contain quotes or backslashes.
  void WriteStartUpScene(const std::string& downloadURL) {
    WriteFile(root_ / "root" / "package" / "StartUp.scene", R"({"objects": [{"name": "GameManager", "components": [
        {"class": "Startup", "fields": {"downloadURL": ")" + downloadURL +
                                                                R"(", "autoUpdate": true}},
        {"class": "LuaManager"}, {"class": "StartScriptsAfterUpdate"}]}]})");
  }

  // The 20 seconds are only an upper limit; StartScriptsAfterUpdate normally quits much earlier.
  int Run(bool development) {
    std::vector<std::string> args = {"run", "--root", (root_ / "root").string(), "--seconds", "20"};
    if (development) args.push_back("--dev");
    return testsupport::RunTarnwell(std::move(args));
  }

  // Stays ahead of root_, which is initialised from it.
  testsupport::TempFolder temp_{"tw_run_trust"};
  fs::path root_ = temp_.Path();
  Tarnwell::devtools::KeyFiles keys_;
  // A missing signature is a 404; the test need not wait for retries.
  Strata::ScopedDownloadSettings settings_{{.maxRetryTimes = 0}};
};

TEST_F(RunTrustTest, ADownloadedManifestIsTakenOnlyWhenSignedAndTheOldContentIsKeptOtherwise) {
  struct Case {
    const char* name;
    bool sign;
    bool tamper;  // the manifest replaced after signing, its version file made to match
    bool development;
    const char* version;  // what the scripts see after the update
    const char* error;    // part of the logged refusal, "" for none
  };
  // The two unsigned cases serve the same content and differ only in --dev, which shows that the
  // flag alone lets version 2 through.
  const Case cases[] = {
      {"signed", true, false, false, "2", ""},
      {"unsigned", false, false, false, "1", "its signature qv.sig could not be fetched"},
      {"tampered", true, true, false, "1", "the signature does not match the version file and manifest"},
      {"unsigned in development mode", false, false, true, "2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears everything an earlier case left. Without this the version 2 accepted in the first
    // case would still be in place when the second expects 1, and an old report could be read as a
    // new one.
    fs::remove_all(Served());
    fs::remove_all(root_ / "root" / "data" / "Bundles");
    fs::remove_all(root_ / "root" / "cache");
    fs::remove(Report());
    const auto built = Pack(2, Served());
    if (c.sign) {
      // Signs before the manifest is replaced below, so in the tampered case the signature still
      // belongs to the packed version 2.
      ASSERT_EQ(Tarnwell::devtools::SignPackedContent(Served(), "qv", built.suffixedName, keys_.privateKey), "");
    }
    if (c.tamper) {
      // The replacement claims version 3, higher than the installed 1, so it is the signature and
      // not the version number that has to stop it.
      Strata::Manifest planted;
      planted.name = "qv";
      planted.version = 3;
      planted.AddBundle("planted.bundle").size = 1;
      ASSERT_FALSE(planted.Save((Served() / "qv").string()).empty());
    }
    Tarnwell::devtools::ContentServerOptions options;
    options.contentDir = Served().string();
    Tarnwell::devtools::ContentServer server(options);
    // Port 0 lets the system choose a free port, so the address is known only after this call and
    // the scene is written next.
    server.Start(0);
    WriteStartUpScene(server.BaseUrl());
    testsupport::LogRecorder log;
    // A refused update is not a failed run: the command still ends with 0 and the scripts run on
    // the installed content.
    EXPECT_EQ(Run(c.development), 0);
    server.Stop();

    std::istringstream report(ReadFile(Report()));
    std::string version, execute;
    std::getline(report, version);
    std::getline(report, execute);
    EXPECT_EQ(version, c.version);
    // Holds in every case, in development mode too: the flag affects which manifests are taken,
    // not what the scripts may call.
    EXPECT_NE(execute.find("os.execute is not available to game scripts"), std::string::npos) << execute;
    const std::vector<std::string> errors = log.Messages(engine::LogType::Error);
    std::string joined;
    for (const std::string& line : errors) joined += line + "\n";
    if (*c.error == '\0') {
      EXPECT_EQ(joined.find("is refused"), std::string::npos) << joined;
    } else {
      EXPECT_NE(joined.find(std::string("downloaded manifest qv is refused: ") + c.error), std::string::npos) << joined;
      // A refused manifest must not stay among the downloaded files, where a later launch could
      // pick it up.
      EXPECT_FALSE(fs::exists(root_ / "root" / "data" / "Bundles" / "qv"));
    }
  }
}

}  // namespace
