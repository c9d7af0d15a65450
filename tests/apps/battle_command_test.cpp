// `tarnwell battle` on the built-in battle content, through the shipped
// start-up: what the pictures show, record and replay, and bad input.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/image.h"
#include "engine/log.h"
#include "support/files.h"
#include "support/log_recorder.h"
#include "support/tarnwell_command.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Outcome {
  int code;
  std::string out, err;
};

Outcome Battle(std::vector<std::string> args) {
  args.insert(args.begin(), "battle");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int code = testsupport::RunTarnwell(args);
  std::string out = testing::internal::GetCapturedStdout();
  return {code, std::move(out), testing::internal::GetCapturedStderr()};
}

using testsupport::ReadFile;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What a probed pixel shows, by its hue: the rasteriser shades colours by
// facing and depth, so only their balance is certain.
enum class Seen { Red, Blue, Summon, Other };

Seen Classify(engine::Color c) {
  if (c.r > 0.25 && c.r > 2 * c.g && c.r > 2 * c.b) return Seen::Red;
  if (c.b > 0.25 && c.b > 2 * c.r && c.b > 1.5 * c.g) return Seen::Blue;
  const bool yellow = c.r > 0.45 && c.g > 0.45 && c.b < 0.6 * c.g;
  const bool cyan = c.g > 0.45 && c.b > 0.45 && c.r < 0.6 * c.g;
  return yellow || cyan ? Seen::Summon : Seen::Other;
}

struct Probe {
  Seen expected;
  double x, y;  // picture pixels, from the top left
};

// Every unit and summon of the battle's report, where its camera put it on
// the screen (pixels from the bottom left) turned into picture pixels.
std::vector<Probe> ProbesOf(const json& report) {
  const double height = report.at("height").get<double>();
  std::vector<Probe> probes;
  auto add = [&](const json& list, auto expectedOf) {
    if (!list.is_array()) return;
    for (const json& item : list) {
      const json& screen = item.at("screen");
      probes.push_back({expectedOf(item), screen.at(0).get<double>(), height - 1 - screen.at(1).get<double>()});
    }
  };
  add(report.at("units"), [](const json& u) { return u.at("camp").get<int>() == 1 ? Seen::Red : Seen::Blue; });
  add(report.at("summons"), [](const json&) { return Seen::Summon; });
  return probes;
}

// Another object drawn this close may cover the probed one.
bool Crowded(const Probe& probe, const std::vector<Probe>& all) {
  return std::any_of(all.begin(), all.end(), [&](const Probe& other) {
    return &other != &probe && other.expected != probe.expected && std::abs(other.x - probe.x) < 14 &&
           std::abs(other.y - probe.y) < 24;
  });
}

// The frames of a GIF file as colours, row by row from the top left.
struct GifFrames {
  int width = 0, height = 0;
  std::vector<std::vector<engine::Color>> frames;
};

GifFrames ReadGif(const fs::path& file) {
  GifFrames read;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
  if (gif == nullptr) return read;
  if (DGifSlurp(gif) == GIF_OK && gif->SColorMap != nullptr) {
    read.width = gif->SWidth;
    read.height = gif->SHeight;
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      std::vector<engine::Color> pixels;
      for (int p = 0; p < image.ImageDesc.Width * image.ImageDesc.Height; ++p) {
        const GifColorType c = gif->SColorMap->Colors[image.RasterBits[p]];
        pixels.push_back({c.Red / 255.0f, c.Green / 255.0f, c.Blue / 255.0f, 1});
      }
      read.frames.push_back(std::move(pixels));
    }
  }
  DGifCloseFile(gif, &error);
  return read;
}

// The centre of the red pixels (the boss) in a frame; nothing when none is red.
std::optional<std::pair<double, double>> RedCentre(const GifFrames& gif, std::size_t frame) {
  double sumX = 0, sumY = 0, count = 0;
  for (int y = 0; y < gif.height; ++y) {
    for (int x = 0; x < gif.width; ++x) {
      if (Classify(gif.frames[frame][static_cast<std::size_t>(y) * gif.width + x]) != Seen::Red) continue;
      sumX += x;
      sumY += y;
      ++count;
    }
  }
  if (count == 0) return std::nullopt;
  return std::pair{sumX / count, sumY / count};
}

bool Black(engine::Color c) { return c.r < 0.02 && c.g < 0.02 && c.b < 0.02; }

// The effects' colours, unmistakable among units, summons and ground.
bool BeamColour(engine::Color c) { return c.r > 0.85 && c.g > 0.35 && c.g < 0.85 && c.b > 0.25 && c.b < 0.6; }
bool LightningColour(engine::Color c) { return c.b > 0.9 && c.g > 0.5 && c.r > 0.45; }
bool SparkColour(engine::Color c) { return c.r > 0.85 && c.g > 0.35 && c.g < 0.75 && c.b < 0.3; }

class BattleCommandTest : public ::testing::Test {
 protected:
  BattleCommandTest() { engine::Log::SetConsoleOutput(false); }
  ~BattleCommandTest() override { engine::Log::SetConsoleOutput(true); }
  std::string At(const std::string& name) const { return (folder_.Path() / name).string(); }

  testsupport::TempFolder folder_{"tw_battle_command"};
};

TEST_F(BattleCommandTest, TheSnapshotShowsBothCampsAndTheirSummonsWhereTheBattleSaysTheyAre) {
  const Outcome run = Battle({"--seconds", "3", "--snapshot", At("shot.png"), "--sheet", At("sheet.png")});
  ASSERT_EQ(run.code, 0) << run.err;

  // One line a second, with what the battle holds.
  std::vector<std::string> seconds;
  for (const std::string& line : Lines(run.out)) {
    if (line.starts_with("t = ")) seconds.push_back(line);
  }
  ASSERT_EQ(seconds.size(), 3u) << run.out;
  EXPECT_NE(seconds[0].find("units 5 red, 5 blue"), std::string::npos) << seconds[0];
  EXPECT_NE(seconds[2].find("summons in flight"), std::string::npos) << seconds[2];
  EXPECT_NE(seconds[2].find(" ms"), std::string::npos) << seconds[2];

  const json report = json::parse(ReadFile(At("shot.json")));
  EXPECT_NEAR(report.at("time").get<double>(), 3.0, 1e-6);
  const std::optional<engine::Image> decoded = engine::Image::DecodePng(ReadFile(At("shot.png")));
  ASSERT_TRUE(decoded.has_value());
  const engine::Image& shot = *decoded;
  ASSERT_EQ(shot.Width(), report.at("width").get<int>());
  ASSERT_EQ(shot.Height(), report.at("height").get<int>());

  const std::vector<Probe> probes = ProbesOf(report);
  // Sparks of a hit burst may cover whoever was hit.
  auto sparked = [&](const Probe& probe) {
    for (const json& hit : report["effects"]["hits"]) {
      if (std::abs(hit.at(0).get<double>() - probe.x) < 30 &&
          std::abs(shot.Height() - 1 - hit.at(1).get<double>() - probe.y) < 30) {
        return true;
      }
    }
    return false;
  };
  int seen[3] = {0, 0, 0};
  for (const Probe& probe : probes) {
    if (Crowded(probe, probes)) continue;
    const engine::Color c =
        shot.GetPixel(static_cast<int>(std::lround(probe.x)), static_cast<int>(std::lround(probe.y)));
    if (sparked(probe) && SparkColour(c)) continue;
    EXPECT_EQ(Classify(c), probe.expected)
        << "at " << probe.x << "," << probe.y << ": " << c.r << " " << c.g << " " << c.b;
    ++seen[static_cast<int>(probe.expected)];
  }
  EXPECT_GE(seen[0], 2) << "red units probed";
  EXPECT_GE(seen[1], 2) << "blue units probed";
  EXPECT_GE(seen[2], 1) << "summons probed";

  // The sheet holds a frame a second.
  const std::optional<engine::Image> sheet = engine::Image::DecodePng(ReadFile(At("sheet.png")));
  ASSERT_TRUE(sheet.has_value());
  EXPECT_GE(sheet->Width(), 2 * shot.Width());
  EXPECT_GE(sheet->Height(), 2 * shot.Height());
}

TEST_F(BattleCommandTest, AReplayDrawsTheRecordedBattleToTheByteAndShrugsOffBadCommands) {
  const Outcome live = Battle({"--seconds", "2.5", "--record", At("battle.jsonl"), "--sheet", At("live.png")});
  ASSERT_EQ(live.code, 0) << live.err;
  const std::vector<std::string> record = Lines(ReadFile(At("battle.jsonl")));
  ASSERT_EQ(record.size(), 150u);
  EXPECT_EQ(json::parse(record.front()).at("commands").size(), 10u) << record.front();

  ASSERT_EQ(Battle({"--replay", At("battle.jsonl"), "--sheet", At("replay1.png")}).code, 0);
  ASSERT_EQ(Battle({"--replay", At("battle.jsonl"), "--sheet", At("replay2.png")}).code, 0);
  const std::string sheet = ReadFile(At("live.png"));
  ASSERT_FALSE(sheet.empty());
  EXPECT_TRUE(ReadFile(At("replay1.png")) == sheet) << "the replay differs from the recorded battle";
  EXPECT_TRUE(ReadFile(At("replay2.png")) == sheet) << "two replays differ";

  // Unknown uids and sids do nothing; a command that fails is logged with
  // its traceback and the battle goes on as before.
  std::vector<std::string> spoiled = record;
  json frame = json::parse(spoiled[40]);
  frame["commands"].push_back({"kill", 4242});
  frame["commands"].push_back({"fire", 99999, 4242, 1, "bolt"});
  frame["commands"].push_back({"fire", 99998, 1, 4242, "bolt"});
  frame["commands"].push_back({"spawn", 77, 3, "archer", 0, 0});
  frame["commands"].push_back({"dance"});
  spoiled[40] = frame.dump();
  std::ofstream(At("spoiled.jsonl")) << [&] {
    std::string text;
    for (const std::string& line : spoiled) text += line + "\n";
    return text;
  }();
  testsupport::LogRecorder log;
  const Outcome replay = Battle({"--replay", At("spoiled.jsonl"), "--sheet", At("spoiled.png")});
  ASSERT_EQ(replay.code, 0) << replay.err;
  EXPECT_TRUE(ReadFile(At("spoiled.png")) == sheet) << "bad commands changed the battle";
  const std::vector<std::string> errors = log.Messages(engine::LogType::Error);
  ASSERT_EQ(errors.size(), 2u) << replay.err;
  EXPECT_NE(errors[0].find("'spawn' failed"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("stack traceback"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("no battle command 'dance'"), std::string::npos) << errors[1];
  EXPECT_NE(replay.err.find("stack traceback"), std::string::npos) << "the terminal shows the traceback";
}

struct Point {
  double x, y;  // picture pixels, from the top left
};

Point PictureOf(const json& screen, const engine::Image& picture) {
  return {screen.at(0).get<double>(), picture.Height() - 1 - screen.at(1).get<double>()};
}

// How many pixels of the square of that radius around p show the colour.
int CountAround(const engine::Image& picture, Point p, int radius, bool (*colour)(engine::Color)) {
  int n = 0;
  for (int y = static_cast<int>(p.y) - radius; y <= static_cast<int>(p.y) + radius; ++y) {
    for (int x = static_cast<int>(p.x) - radius; x <= static_cast<int>(p.x) + radius; ++x) {
      if (x >= 0 && y >= 0 && x < picture.Width() && y < picture.Height() && colour(picture.GetPixel(x, y))) ++n;
    }
  }
  return n;
}

struct Shot {
  json report;
  engine::Image picture{1, 1};
};

Shot SnapshotAt(const std::string& at, const std::string& file, const std::string& sheet) {
  const Outcome run = Battle({"--seconds", "3", "--snapshot", file, "--at", at, "--sheet", sheet});
  EXPECT_EQ(run.code, 0) << run.err;
  Shot shot;
  shot.report = json::parse(ReadFile(fs::path(file).replace_extension(".json")), nullptr, false);
  if (std::optional<engine::Image> decoded = engine::Image::DecodePng(ReadFile(file))) shot.picture = *decoded;
  return shot;
}

TEST_F(BattleCommandTest, TheBattleShowsBeamsLightningAndHitBurstsWhereItsEffectsAre) {
  // At 2 s archers aim beams along their bolts and mages' lightning flashes.
  const Shot casting = SnapshotAt("2", At("casting.png"), At("sheet1.png"));
  ASSERT_TRUE(casting.report.contains("effects")) << casting.report.dump();
  const json& beams = casting.report["effects"]["beams"];
  const json& lightning = casting.report["effects"]["lightning"];
  ASSERT_GE(beams.size(), 2u);
  ASSERT_GE(lightning.size(), 1u);
  for (const json& beam : beams) {
    const Point from = PictureOf(beam.at("from"), casting.picture), to = PictureOf(beam.at("to"), casting.picture);
    // A bolt may sit on one point of its beam, never on all three.
    int seen = 0;
    for (double t : {0.3, 0.5, 0.7}) {
      seen += CountAround(casting.picture, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, 2,
                          &BeamColour) > 0;
    }
    EXPECT_GE(seen, 2) << "beam " << beam.dump();
  }
  for (const json& middle : lightning) {
    EXPECT_GT(CountAround(casting.picture, PictureOf(middle, casting.picture), 2, &LightningColour), 0)
        << "lightning at " << middle.dump();
  }
  // Away from every effect none of their colours shows: the ground near
  // the field's bottom corner.
  EXPECT_EQ(CountAround(casting.picture, {60, 330}, 8, &BeamColour) +
                CountAround(casting.picture, {60, 330}, 8, &LightningColour),
            0);

  // At 3 s the first shots have landed: sparks burst around who was hit.
  const Shot hit = SnapshotAt("3", At("hit.png"), At("sheet2.png"));
  const json& hits = hit.report["effects"]["hits"];
  ASSERT_GE(hits.size(), 2u) << hit.report.dump();
  for (const json& body : hits) {
    EXPECT_GE(CountAround(hit.picture, PictureOf(body, hit.picture), 24, &SparkColour), 6) << body.dump();
  }
  EXPECT_EQ(CountAround(casting.picture, PictureOf(hits[0], casting.picture), 24, &SparkColour), 0)
      << "no sparks before the hit";
}

TEST_F(BattleCommandTest, PauseAtFreezesEverythingButTheExemptUnitsEffects) {
  const Outcome run =
      Battle({"--seconds", "4", "--pause-at", "2.5", "--gif", At("frozen.gif"), "--snapshot", At("frozen.png"), "--at",
              "3", "--sheet", At("sheet.png"), "--record", At("frozen.jsonl")});
  ASSERT_EQ(run.code, 0) << run.err;
  // The freeze is a command of the record: its replay freezes there too.
  ASSERT_EQ(Battle({"--replay", At("frozen.jsonl"), "--sheet", At("replayed.png")}).code, 0);
  EXPECT_TRUE(ReadFile(At("replayed.png")) == ReadFile(At("sheet.png")));
  const json report = json::parse(ReadFile(At("frozen.json")));
  EXPECT_TRUE(report.at("frozen").get<bool>());
  EXPECT_NEAR(report.at("time").get<double>(), 2.5, 0.02) << "the battle's own time stands still";
  Point hero{-1, -1};
  for (const json& unit : report.at("units")) {
    if (unit.at("uid") == 3)
      hero = {unit.at("screen").at(0).get<double>(), 359 - unit.at("screen").at(1).get<double>()};
  }
  ASSERT_GE(hero.x, 0) << "the exempt unit stands";

  // Frames a second apart after the freeze: only pixels around the exempt
  // unit, where its aura plays on in real time, differ.
  const GifFrames gif = ReadGif(At("frozen.gif"));
  ASSERT_GE(gif.frames.size(), 39u);
  int nearHero = 0, elsewhere = 0;
  for (int y = 0; y < gif.height; ++y) {
    for (int x = 0; x < gif.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * gif.width + x;
      const engine::Color a = gif.frames[28][i], b = gif.frames[38][i];
      if (a == b) continue;
      const bool near = std::abs(x - hero.x) < 40 && std::abs(y - hero.y) < 50;
      ++(near ? nearHero : elsewhere);
    }
  }
  EXPECT_GT(nearHero, 10) << "the exempt unit's aura goes on";
  EXPECT_EQ(elsewhere, 0) << "everything else stands still";
  // Before the freeze the battle moved everywhere.
  int moving = 0;
  for (std::size_t i = 0; i < gif.frames[10].size(); ++i) moving += gif.frames[10][i] == gif.frames[20][i] ? 0 : 1;
  EXPECT_GT(moving, 500);
}

TEST_F(BattleCommandTest, ScriptsThatNeverBeginTheBattleFailTheRunInsteadOfHangingIt) {
  // The content's own scripts from a plain folder, with the battle's start
  // broken the way an author's edit might break it.
  const fs::path lua = folder_.Path() / "lua";
  fs::create_directories(lua);
  for (const auto& file :
       fs::directory_iterator(fs::path(TARNWELL_CONTENT_DIR) / "battle" / "Code" / "Tarnwell" / "Lua")) {
    fs::copy_file(file.path(), lua / file.path().filename());
  }
  std::ofstream(lua / "BattleDemo.lua.txt", std::ios::app) << "\nfunction BattleDemo.Began() error('no battle') end\n";
  testsupport::LogRecorder log;
  const Outcome run = Battle({"--lua-dir", lua.string(), "--seconds", "1", "--sheet", At("sheet.png")});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("without a battle frame"), std::string::npos) << run.err;
  EXPECT_GT(log.Count("no battle"), 0u);
  EXPECT_FALSE(fs::exists(At("sheet.png")));
}

TEST_F(BattleCommandTest, TheBossEntranceGifShowsTheBossGlideToTheFrontThenRise) {
  const Outcome run = Battle({"--setpiece", "boss", "--gif", At("boss.gif"), "--sheet", At("sheet.png")});
  ASSERT_EQ(run.code, 0) << run.err;
  const GifFrames gif = ReadGif(At("boss.gif"));
  ASSERT_EQ(gif.width, 640);
  ASSERT_EQ(gif.height, 360);
  // Ten frames a second for the four seconds a set piece is shown by default.
  ASSERT_GE(gif.frames.size(), 38u);
  // Frame n is taken at about n / 10 s: the glide runs from 0.5 s to 2 s,
  // the rise from 2 s to 2.6 s.
  const auto waiting = RedCentre(gif, 3), glided = RedCentre(gif, 20), risen = RedCentre(gif, 35);
  ASSERT_TRUE(glided && risen) << "the boss stands in view at the front";
  EXPECT_TRUE(!waiting || waiting->first < glided->first - 40) << "before the glide the boss is off to the left";
  EXPECT_NEAR(glided->first, 320, 30) << "the boss glides to the front, in the middle of the view";
  EXPECT_NEAR(risen->first, glided->first, 4);
  EXPECT_LT(risen->second, glided->second - 10) << "then rises";
  // The wide screen shows the 9:16 view in the middle, black bands beside it.
  const auto pixel = [&](std::size_t frame, int x, int y) { return gif.frames[frame][y * gif.width + x]; };
  EXPECT_TRUE(Black(pixel(35, 40, 180)) && Black(pixel(35, 600, 180)));
  EXPECT_FALSE(Black(pixel(35, 320, 350)));
}

TEST_F(BattleCommandTest, ATallScreenShowsTheSetPieceLetterboxedToTheDesignAspect) {
  const Outcome run = Battle({"--setpiece", "boss", "--screen", "1080x2340", "--seconds", "0.5", "--snapshot",
                              At("tall.png"), "--sheet", At("sheet.png")});
  ASSERT_EQ(run.code, 0) << run.err;
  const std::optional<engine::Image> shot = engine::Image::DecodePng(ReadFile(At("tall.png")));
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->Width(), 1080);
  ASSERT_EQ(shot->Height(), 2340);
  // 1080 wide at 9:16 is 1920 high: bands of 210 pixels above and below.
  auto rowIsBlack = [&](int y) {
    for (int x = 0; x < shot->Width(); x += 7) {
      if (!Black(shot->GetPixel(x, y))) return false;
    }
    return true;
  };
  for (int y : {0, 100, 205, 2135, 2250, 2339}) EXPECT_TRUE(rowIsBlack(y)) << "band row " << y;
  int drawnRows = 0;
  for (int y = 215; y < 2125; y += 50) drawnRows += rowIsBlack(y) ? 0 : 1;
  EXPECT_GT(drawnRows, 20) << "the fitted view fills the middle";
}

// The HUD's colours, as the battle's UI package paints them flat.
bool BarGreen(engine::Color c) { return c.g > 0.7 && c.r < 0.35 && c.b < 0.4; }
bool ShieldWhite(engine::Color c) { return c.r > 0.9 && c.g > 0.9 && c.b > 0.9; }
bool TrailOrange(engine::Color c) { return c.r > 0.85 && c.g > 0.35 && c.g < 0.6 && c.b < 0.3; }
bool NumberPink(engine::Color c) { return c.r > 0.9 && c.g > 0.5 && c.g < 0.7 && c.b > 0.75; }

// Pixels of a kind within a rectangle of the picture.
template <class Is>
int Count(const engine::Image& image, Is is, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = std::max(top, 0); y <= std::min(bottom, image.Height() - 1); ++y) {
    for (int x = std::max(left, 0); x <= std::min(right, image.Width() - 1); ++x) n += is(image.GetPixel(x, y)) ? 1 : 0;
  }
  return n;
}

TEST_F(BattleCommandTest, HpBarsWithShieldsHangOverTheUnitsAndNumbersRiseAndFade) {
  const fs::path frames = folder_.Path() / "frames";
  fs::create_directories(frames);
  const Outcome run = Battle({"--seconds", "4", "--snapshot", At("shot.png"), "--at", "3", "--sheet", At("sheet.png"),
                              "--frames", frames.string(), "--fps", "15", "--gif", At("hits.gif")});
  ASSERT_EQ(run.code, 0) << run.err;
  // The sheet and the GIF show the same HUD: bars in the sheet; numbers in
  // some of the GIF's frames, gone again in others.
  const std::optional<engine::Image> sheet = engine::Image::DecodePng(ReadFile(At("sheet.png")));
  ASSERT_TRUE(sheet);
  EXPECT_GT(Count(*sheet, BarGreen, 0, 0, sheet->Width() - 1, sheet->Height() - 1), 100);
  const GifFrames gif = ReadGif(At("hits.gif"));
  ASSERT_GE(gif.frames.size(), 40u);
  const auto pinkish = [](engine::Color c) { return c.r > 0.85 && c.g > 0.45 && c.g < 0.75 && c.b > 0.65; };
  std::size_t withNumbers = 0;
  for (const auto& frame : gif.frames) withNumbers += std::any_of(frame.begin(), frame.end(), pinkish) ? 1 : 0;
  EXPECT_GT(withNumbers, 0u);
  EXPECT_LT(withNumbers, gif.frames.size());
  // From the first battle frame to the last, both ends included.
  EXPECT_NE(run.out.find("wrote 61 frames"), std::string::npos) << run.out;

  // Over every unit's head its bar, green for its HP and white for a shield.
  const json report = json::parse(ReadFile(At("shot.json")));
  const std::optional<engine::Image> shot = engine::Image::DecodePng(ReadFile(At("shot.png")));
  ASSERT_TRUE(shot);
  int bars = 0, shields = 0;
  for (const json& unit : report.at("units")) {
    const int x = static_cast<int>(unit.at("head").at(0).get<double>());
    const int y = shot->Height() - 1 - static_cast<int>(unit.at("head").at(1).get<double>());
    bars += Count(*shot, BarGreen, x - 12, y - 8, x + 12, y) > 0 ? 1 : 0;
    if (unit.at("shield").get<int>() > 0) shields += Count(*shot, ShieldWhite, x - 12, y - 8, x + 12, y) > 0 ? 1 : 0;
  }
  EXPECT_EQ(bars, static_cast<int>(report.at("units").size()));
  EXPECT_GE(shields, 2);

  // Frame by frame (15 a second): the first number of the battle rises and
  // fades within half a second; a bar's trail shows while it slides.
  std::vector<engine::Image> pictures;
  for (int i = 1; i <= 61; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", i);
    std::optional<engine::Image> picture = engine::Image::DecodePng(ReadFile(frames / name));
    ASSERT_TRUE(picture) << name;
    pictures.push_back(std::move(*picture));
  }
  std::size_t first = 0;
  while (first < pictures.size() && Count(pictures[first], NumberPink, 0, 0, 639, 359) == 0) ++first;
  ASSERT_LT(first + 8, pictures.size()) << "no number shown";
  // Where the number first shows: the topmost of its pixels.
  int topY = 360, topX = 0;
  for (int y = 0; y < 360 && topY == 360; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (NumberPink(pictures[first].GetPixel(x, y))) {
        topY = y;
        topX = x;
        break;
      }
    }
  }
  const auto highest = [&](const engine::Image& picture) {
    for (int y = topY - 30; y <= topY + 10; ++y) {
      if (Count(picture, NumberPink, topX - 20, y, topX + 30, y) > 0) return y;
    }
    return 1000;
  };
  EXPECT_LT(highest(pictures[first + 2]), topY) << "the number rises";
  EXPECT_EQ(Count(pictures[first + 8], NumberPink, topX - 20, topY - 30, topX + 30, topY + 10), 0)
      << "and has faded half a second later";
  int trails = 0;
  for (const engine::Image& picture : pictures) trails += Count(picture, TrailOrange, 0, 0, 639, 359) > 0 ? 1 : 0;
  EXPECT_GT(trails, 0) << "a trail slides after a hit";
}

TEST_F(BattleCommandTest, BadArgumentsAreOneErrorLineAndExitTwo) {
  std::ofstream(At("broken.jsonl")) << R"({"frame": 1, "dt": 0.0166, "commands": []})"
                                    << "\n{ not json\n";
  std::ofstream(At("gap.jsonl")) << R"({"frame": 2, "dt": 0.0166, "commands": []})"
                                 << "\n";
  std::ofstream(At("nameless.jsonl")) << R"({"frame": 1, "dt": 0.0166, "commands": [[1, 2]]})"
                                      << "\n";
  std::ofstream(At("still.jsonl")) << R"({"frame": 1, "dt": 0, "commands": []})"
                                   << "\n";
  fs::create_directories(folder_.Path() / "empty-root");
  const std::vector<std::vector<std::string>> cases = {
      {"--seconds", "-1"},
      {"--seconds", "0"},
      {"--seconds", "61"},
      {"--seconds", "nan"},
      {"--at", "1"},
      {"--snapshot", At("x.png"), "--seconds", "2", "--at", "3"},
      {"--record", At("r.jsonl"), "--replay", At("gap.jsonl")},
      {"--replay", At("gap.jsonl"), "--seconds", "2"},
      {"--replay", At("missing.jsonl")},
      {"--replay", At("broken.jsonl")},
      {"--replay", At("gap.jsonl")},
      {"--replay", At("nameless.jsonl")},
      {"--replay", At("still.jsonl")},
      {"--root", At("nowhere")},
      {"--root", At("empty-root")},
      {"--lua-dir", At("nowhere")},
      {"--frames", "3"},
      {"--fps", "15"},
      {"--frames", folder_.Path().string(), "--fps", "0"},
      {"--seconds", "2", "--seconds", "3"},
      {"--setpiece", "nosuch"},
      {"--setpiece", "boss", "--replay", At("gap.jsonl")},
      {"--screen", "0x5"},
      {"--screen", "640"},
      {"--screen", "9000x100"},
      {"--screen", "-4x5"},
      {"--pause-at", "-1"},
      {"--pause-at", "4", "--seconds", "3"},
      {"--pause-at", "1", "--replay", At("gap.jsonl")},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    const Outcome outcome = Battle(args);
    EXPECT_EQ(outcome.code, 2) << shown << "\n" << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << shown << "\n" << outcome.err;
    EXPECT_TRUE(outcome.err.starts_with("tarnwell battle: ")) << shown << "\n" << outcome.err;
  }
  EXPECT_FALSE(fs::exists("battle-sheet.png")) << "a refused command wrote nothing";
}

}  // namespace
