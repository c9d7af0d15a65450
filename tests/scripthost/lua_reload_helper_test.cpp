/*
 * Checks how edited Lua sources get into a running game: one call runs just the files whose
 * last-write time changed since the previous look, the other restarts all scripts. The sources lie
 * under Code/Tarnwell/Lua, apart from the folder the main script is loaded from. The remembered
 * times are static, so the fixture forgets them before and after each test.
 */
#include "scripthost/lua_reload_helper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "script_host_support.h"

namespace {

namespace fs = std::filesystem;
using Tarnwell::LuaReloadHelper;

class LuaReloadHelperTest : public scripthost_test::ScriptHostTest {
 protected:
  LuaReloadHelperTest() { LuaReloadHelper::Forget(); }
  ~LuaReloadHelperTest() override { LuaReloadHelper::Forget(); }
  // A source file of the scripts with a last-write time `age` seconds ago.
  void WriteSource(const std::string& relative, const std::string& text, int age) {
    root_.Write("Code/Tarnwell/Lua/" + relative, text);
    // Files written in quick succession could carry equal times, so each gets a clearly different
    // age.
    fs::last_write_time(root_.Path() / "Code/Tarnwell/Lua" / relative,
                        fs::file_time_type::clock::now() - std::chrono::seconds(age));
  }
};

TEST_F(LuaReloadHelperTest, RunsTheFilesThatChangedSinceTheLastLook) {
  WriteScript("Main.lua.txt", "");
  Lua().InitStart(false);
  WriteSource("a.lua", "a = (a or 0) + 1", 100);
  WriteSource("Logic/b.lua", "b = (b or 0) + 1", 100);
  EXPECT_TRUE(LuaReloadHelper::ReloadLuaFile().empty());  // the first look only remembers
  WriteSource("Logic/b.lua", "b = (b or 0) + 10", 50);
  WriteSource("Logic/c.lua", "c = 1", 50);
  // b.lua went from 100 to 50 seconds old and c.lua is new; a.lua is unchanged and left out.
  EXPECT_EQ(LuaReloadHelper::ReloadLuaFile(), (std::vector<std::string>{"Logic/b.lua", "Logic/c.lua"}));
  EXPECT_FALSE(Global<int>("a"));
  // 10 and not 11, because the first look did not run the file.
  EXPECT_EQ(Global<int>("b"), 10);
  EXPECT_EQ(Global<int>("c"), 1);
  const auto lines = log_.Messages(engine::LogType::Log);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "更新文件：Logic/b.lua"), lines.end());
  EXPECT_TRUE(LuaReloadHelper::ReloadLuaFile().empty());  // nothing changed since
  EXPECT_TRUE(log_.Errors().empty());
}

TEST_F(LuaReloadHelperTest, ReloadAllFileRestartsTheScripts) {
  WriteScript("Main.lua.txt", "function restart() restarted = true end");
  Lua().InitStart(false);
  LuaReloadHelper::ReloadAllFile();
  EXPECT_EQ(Global<bool>("restarted"), true);
}

}  // namespace
