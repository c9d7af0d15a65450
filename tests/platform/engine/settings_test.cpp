/*
 * Checks how settings live through an engine restart and how files reach the disk. Most settings
 * tests store values, call Restart and read them again, so what they compare has passed through
 * data/settings.json; others plant that file by hand and look at what loading makes of it. The
 * last two tests need no engine: in a temporary folder they exercise the write and rename helpers,
 * which return an empty string for success and a description for failure.
 */
#include <filesystem>

#include "engine_fixture.h"

namespace {

class SettingsTest : public enginetest::EngineTest {
 protected:
  std::filesystem::path File() const { return root_.Path() / "data" / "settings.json"; }
};

TEST_F(SettingsTest, ValuesSurviveARestart) {
  engine::Settings& s = E().GetSettings();
  s.SetInt("memoryLv", 3);
  // 0.1 has no exact binary form, so the file must hold enough digits to give back the identical
  // float.
  s.SetFloat("volume", 0.1f);
  s.SetString("name", "测试 \"quoted\"");
  // Set and deleted within the same frame, so the key must not show up after the restart.
  s.SetInt("gone", 1);
  s.DeleteKey("gone");
  E().Step();  // written at the end of the frame
  EXPECT_TRUE(std::filesystem::exists(File()));
  Restart();
  engine::Settings& again = E().GetSettings();
  EXPECT_EQ(again.GetInt("memoryLv"), 3);
  EXPECT_EQ(again.GetFloat("volume"), 0.1f);  // exactly the same float
  EXPECT_EQ(again.GetString("name"), "测试 \"quoted\"");
  EXPECT_FALSE(again.HasKey("gone"));
  EXPECT_TRUE(again.LoadProblem().empty());
}

TEST_F(SettingsTest, ShutdownWritesWithoutAFrame) {
  E().GetSettings().SetInt("loadResLv", 5);
  // No Step has run since the change, so only the shutdown can have written it.
  Restart();
  EXPECT_EQ(E().GetSettings().GetInt("loadResLv"), 5);
}

TEST_F(SettingsTest, TypesDoNotMix) {
  engine::Settings& s = E().GetSettings();
  s.SetInt("i", 7);
  s.SetFloat("f", 2.0f);
  s.SetString("s", "x");
  // A getter of the wrong type must give the default passed below, -1 or "d": "i" read as a float
  // is -1, not 7. If 2.0 were written as 2 it would come back as an int, and GetFloat("f") would
  // give -1.
  struct Case {
    const char* key;
    int asInt;
    float asFloat;
    const char* asString;
  } cases[] = {{"i", 7, -1, "d"}, {"f", -1, 2.0f, "d"}, {"s", -1, -1, "x"}, {"missing", -1, -1, "d"}};
  Restart();  // also through the file: 2.0 stays a float
  for (const Case& c : cases) {
    EXPECT_EQ(E().GetSettings().GetInt(c.key, -1), c.asInt) << c.key;
    EXPECT_EQ(E().GetSettings().GetFloat(c.key, -1), c.asFloat) << c.key;
    EXPECT_EQ(E().GetSettings().GetString(c.key, "d"), c.asString) << c.key;
  }
}

TEST_F(SettingsTest, DamagedFileIsReportedAndReplacedByEmptySettings) {
  // A cut-off object, valid JSON that is not an object, an empty file, and bytes that are no JSON
  // at all.
  const char* damaged[] = {"{\"memoryLv\": 3", "[1, 2]", "", "\x01\x02garbage"};
  for (const char* text : damaged) {
    Restart();
    // Planted between Restart and GetSettings: written any earlier, the file could be overwritten
    // when the old engine shuts down; any later, it would not be what gets loaded.
    root_.Write("data/settings.json", text);
    std::vector<std::string> errors;
    const auto id = engine::Log::AddMainThreadListener([&](const engine::LogLine& line) {
      if (line.type == engine::LogType::Error) errors.push_back(line.message);
    });
    engine::Settings& s = E().GetSettings();
    // Removed right after the load, since the callback holds a reference to errors, which ends
    // with this iteration. Only the load itself is listened to, and it must log exactly one error.
    engine::Log::RemoveListener(id);
    EXPECT_FALSE(s.LoadProblem().empty()) << text;
    EXPECT_EQ(errors.size(), 1u) << text;
    EXPECT_FALSE(s.HasKey("memoryLv"));
    EXPECT_EQ(enginetest::ReadFile(File()), "{}\n") << text;              // replaced by empty settings
    EXPECT_EQ(enginetest::ReadFile(File().string() + ".damaged"), text);  // old bytes kept aside
    // The replacement has to be usable: a value set now survives a restart, and that load finds no
    // problem.
    s.SetInt("memoryLv", 2);
    Restart();
    EXPECT_EQ(E().GetSettings().GetInt("memoryLv"), 2);
    EXPECT_TRUE(E().GetSettings().LoadProblem().empty());
  }
}

// A stored number beyond the float range was converted to float regardless
// (undefined behaviour, which clang's sanitizer stops at).
TEST_F(SettingsTest, NumbersBeyondTheFloatRangeAreIgnoredAndReported) {
  // The largest float is about 3.4e38, so -3.5e38 lies just beyond it on the negative side. All
  // three numbers fit in a double.
  for (const char* number : {"1e300", "-3.5e38", "1e39"}) {
    Restart();
    root_.Write("data/settings.json", std::string(R"({"big": )") + number + R"(, "ok": 1.5})");
    engine::Settings& s = E().GetSettings();
    // Only the offending key is dropped; "ok" from the same file is still read.
    EXPECT_FALSE(s.HasKey("big")) << number;
    EXPECT_EQ(s.GetFloat("ok"), 1.5f);
    EXPECT_NE(s.LoadProblem().find("'big' is out of range"), std::string::npos) << s.LoadProblem();
  }
}

TEST(AtomicWrite, LeavesNoTemporaryFiles) {
  enginetest::TempRoot root;
  // The folder "sub" does not exist yet, so the first write has to create it. The second replaces
  // an existing file.
  const auto file = root.Path() / "sub" / "f.txt";
  EXPECT_EQ(engine::WriteFileAtomically(file, "one"), "");
  EXPECT_EQ(engine::WriteFileAtomically(file, "two"), "");
  EXPECT_EQ(enginetest::ReadFile(file), "two");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(file.parent_path())) ++entries;
  // A temporary file left beside f.txt would make this 2.
  EXPECT_EQ(entries, 1);
  // A folder where the file should be: reported, not thrown.
  std::filesystem::create_directories(root.Path() / "dir");
  EXPECT_NE(engine::WriteFileAtomically(root.Path() / "dir", "x"), "");
}

// The one rename that publishes every written file: the new content in
// place, or a clear failure with the old file and the source untouched.
TEST(DurableRename, PublishesTheFileOrSaysWhyAndTouchesNothing) {
  namespace fs = std::filesystem;
  enginetest::TempRoot root;
  const fs::path target = root.Path() / "kept.txt";
  struct Case {
    const char* name;
    std::string source;  // "" : no source file
    fs::path to;
    const char* failure;  // "" : succeeds
  };
  const Case cases[] = {
      {"replaces the old file", "new", target, ""},
      {"no source", "", target, "cannot flush"},
      {"folder of the target missing", "new", root.Path() / "absent" / "kept.txt", "cannot rename"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root.Write("kept.txt", "old");
    // Removed and written anew in each round, so that no case sees what an earlier one left
    // behind.
    const fs::path source = root.Path() / "written.tmp";
    fs::remove(source);
    if (!c.source.empty()) root.Write("written.tmp", c.source);
    const std::string failure = engine::RenameDurably(source, c.to);
    if (*c.failure == '\0') {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(enginetest::ReadFile(c.to), c.source);
      EXPECT_FALSE(fs::exists(source));
    } else {
      EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
      // Reads target, not c.to: when the folder is missing, c.to has no file, and the old one must
      // still be intact.
      EXPECT_EQ(enginetest::ReadFile(target), "old");
      // A failed rename leaves the source as it was: present for the missing folder, absent where
      // there was none to begin with.
      EXPECT_EQ(fs::exists(source), !c.source.empty());
    }
  }
}

}  // namespace
