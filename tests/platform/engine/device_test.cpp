/*
 * Checks the facts an engine reports about its device: the folders derived from the root, the host
 * defaults, and the values a device.json in the root puts in their place. The fixture builds its
 * engine at the first E() call, so a test that needs a device file writes it before that call.
 * Restart() drops the engine, and the next E() builds another on the same root. The random
 * generator is tested by itself, without an engine.
 */
#include <set>

#include "engine_fixture.h"

namespace {

class DeviceTest : public enginetest::EngineTest {};

TEST_F(DeviceTest, PathsLieUnderTheRoot) {
  const engine::Device& d = E().GetDevice();
  const std::string root = root_.Path().string();
  EXPECT_EQ(d.DataPath(), root);
  EXPECT_EQ(d.StreamingAssetsPath(), root + "/package");
  EXPECT_EQ(d.PersistentDataPath(), root + "/data");
  EXPECT_EQ(d.TemporaryCachePath(), root + "/cache");
  EXPECT_TRUE(std::filesystem::is_directory(d.PersistentDataPath()));
  EXPECT_TRUE(std::filesystem::is_directory(d.TemporaryCachePath()));
}

// `tarnwell run --root some/dir` hands the engine a relative root; the folders
// must still name the same place once something joins them with other paths.
TEST_F(DeviceTest, ARelativeRootGivesAbsoluteFolders) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(root_.Path().parent_path());
  // The root given here is only the last part of the path, so it resolves only while the working
  // directory is the parent folder. The directory is put back before the checks, so a path that
  // was still relative would fail them.
  engine::Engine relative(engine::EngineOptions{.root = root_.Path().filename()});
  std::filesystem::current_path(before);
  const engine::Device& d = relative.GetDevice();
  EXPECT_TRUE(std::filesystem::path(d.PersistentDataPath()).is_absolute());
  EXPECT_TRUE(std::filesystem::equivalent(d.PersistentDataPath(), root_.Path() / "data"));
  EXPECT_TRUE(std::filesystem::equivalent(d.StreamingAssetsPath(), root_.Path() / "package"));
}

TEST_F(DeviceTest, HostDefaultsWithoutADeviceFile) {
  const engine::Device& d = E().GetDevice();
  EXPECT_EQ(d.Platform(), "Android");
  EXPECT_GT(d.RamMb(), 0);
  EXPECT_FALSE(d.Model().empty());
  EXPECT_FALSE(d.Identifier().empty());
  EXPECT_FALSE(d.OperatingSystem().empty());
  EXPECT_EQ(d.NetworkReachability(), engine::Reachability::LocalArea);
  EXPECT_TRUE(d.LoadProblem().empty());
}

TEST_F(DeviceTest, DeviceFileOverridesTheHost) {
  root_.Write("device.json", R"({"platform": "IPhonePlayer", "model": "Phone 9", "id": "abc", "ramMb": 1800,
      "os": "iOS 17", "deviceType": "Handheld", "reachability": "Carrier", "language": "Chinese",
      "screenWidth": 750, "screenHeight": 1334})");
  const engine::Device& d = E().GetDevice();
  EXPECT_EQ(d.Platform(), "IPhonePlayer");
  EXPECT_EQ(d.Model(), "Phone 9");
  EXPECT_EQ(d.Identifier(), "abc");
  EXPECT_EQ(d.RamMb(), 1800);
  EXPECT_EQ(d.OperatingSystem(), "iOS 17");
  EXPECT_EQ(d.NetworkReachability(), engine::Reachability::Carrier);
  EXPECT_EQ(d.Language(), "Chinese");
  EXPECT_EQ(d.Screen().width, 750);
  EXPECT_TRUE(d.LoadProblem().empty());
}

TEST_F(DeviceTest, BadDeviceFileValuesAreReportedAndIgnored) {
  struct Case {
    const char* json;
    const char* mentions;
  } cases[] = {{"not json", "not a JSON object"},
               {R"({"ramMb": "lots", "model": "M"})", "ramMb"},
               {R"({"reachability": "Wifi"})", "reachability"},
               {R"({"ramMb": -5})", "ramMb"}};
  for (const Case& c : cases) {
    // Drops the engine of the previous case, so the E() below builds one that meets the new file.
    // Without this, the later cases would still look at the first engine's device.
    Restart();
    root_.Write("device.json", c.json);
    const engine::Device& d = E().GetDevice();
    EXPECT_NE(d.LoadProblem().find(c.mentions), std::string::npos) << c.json;
    // For the last case this shows that -5 was not taken over, as it would fail the comparison.
    EXPECT_GT(d.RamMb(), 0) << c.json;
    EXPECT_EQ(d.Platform(), "Android");
  }
}

TEST(Random, RangesAsTheEngineGivesThem) {
  engine::Random random;
  random.InitState(7);
  std::set<int> ints;
  // The fixed seed makes the run repeatable, and 2000 draws over four values leave practically no
  // chance of missing one.
  for (int i = 0; i < 2000; ++i) {
    const int v = random.Range(0, 4);
    EXPECT_TRUE(v >= 0 && v < 4);
    ints.insert(v);
    const float f = random.Range(-1.0f, 1.0f);
    // Unlike the int overload, the float overload may return its upper bound.
    EXPECT_TRUE(f >= -1.0f && f <= 1.0f);
  }
  EXPECT_EQ(ints.size(), 4u);  // max excluded, every other value reached
  // Equal bounds give that bound, although an int maximum is otherwise excluded.
  EXPECT_EQ(random.Range(5, 5), 5);
  EXPECT_EQ(random.Range(2.5f, 2.5f), 2.5f);
}

}  // namespace
