#include "scripthost/lua_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/engine_fixture.h"
#include "scripthost/script_source.h"

namespace {

namespace fs = std::filesystem;
using Tarnwell::LuaLoader;
using Tarnwell::ScriptAsset;

// Asset paths to texts; each asset it hands out counts as held until its
// holder is released.
class FakeSource final : public Tarnwell::ScriptSource {
 public:
  explicit FakeSource(std::map<std::string, std::string> assets) : assets_(std::move(assets)) {}
  std::optional<ScriptAsset> Read(std::string_view assetPath) override {
    // Recorded before the lookup, so misses show up in the list too.
    asked.emplace_back(assetPath);
    auto found = assets_.find(std::string(assetPath));
    if (found == assets_.end()) return std::nullopt;
    ++*held;
    // A shared pointer with a deleter runs it even when it holds null, so the count drops when the
    // last owner lets go. The lambda has its own share of held, which stays valid if the source is
    // destroyed first.
    return ScriptAsset{found->second, std::shared_ptr<void>(nullptr, [held = held](void*) { --*held; })};
  }
  std::string Describe() const override { return "fake"; }

  std::vector<std::string> asked;
  std::shared_ptr<int> held = std::make_shared<int>(0);

 private:
  std::map<std::string, std::string> assets_;
};

TEST(LuaLoader, ScriptNamesBecomeAssetPathsBindingFolderFirst) {
  auto source = std::make_shared<FakeSource>(std::map<std::string, std::string>{
      {"Assets/Code/Tarnwell/Lua/Main.lua.txt", "main"},
      {"Assets/Code/Tarnwell/Lua/Logic/Battle.lua.txt", "battle"},
      {"Assets/Code/Tarnwell/LuaBinding/Lua/tolist.lua.txt", "binding"},
      {"Assets/Code/Tarnwell/Lua/tolist.lua.txt", "shadowed"},
  });
  LuaLoader loader(source);
  struct Case {
    const char* name;
    std::optional<std::string> bytes;
  };
  const std::vector<Case> cases = {
      {"Main", "main"},      {"Main.lua.txt", "main"},  {"Logic/Battle", "battle"},
      {"tolist", "binding"}, {"Missing", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(loader.ReadFile(c.name), c.bytes);
  }
  source->asked.clear();
  loader.ReadFile("Main");
  EXPECT_EQ(source->asked, (std::vector<std::string>{"Assets/Code/Tarnwell/LuaBinding/Lua/Main.lua.txt",
                                                     "Assets/Code/Tarnwell/Lua/Main.lua.txt"}));
}

TEST(LuaLoader, LoadedAssetsStayHeldUntilClear) {
  auto source = std::make_shared<FakeSource>(
      std::map<std::string, std::string>{{"Assets/Code/Tarnwell/Lua/Main.lua.txt", "main"}});
  LuaLoader loader(source);
  loader.ReadFile("Main");
  loader.ReadFile("Main");
  // Reading the same name twice holds two assets, since the loader keeps one holder for each
  // successful read.
  EXPECT_EQ(*source->held, 2);
  EXPECT_EQ(loader.HeldAssetCount(), 2u);
  loader.Clear();
  EXPECT_EQ(*source->held, 0);
  EXPECT_EQ(loader.HeldAssetCount(), 0u);
}

TEST(LuaLoader, SearchPathNamesAreReadFromDiskInsideTheirFolder) {
  enginetest::TempRoot root;
  root.Write("lua/a.lua", "first");
  root.Write("lua/sub/b.lua", "nested");
  root.Write("more/a.lua", "second");
  root.Write("more/c.lua", "only in more");
  root.Write("secret.lua", "outside");
  LuaLoader loader(nullptr);
  EXPECT_EQ(loader.AddSearchPath((root.Path() / "lua").string()), "");
  EXPECT_EQ(loader.AddSearchPath((root.Path() / "more").string() + "/"), "");
  struct Case {
    const char* name;
    std::optional<std::string> bytes;
  };
  const std::vector<Case> cases = {
      {"a#A", "first"},      // the first search path wins
      {"a.lua#A", "first"},  // ".lua" is dropped before the pattern adds it
      {"sub/b#A", "nested"},
      {"c#A", "only in more"},
      {"missing#A", std::nullopt},
      {"../secret#A", std::nullopt},  // may not leave the search path's folder
      {"#A", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(loader.ReadFile(c.name), c.bytes);
  }
}

TEST(LuaLoader, ASearchPathMustBeAFullPath) {
  LuaLoader loader(nullptr);
  EXPECT_EQ(loader.AddSearchPath("relative/lua"), "relative/lua is not a full path");
  EXPECT_TRUE(loader.SearchPaths().empty());
  EXPECT_EQ(loader.AddSearchPath("/data/lua"), "");
  // Adding a path again succeeds without storing it twice. An empty string means success, and a
  // failure returns its message.
  EXPECT_EQ(loader.AddSearchPath("/data/lua"), "");
  EXPECT_EQ(loader.SearchPaths(), (std::vector<std::string>{"/data/lua/?.lua"}));
}

TEST(LuaLoader, AddBundleKeepsTheBundleUnderItsShortName) {
  enginetest::TempRoot root;
  root.Write("data/lua/lua_logic.unity3d", "bundle bytes");
  const std::string dataPath = (root.Path() / "data").string() + "/";
  LuaLoader loader(nullptr);
  // The given name is lowered to match the file on disk, and the short name drops both folder and
  // extension.
  EXPECT_TRUE(loader.AddBundle("Lua/Lua_Logic.unity3d", dataPath));
  EXPECT_TRUE(loader.HasBundle("lua_logic"));
  EXPECT_FALSE(loader.AddBundle("lua/missing.unity3d", dataPath));
  EXPECT_FALSE(loader.AddBundle("../outside.unity3d", dataPath));
}

TEST(FolderScriptSource, ServesItsPrefixFromTheFolderAndRefusesWaysOut) {
  enginetest::TempRoot root;
  root.Write("lua/Main.lua.txt", "main");
  root.Write("secret.lua.txt", "outside");
  // The link points back to the root, so link/secret.lua.txt names a real file and can only be
  // refused for where it leads.
  fs::create_directory_symlink(root.Path(), root.Path() / "lua" / "link");
  Tarnwell::FolderScriptSource source(root.Path() / "lua", "Assets/Code/Tarnwell/Lua/");
  struct Case {
    const char* path;
    bool found;
  };
  // What follows the prefix is looked up inside the folder. In the double-slash case that rest is
  // "/etc/passwd", an absolute path, which would replace the folder if simply joined to it.
  const std::vector<Case> cases = {
      {"Assets/Code/Tarnwell/Lua/Main.lua.txt", true},
      {"Assets/Code/Tarnwell/LuaBinding/Lua/Main.lua.txt", false},  // another prefix
      {"Assets/Code/Tarnwell/Lua/../secret.lua.txt", false},
      {"Assets/Code/Tarnwell/Lua//etc/passwd", false},
      {"Assets/Code/Tarnwell/Lua/link/secret.lua.txt", false},  // a link leading out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(source.Read(c.path).has_value(), c.found);
  }
}

}  // namespace
