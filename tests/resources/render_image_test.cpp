// A model rendered into a UI placeholder: the texture's size, the rig's
// camera, the layer switch around each render (checked by pixels), the
// once-only blend factor, light-effect profiles and their references, and
// disposal.

#include <gtest/gtest.h>

#include <memory>

#include "engine/camera.h"
#include "engine/post_processing.h"
#include "engine/raster.h"
#include "engine/renderer.h"
#include "resources/render_image.h"
#include "resources_fixture.h"
#include "ui/engine_link.h"
#include "ui/object.h"

namespace resources_test {
namespace {

using ResManager::RenderImage;

// Both names are relative to the packed folder: the fixture writes them below source/res, so kGlow
// loads as "Assets/ResSource/Effects/Glow.asset", which is Res(kGlow).
const std::string kGlow = "Effects/Glow.asset";
const std::string kDim = "Effects/Dim.asset";

class RenderImageTest : public ResourcesTest {
 protected:
  RenderImageTest()
      : ResourcesTest({{kGlow, R"({"effects": [{"type": "bloom", "settings": {"intensity": 2}}]})"},
                       {kDim, R"({"effects": [{"type": "colorGrading"}]})"}}) {
    hook_ = ui::DriveWithEngine(E());
    // The fractions are deliberate: the texture is expected to be 64 by 48, so 64.8 is cut down
    // and not rounded to 65.
    holder_.SetSize(64.8f, 48.3f);
    rig_ = E().CreateObject("Rig");
    rig_->AddComponent<engine::Camera>();
    // Layer and volume start disabled, so a test that finds them enabled knows that SetLightEffect
    // did it.
    rig_->AddComponent<engine::PostProcessLayer>()->SetEnabled(false);
    rig_->AddComponent<engine::PostProcessVolume>()->SetEnabled(false);
  }
  // The image goes first, while the rig, the placeholder and the hook still exist. The base
  // destructor shuts the engine down after this body, so the hook can still be removed here.
  ~RenderImageTest() override {
    image_.reset();
    E().RemoveFrameHook(hook_);
  }
  // Built on first use, so a test can change the rig before the constructor looks at it. Later
  // calls return the same object, even after Dispose().
  RenderImage& Image() {
    if (!image_) image_ = std::make_unique<RenderImage>(&holder_, rig_);
    return *image_;
  }
  // A red box 5 units in front of the rig's camera, below the model root.
  engine::Object* AddModel() {
    engine::Object* model = E().CreateObject("Hero", Image().ModelRoot());
    model->GetTransform().SetLocalPosition({0, 0, 5});
    model->AddComponent<engine::MeshRenderer>()->GetMaterial().SetMainColor({1, 0, 0, 1});
    return model;
  }
  // Reads image_ directly, so Image() must have run and its texture must exist. For 64 by 48 this
  // is pixel (32, 24), where the model from AddModel lies.
  engine::Color Centre() const {
    const auto& texture = *image_->Texture();
    return texture.GetPixel(texture.Width() / 2, texture.Height() / 2);
  }

  ui::Object holder_;
  engine::Object* rig_ = nullptr;
  std::unique_ptr<RenderImage> image_;
  engine::HookId hook_{};
};

TEST_F(RenderImageTest, MakesATextureOfThePlaceholdersSizeAndPlacesTheCamera) {
  RenderImage& image = Image();
  ASSERT_NE(image.Texture(), nullptr);
  EXPECT_EQ(image.Texture()->Width(), 64);
  EXPECT_EQ(image.Texture()->Height(), 48);
  ASSERT_NE(holder_.NativeObject(), nullptr);
  EXPECT_EQ(holder_.NativeObjectAs<ui::NativeImage>()->Texture(), image.Texture());
  engine::Camera* camera = image.Camera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->GetTransform().Position(), RenderImage::kCameraPosition);
  // The mask has a single bit set, so this camera draws nothing but the render layer.
  EXPECT_EQ(camera->cullingMask, 1 << RenderImage::RENDER_LAYER);
  EXPECT_FALSE(camera->Enabled()) << "it renders only when told";
  ASSERT_NE(image.ModelRoot(), nullptr);
  EXPECT_EQ(image.ModelRoot()->GetObject().Name(), "model_root");
  EXPECT_EQ(image.ModelRoot()->Parent()->GetObject().Name(), "RenderImage");
  EXPECT_EQ(image.ModelRoot()->Parent()->Parent(), &camera->GetTransform());
  EXPECT_EQ(image.Model(), nullptr);
}

// The children are created before the first Image() call. Pointer equality shows that the
// constructor adopted the existing "model_root" and did not make a second one.
TEST_F(RenderImageTest, TakesTheRigsOwnRenderRootAndModelRoot) {
  engine::Object* root = E().CreateObject("RenderImage", &rig_->GetTransform());
  engine::Object* modelRoot = E().CreateObject("model_root", &root->GetTransform());
  EXPECT_EQ(Image().ModelRoot(), &modelRoot->GetTransform());
}

TEST_F(RenderImageTest, TheModelShowsOnlyInTheVisibleRenderAndNeverOnOtherCameras) {
  // A camera of the scene looking at the same spot, keeping the hidden layer out.
  engine::Object* eye = E().CreateObject("Main Camera");
  auto* main = eye->AddComponent<engine::Camera>();
  // Every layer but the hidden one stays in this mask, so a model left on the render layer after
  // its render would show up on the screen.
  main->cullingMask = ~(1 << RenderImage::HIDDEN_LAYER);
  eye->GetTransform().SetPosition(RenderImage::kCameraPosition);
  engine::Object* model = AddModel();
  // The model was added after the image was built, so its layer has to be set by this call.
  Image().ReSetLayer();
  EXPECT_EQ(model->Layer(), RenderImage::HIDDEN_LAYER);
  const auto screenShowsModel = [&] {
    const engine::Image screen = engine::DrawScreen(E(), {});
    const engine::Color c = screen.GetPixel(screen.Width() / 2, screen.Height() / 2);
    return c.r > 0.5f && c.g < 0.2f;
  };
  Frames(1);
  EXPECT_EQ(Centre().a, 0) << "off: the picture is cleared";
  // Switching on through 0 takes two frames: the first leaves the picture empty and moves
  // CanRender() to 1, the second draws the model.
  Image().RenderSwitch(0);
  Frames(1);
  EXPECT_EQ(Centre().a, 0) << "arming: still empty";
  EXPECT_EQ(Image().CanRender(), 1);
  Frames(1);
  EXPECT_GT(Centre().r, 0.5f) << "on: the model";
  EXPECT_LT(Centre().g, 0.2f);
  EXPECT_EQ(model->Layer(), RenderImage::HIDDEN_LAYER) << "hidden again right after the render";
  EXPECT_FALSE(screenShowsModel());
  Image().RenderSwitch(-1);
  Frames(1);
  EXPECT_EQ(Centre().a, 0);
  // Turned on directly after -1: the cleared entries are skipped, nothing shows.
  Image().RenderSwitch(1);
  Frames(2);
  EXPECT_EQ(Centre().a, 0);
  EXPECT_EQ(model->Layer(), RenderImage::HIDDEN_LAYER);
}

TEST_F(RenderImageTest, AnInactiveRigKeepsItsLastPicture) {
  AddModel();
  Image().RenderSwitch(0);
  Frames(2);
  ASSERT_GT(Centre().r, 0.5f);
  // The order matters: with an active rig, RenderSwitch(-1) would clear the picture on the next
  // frame, as the test above shows. Deactivating the rig first leaves the red pixel in place.
  rig_->SetActive(false);
  Image().RenderSwitch(-1);
  Frames(2);
  EXPECT_GT(Centre().r, 0.5f);
}

TEST_F(RenderImageTest, TheBlendFactorIsAppliedOnceAtTheFirstVisibleRender) {
  AddModel();
  engine::Material& material = Image().Image()->GetMaterial();
  Image().Set_BlendSrcFactor(1);
  Frames(2);
  EXPECT_EQ(material.GetFloat("_BlendSrcFactor"), ui::NativeImage::kDefaultBlendSrcFactor) << "not while off";
  // There is no arming frame here: switching straight to 1 and then calling ReSetLayer makes the
  // very next frame the one that applies the factor.
  Image().RenderSwitch(1);
  Image().ReSetLayer();
  Frames(1);
  EXPECT_EQ(material.GetFloat("_BlendSrcFactor"), 1);
  // 7 is a marker: if the factor were applied again in the next two frames, it would be back at 1.
  material.SetFloat("_BlendSrcFactor", 7);
  Frames(2);
  EXPECT_EQ(material.GetFloat("_BlendSrcFactor"), 7) << "applied once, then cleared";
}

TEST_F(RenderImageTest, LightEffectsHoldOneProfileAndAQualityChangeRemakesTheTexture) {
  auto* volume = rig_->GetComponent<engine::PostProcessVolume>();
  auto* layer = rig_->GetComponent<engine::PostProcessLayer>();
  // Kept for comparison: the first call, with quality 2, must leave this texture alone, while the
  // change from 2 to 3 must replace it.
  const auto first = Image().Texture();
  Image().SetLightEffect(kGlow, 2);
  EXPECT_EQ(Image().Texture(), first) << "the first call only records the quality";
  ASSERT_NE(volume->Profile(), nullptr);
  EXPECT_EQ(volume->Profile()->Effects().at(0).type, "bloom");
  EXPECT_TRUE(volume->Enabled());
  EXPECT_TRUE(layer->Enabled());
  EXPECT_EQ(References(Res(kGlow)), 1);

  // One call changes both things: the new quality remakes the texture, which the native image must
  // then show, and the new profile gives back the reference on the old one.
  Image().SetLightEffect(kDim, 3);
  EXPECT_NE(Image().Texture(), first);
  EXPECT_EQ(Image().Texture()->Width(), 64);
  EXPECT_EQ(holder_.NativeObjectAs<ui::NativeImage>()->Texture(), Image().Texture());
  EXPECT_EQ(volume->Profile()->Effects().at(0).type, "colorGrading");
  EXPECT_EQ(References(Res(kGlow)), 0) << "given back once, not twice";
  EXPECT_EQ(References(Res(kDim)), 1);

  Problems problems;
  // This asset exists but holds plain text, so the load works and the profile check fails. The old
  // profile must not stay behind on the volume.
  Image().SetLightEffect("Mats/Stone.mat", 3);
  EXPECT_FALSE(volume->Enabled());
  EXPECT_FALSE(layer->Enabled());
  EXPECT_EQ(volume->Profile(), nullptr);
  EXPECT_TRUE(problems.Mention("is not a post-processing profile"));
  Image().SetLightEffect(kDim, 3);
  Image().SetLightEffect("", 3);
  EXPECT_FALSE(volume->Enabled());

  // image_ is still set after this, so the Image() calls below read the disposed object and do not
  // build a new one.
  Image().Dispose();
  EXPECT_EQ(References(Res(kDim)), 0);
  EXPECT_EQ(holder_.NativeObject(), nullptr);
  EXPECT_EQ(Image().Texture(), nullptr);
  Frames(2);  // no render after disposal
}

TEST_F(RenderImageTest, APlaceholderWithoutSizeOrARigWithoutCameraShowsNothing) {
  // Listens before the images are built, so that messages logged by their constructors are caught
  // too.
  Problems problems;
  ui::Object empty;
  engine::Object* bare = E().CreateObject("Bare");
  RenderImage sizeless(&empty, rig_);
  EXPECT_EQ(sizeless.Texture(), nullptr);
  RenderImage cameraless(&holder_, bare);
  EXPECT_EQ(cameraless.Camera(), nullptr);
  // With no camera to act on, these calls and the frames after them must simply pass without a
  // crash.
  cameraless.SetCameraLocalPosition(1, 2, 3);
  cameraless.RenderSwitch(1);
  Frames(2);
  EXPECT_TRUE(problems.Mention("the placeholder has no size"));
  EXPECT_TRUE(problems.Mention("has no camera"));
}

}  // namespace
}  // namespace resources_test
