// ExLoader and the UI texture cache as the scripts reach them through
// `tarnwell run`: a package picture and a web image from a development
// content server on loopback, and the sweep through Util.RemoveUnusedTexture.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "devtools/content_server.h"
#include "engine/image.h"
#include "engine/log.h"
#include "scripthost/script_host_components.h"
#include "support/script_starter.h"
#include "support/log_recorder.h"
#include "support/tarnwell_command.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Encodes a one-colour PNG. The callers use different widths, 7 and 9, so a reported width tells
// which picture a loader got.
std::string Picture(int width, int height) {
  engine::Image image(width, height);
  image.Fill(engine::Color{0, 0.5f, 1, 1});
  return image.EncodePng();
}

// Main sets up the loaders, but the web picture arrives later, so LateUpdate looks for its texture
// each frame. The `done` flag lets the report be written only once. The loader's Url is cleared
// before the sweep, and the cache is counted on both sides of it.
constexpr const char* kMain = R"lua(
local out = {}
local function say(key, value) out[#out + 1] = key .. "=" .. tostring(value) end
local starts, ends, frames = 0, 0, 0

function Main()
  picture = ExLoader.New()
  picture.Url = "Pictures/local.png"
  say("localWidth", picture._Texture and picture._Texture.width)
  local escape = ExLoader.New()
  escape.Url = "../served/web.png"  -- outside the package: refused
  say("refused", escape._Texture == nil)
  web = ExLoader.New()
  web.StarDownFunc = function() starts = starts + 1 end
  web.EndDownFunc = function() ends = ends + 1 end
  web.Url = WEB_URL
end

function LateUpdate(dt)
  frames = frames + 1
  if done or not web._Texture then return end
  done = true
  say("webWidth", web._Texture.width)
  say("webCount", web._Texture.refCount)
  say("downloads", starts .. "," .. ends)
  say("cachedBefore", UiTextureManager.CachedCount())
  picture.Url = ""
  Util.RemoveUnusedTexture()
  say("cachedAfter", UiTextureManager.CachedCount())
  local file = io.open(Util.DataPath .. "report.txt", "w")
  file:write(table.concat(out, "\n"), "\n")
  file:close()
end
)lua";

TEST(RunExLoaderLua, ScriptsShowPackageAndWebPicturesAndSweepTheCache) {
  engine::Log::SetConsoleOutput(false);
  Tarnwell::RegisterScriptHostComponents();
  engine::ComponentClasses::Register<testsupport::ScriptStarter>("ScriptStarter");
  testsupport::TempFolder temp("tw_run_exloader");
  const fs::path root = temp.Path();
  fs::create_directories(root / "package" / "Pictures");
  fs::create_directories(root / "scripts");
  // The script's io.open creates the report but no missing folders, so its directory has to exist
  // before the run.
  fs::create_directories(root / "data" / "code" / "tarnwell");
  fs::create_directories(root / "served");
  std::ofstream(root / "package" / "Pictures" / "local.png", std::ios::binary) << Picture(7, 5);
  // This folder sits beside the package, so the script's "../served/web.png" names a file that
  // does exist; a nil texture there can't be put down to a missing picture.
  std::ofstream(root / "served" / "web.png", std::ios::binary) << Picture(9, 4);
  std::ofstream(root / "package" / "StartUp.scene") << R"({"objects": [{"name": "GameManager",
      "components": [{"class": "LuaManager"}, {"class": "LoomManager"}, {"class": "ScriptStarter"}]}]})";

  Tarnwell::devtools::ContentServerOptions serving;
  serving.contentDir = (root / "served").string();
  Tarnwell::devtools::ContentServer server(serving);
  server.Start();
  // The address is known only at run time, so it goes in as a global ahead of the script text.
  // That assignment runs when the file is loaded, before Main reads WEB_URL.
  std::ofstream(root / "scripts" / "Main.lua.txt") << "WEB_URL = \"" << server.FileUrl("web.png") << "\"\n" << kMain;
  const testsupport::LogRecorder log;
  // Without --virtual the second is real time, which leaves the download room to finish between
  // frames.
  EXPECT_EQ(testsupport::RunTarnwell(
                {"run", "--root", root.string(), "--lua-dir", (root / "scripts").string(), "--seconds", "1"}),
            0);
  server.Stop();

  // Each logged error becomes a failure of its own, and ADD_FAILURE doesn't stop the test, so the
  // report is still checked afterwards.
  for (const engine::LogLine& line : log.Of(engine::LogType::Error)) ADD_FAILURE() << line.message;
  const auto report = testsupport::ReadKeyValues(root / "data" / "code" / "tarnwell" / "report.txt");
  // One entry for each key the script says. A script that stopped early fails here, before the
  // lookups below ask for keys that aren't there.
  ASSERT_EQ(report.size(), 7u);
  EXPECT_EQ(report.at("localWidth"), "7");
  EXPECT_EQ(report.at("refused"), "true");
  EXPECT_EQ(report.at("webWidth"), "9");
  EXPECT_EQ(report.at("webCount"), "1");
  // The counts of start and end callbacks, joined by a comma: one of each for the single download.
  EXPECT_EQ(report.at("downloads"), "1,1");
  // The package picture is cached; the downloaded one is the loader's own.
  EXPECT_EQ(report.at("cachedBefore"), "1");
  EXPECT_EQ(report.at("cachedAfter"), "0");
  // Only the web picture went through the server; neither the package picture nor the refused path
  // caused a request.
  EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
