// A render image made by the scripts of a running client (`tarnwell run`'s
// start-up): a model under its model root shows in the placeholder's texture
// once switched on, and stays on the hidden layer outside the render.

#include <gtest/gtest.h>

#include <string>

#include "engine/camera.h"
#include "support/shipped_runtime.h"
#include "ui/native_image.h"
#include "ui/object.h"

namespace {

using testsupport::ShippedRuntime;

TEST(RunRenderImageLua, ScriptsShowAModelInAUiPlaceholder) {
  ShippedRuntime client;
  client.WriteScript("Main.lua.txt", "function Main() end\n");
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(client.StartScripts());
  ui::Object holder;
  holder.SetSize(40.5f, 30.9f);
  lua::State& lua = *client.Scripts();
  ASSERT_TRUE(lua.SetGlobal("holder", engine::Handle<ui::Object>(&holder)));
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
  client.Frames(3);
  ASSERT_NE(holder.NativeObject(), nullptr);
  const auto& texture = holder.NativeObjectAs<ui::NativeImage>()->Texture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width(), 40);
  EXPECT_EQ(texture->Height(), 30);
  EXPECT_GT(texture->GetPixel(20, 15).a, 0.9f) << "the model is in the picture";
  EXPECT_EQ(texture->GetPixel(1, 1).a, 0) << "transparent around it";
  EXPECT_EQ(lua.DoString<int>("return hero.Layer").value_or(-1), 10);
  EXPECT_TRUE(lua.DoString("image:Dispose()"));
  EXPECT_EQ(holder.NativeObject(), nullptr);
}

}  // namespace
