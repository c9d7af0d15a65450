// Models in UI made by the scripts of a running client (`tarnwell run`'s
// start-up): a render image shows a model under its model root in the
// placeholder's texture once switched on, and keeps it on the hidden layer
// outside the render; PrefabLoader shows pooled models from the content's
// bundles in a placeholder and gives them back; a template with baked light
// maps merges them into the scene's table when a script makes it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/camera.h"
#include "engine/image.h"
#include "engine/scene.h"
#include "resources/game_object_pool.h"
#include "resources/object_pool_manager.h"
#include "support/shipped_runtime.h"
#include "ui/go_wrapper.h"
#include "ui/native_image.h"
#include "ui/object.h"
#include "ui/toolkit.h"
#include "ui/ui_raster.h"

namespace {

using testsupport::ShippedRuntime;

TEST(RunRenderImageLua, ScriptsShowAModelInAUiPlaceholder) {
  ShippedRuntime client;
  // Main is empty because the test drives the scripts itself through DoString, which needs a
  // started script state but nothing from Main.
  client.WriteScript("Main.lua.txt", "function Main() end\n");
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(client.StartScripts());
  ui::Object holder;
  // The fractions are deliberate: the texture must come out at 40 by 30, so sizes are cut down to
  // whole pixels, not rounded up to 41 by 31.
  holder.SetSize(40.5f, 30.9f);
  lua::State& lua = *client.Scripts();
  // The script gets a handle to an object owned by this function, so the holder has to outlive its
  // use by the scripts.
  ASSERT_TRUE(lua.SetGlobal("holder", engine::Handle<ui::Object>(&holder)));
  // The hero is put under the model root before ReSetLayer, which is the call that has to reach
  // it, and moved 5 units along z from the root. RenderSwitch comes last, once there is a model to
  // show.
  ASSERT_TRUE(lua.DoString(R"lua(
    local rig = Object.Create("HeroRig", nil)
    rig:AddComponent("Camera")
    image = RenderImage.New(holder, rig)
    hero = Object.Create("Hero", image.modelRoot)
    hero:AddComponent("MeshRenderer")
    image:SetRootLocalPosition(0, 0, 5)
    image:ReSetLayer()
    image:RenderSwitch(0)
  )lua"));
  // The picture is made as frames run, so the holder is looked at only after a few of them.
  client.Frames(3);
  ASSERT_NE(holder.NativeObject(), nullptr);
  const auto& texture = holder.NativeObjectAs<ui::NativeImage>()->Texture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width(), 40);
  EXPECT_EQ(texture->Height(), 30);
  // Pixel (20, 15) is the middle of the 40 by 30 texture, where the hero has to appear; the corner
  // pixel below shows that the background stays clear.
  EXPECT_GT(texture->GetPixel(20, 15).a, 0.9f) << "the model is in the picture";
  EXPECT_EQ(texture->GetPixel(1, 1).a, 0) << "transparent around it";
  // Outside the render the hero has to be back on layer 10. The default of -1 makes a failed
  // script call fail the check as well.
  EXPECT_EQ(lua.DoString<int>("return hero.Layer").value_or(-1), 10);
  // Disposing of the image must also take the native object off the holder, which itself lives on.
  EXPECT_TRUE(lua.DoString("image:Dispose()"));
  EXPECT_EQ(holder.NativeObject(), nullptr);
}

// The demo content with a ring model and a hut with baked light maps in its
// resource bundle, installed as built-in bundles.
class RunPrefabLoaderLua : public ::testing::Test {
 protected:
  RunPrefabLoaderLua() {
    namespace fs = std::filesystem;
    // The demo content is copied so that the extra prefabs can be added without touching the
    // shared original.
    const fs::path source = client.Root() / "source";
    fs::copy(ShippedRuntime::DemoContent(), source, fs::copy_options::recursive);
    const fs::path effects = source / "package" / "Assets/ResSource/Effects";
    fs::create_directories(effects / "fx");
    // The temporary stream closes at the end of the statement, so the prefab is complete on disk
    // before the bundles are built from this folder.
    std::ofstream(effects / "fx" / "ring.prefab") << R"({"name": "Ring", "components": [{"class": "MeshRenderer",
        "fields": {"proxy": "box", "size": [2, 2, 2], "color": [1, 0.5, 0]}}]})";
    // The light map indices here count within the template's own two maps: Floor uses 0, the
    // ground map, and Roof uses 1, the hut map. They become scene indices only when the hut is
    // made.
    std::ofstream(effects / "Hut.prefab") << R"({"name": "Hut",
      "components": [{"class": "PrefabLMData", "fields": {"isAwake": true, "destroyIsClear": true,
        "m_Lightmaps": ["Maps/Ground.png", "Maps/Hut.png"], "m_Lightmaps2": ["Maps/GroundDir.png", "Maps/HutDir.png"],
        "m_RendererInfo": [{"renderer": {"ref": "Hut/Floor"}, "lightmapIndex": 0, "lightmapOffsetScale": [1, 1, 0, 0]},
                           {"renderer": {"ref": "Hut/Roof"}, "lightmapIndex": 1,
                            "lightmapOffsetScale": [0.5, 0.5, 0.5, 0]}]}}],
      "children": [{"name": "Floor", "components": [{"class": "MeshRenderer"}]},
                   {"name": "Roof", "components": [{"class": "MeshRenderer"}]}]})";
    // An empty string means success. EXPECT is used because the fatal ASSERT macros cannot be used
    // in a constructor.
    EXPECT_EQ(client.InstallBuiltInBundles(source), "");
    client.WriteScript("Main.lua.txt", "function Main() end\n");
  }

  ShippedRuntime client;
};

TEST_F(RunPrefabLoaderLua, ScriptsShowAPooledModelInAPlaceholderAndGiveItBack) {
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(client.StartScripts());
  ui::Graph holder;
  holder.SetSize(60, 60);
  lua::State& lua = *client.Scripts();
  ASSERT_TRUE(lua.SetGlobal("holder", engine::Handle<ui::Object>(&holder)));
  // The pooled model is not expected at once: WrapTarget may stay nil for some frames after this
  // call returns.
  ASSERT_TRUE(lua.DoString(R"lua(
    ringPath = "Assets/ResSource/Effects/fx/ring.prefab"
    wrapper = PrefabLoader.AddPrefabOnPool(nil, holder, ringPath, Vector3.New(10, 10, 10), Vector3.New(0, 0, 0),
                                           Vector3.New(0, 0, 0))
  )lua"));
  client.StepUntil([&] { return lua.DoString<bool>("return wrapper.WrapTarget ~= nil").value_or(false); }, 300);
  // StepUntil also ends when its 300 steps run out, so the condition is asserted again before
  // anything relies on the ring.
  ASSERT_TRUE(lua.DoString<bool>("return wrapper.WrapTarget ~= nil").value_or(false));
  auto* pools = AppFacade::Instance().GetManager<Tarnwell::ObjectPoolManager>(Tarnwell::ManagerName::ObjectPool);
  ASSERT_NE(pools, nullptr);
  // The pool goes by the prefab's file name without folder or extension, while ResPath keeps the
  // full path.
  ASSERT_NE(pools->GetPool("ring"), nullptr);
  EXPECT_EQ(pools->GetPool("ring")->ResPath(), "Assets/ResSource/Effects/fx/ring.prefab");

  // The ring is drawn at the placeholder's centre, 20 units across.
  engine::Image picture(60, 60);
  ui::DrawObject(ui::Toolkit::Default(), holder, picture);
  const engine::Color centre = picture.GetPixel(30, 30);
  EXPECT_NEAR(centre.r, 1, 0.02);
  EXPECT_NEAR(centre.g, 0.5, 0.02);
  // The box is 2 units wide and scaled by 10, so it spans 20 to 40 around the centre at 30; y = 45
  // lies 5 past its edge.
  EXPECT_EQ(picture.GetPixel(30, 45).a, 0) << "nothing outside the ring";

  // The ring is kept in a global before the bind, so it can be compared afterwards and handed
  // back. Returning it takes the same path it was loaded by, which leads to its pool.
  ASSERT_TRUE(lua.DoString(R"lua(
    ring = wrapper.WrapTarget
    PrefabLoader.BindGoWrapper(wrapper, holder, nil, Vector3.New(1, 1, 1), Vector3.New(0, 0, 0), Vector3.New(0, 0, 0))
    keptOld = wrapper.WrapTarget == ring
    PrefabLoader.ReturnGoWrapperPrefab(ring, ringPath)
  )lua"));
  client.Frames(2);
  EXPECT_TRUE(client.Global<bool>("keptOld").value_or(false)) << "binding none keeps the object shown";
  EXPECT_EQ(pools->GetPoolCurSize("ring"), 1) << "the ring is back in its pool";
  // A pooled object is switched off while it waits. The default is true so that a failed call does
  // not pass for an inactive ring.
  EXPECT_FALSE(lua.DoString<bool>("return ring.ActiveSelf").value_or(true));

  // Over frames: the function is called once with the new object, then let go of.
  ASSERT_TRUE(lua.DoString(R"lua(
    calls, held = 0, setmetatable({}, {__mode = "v"})
    held[1] = function(made) calls = calls + 1; madeName = made.Name end
    later = PrefabLoader.AddShaderObject(nil, holder, "Effects/fx/ring", Vector3.New(1, 1, 1), Vector3.New(0, 0, 0),
                                         Vector3.New(0, 0, 0), held[1])
  )lua"));
  client.StepUntil([&] { return client.Global<int>("calls").value_or(0) > 0; }, 300);
  // The extra frames give a repeated call the chance to show up before the count is compared with
  // 1.
  client.Frames(3);
  EXPECT_EQ(client.Global<int>("calls").value_or(0), 1);
  EXPECT_TRUE(
      lua.DoString<bool>("return later.WrapTarget ~= nil and later.WrapTarget.Name == madeName").value_or(false));
  EXPECT_TRUE(lua.DoString<bool>("collectgarbage(); collectgarbage(); return held[1] == nil").value_or(false))
      << "the function is released after its call";
}

TEST_F(RunPrefabLoaderLua, ScriptsFillA3DLoaderFromTheApplicationsBuiltInTemplates) {
  // Written before Start so that the client finds it, and asked for below as "UI/Stage", without
  // the Resources folder or the extension.
  client.WritePackageFile("Resources/UI/Stage.prefab", R"({"name": "Stage"})");
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(client.StartScripts());
  ui::Loader3D loader;
  loader.SetSize(50, 50);
  lua::State& lua = *client.Scripts();
  ASSERT_TRUE(lua.SetGlobal("loader", engine::Handle<ui::Loader3D>(&loader)));
  // The name is stored only if the loader holds the very object that was returned. A path with no
  // template has to give nil instead of raising an error, since an error would make DoString fail.
  ASSERT_TRUE(lua.DoString(R"lua(
    stage = PrefabLoader.AddGameObject(loader, "UI/Stage")
    shown = loader.WrapTarget == stage and stage.Name
    missing = PrefabLoader.GetGameObject("UI/Nothing") == nil
  )lua"));
  EXPECT_EQ(client.Global<std::string>("shown").value_or(""), "Stage");
  EXPECT_EQ(loader.ContentWidth(), 100);
  EXPECT_TRUE(client.Global<bool>("missing").value_or(false));
}

TEST_F(RunPrefabLoaderLua, ATemplatesLightMapsJoinTheScenesTableSharingOnesAlreadyThere) {
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(client.StartScripts());
  // The scene already has sky at 0 and ground at 1, so the hut's ground map is a duplicate and its
  // second map is new.
  client.Engine().SetLightmaps({{"Maps/Sky.png", "Maps/SkyDir.png"}, {"Maps/Ground.png", "Maps/GroundDir.png"}});
  lua::State& lua = *client.Scripts();
  // Making the hut is enough to merge its maps; the script calls nothing else before it reads the
  // renderers' indices.
  ASSERT_TRUE(lua.DoString(R"lua(
    hut = ResourceMgrEx.Instance:Instantiate("Assets/ResSource/Effects/Hut.prefab")
    local function index(part) return hut.Transform:Find(part).Object:GetComponent("MeshRenderer").lightmapIndex end
    floorIndex, roofIndex = index("Floor"), index("Roof")
  )lua"));
  EXPECT_EQ(client.Global<int>("floorIndex").value_or(-9), 1) << "the ground light map already in the table";
  // The hut's own index 1 becomes 2, because its map is appended after the two entries already
  // there.
  EXPECT_EQ(client.Global<int>("roofIndex").value_or(-9), 2);
  const std::vector<engine::LightmapData> expected = {{"Maps/Sky.png", "Maps/SkyDir.png"},
                                                      {"Maps/Ground.png", "Maps/GroundDir.png"},
                                                      {"Maps/Hut.png", "Maps/HutDir.png"}};
  // Comparing the whole table shows that the ground map was not added twice and that the existing
  // entries kept their places, on which other renderers' indices depend.
  EXPECT_EQ(client.Engine().Lightmaps(), expected);
}

}  // namespace
