#include <gtest/gtest.h>

#include "assets/asset.h"
#include "assets/asset_script_source.h"
#include "assets/assets_lua.h"
#include "assets/instantiate_object.h"
#include "engine/engine_lua.h"
#include "loading_test_support.h"
#include "lua/binding.h"
#include "scripthost/lua_loader.h"

using assets_test::LoadingTest;
using assets_test::StandardContent;
using assets_test::TestBundle;
using assets_test::WriteFile;
using namespace Strata;

namespace {

constexpr const char* kMain = "Assets/Code/Tarnwell/Lua/Main.lua.txt";

class ScriptsFromBundlesTest : public LoadingTest {
 protected:
  void SetUp() override {
    std::vector<TestBundle> content = StandardContent();
    content.push_back(
        {"lua.bundle", {{kMain, "Started = true"}, {"Assets/Code/Tarnwell/Lua/Logic/Battle.lua.txt", "return 7"}}, {}});
    Install(content);
  }
};

}  // namespace

TEST_F(ScriptsFromBundlesTest, TheScriptLoaderReadsScriptAssetsAndHoldsThemUntilCleared) {
  Tarnwell::LuaLoader loader(std::make_shared<AssetScriptSource>(engine_));
  EXPECT_EQ(loader.ReadFile("Main.lua.txt"), "Started = true");
  EXPECT_EQ(loader.ReadFile("Logic/Battle"), "return 7");
  EXPECT_EQ(loader.HeldAssetCount(), 2u);
  std::shared_ptr<Asset> main = Asset::Cache().at(kMain);
  EXPECT_EQ(main->referenceCount(), 1);

  // A script no manifest lists comes from the package itself.
  WriteFile(dir_ / "package" / "Assets" / "Code" / "Tarnwell" / "Lua" / "Loose.lua.txt", "Loose = 1");
  EXPECT_EQ(loader.ReadFile("Loose"), "Loose = 1");
  EXPECT_EQ(loader.ReadFile("Nowhere"), std::nullopt);
  EXPECT_EQ(loader.HeldAssetCount(), 2u);

  loader.Clear();
  EXPECT_EQ(main->referenceCount(), 0);
  ASSERT_TRUE(StepUntil([] { return Asset::Cache().empty(); }));
  EXPECT_EQ(main->status, LoadableStatus::Unloaded);
}

TEST_F(ScriptsFromBundlesTest, ScriptsSeeTheAssetPackageUnderItsClassNames) {
  lua::State lua(lua::StateOptions{});
  engine::RegisterEngineLua(lua);
  RegisterAssetsLua(lua);
  ASSERT_TRUE(lua.DoString(R"(
    Asset.LoadAsync("Assets/A/One.txt", AssetType.Text, function(asset)
      Loaded = asset.asset.Text
      Status = asset.status
      asset:Release()
    end)
    Instance = InstantiateObject.InstantiateAsync("Assets/Prefabs/Cube.prefab")
    Version = StrataInfo.GetVersion()
    Missing = Asset.LoadAsync("Assets/Nowhere.txt", AssetType.Text)
  )"));
  ASSERT_TRUE(StepUntil([&] {
    return lua.GetGlobal<std::string>("Loaded").has_value() &&
           lua.DoString<bool>("return Instance.isDone").value_or(false);
  }));
  EXPECT_EQ(lua.GetGlobal<std::string>("Loaded"), "one");
  EXPECT_EQ(lua.GetGlobal<int>("Status"), static_cast<int>(LoadableStatus::SuccessToLoad));
  EXPECT_EQ(lua.GetGlobal<std::string>("Version"), "1");
  EXPECT_EQ(lua.DoString<bool>("return Missing == nil"), true);
  EXPECT_EQ(lua.DoString<std::string>("return Instance.result.Name"), "Cube");
  EXPECT_EQ(lua.DoString<bool>("return Instance.status == OperationStatus.Success"), true);
  ASSERT_TRUE(lua.DoString("Instance:Destroy()"));
  ASSERT_TRUE(StepUntil([] { return Asset::Cache().empty(); }));
}
