/*
 * Checks the texture record, which shows a region of a shared image, and the loader that displays
 * such records. A record can be encoded to PNG, decoded again and disposed, and its destroy method
 * decides whether disposing lets go of the pixels. ProbeLoader overrides the loading hooks and
 * logs each call, so the loader test can check both what is shown and the order in which content
 * is loaded and freed.
 */
#include "ui/texture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/object.h"

namespace ui {
namespace {

// 4 x 2: the left half red, the right half half-transparent blue.
std::shared_ptr<const engine::Image> Halves() {
  auto image = std::make_shared<engine::Image>(4, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Rows are stored one after another, four pixels each. The blue is stored as 0x80 with alpha
      // 0x80, so dividing by alpha gives full blue at about half opacity.
      image->Data()[y * 4 + x] = x < 2 ? 0xffff0000u : 0x80000080u;  // premultiplied
    }
  }
  return image;
}

TEST(UiTexture, PngBytesRoundTripThroughTheRecordAndARegionCopiesOnlyItsPixels) {
  const auto whole = std::make_shared<Texture>(Halves());
  const std::string png = whole->EncodePng();
  std::string problem;
  const auto decoded = Texture::FromPng(png, &problem);
  ASSERT_NE(decoded, nullptr) << problem;
  EXPECT_EQ(decoded->Width(), 4);
  EXPECT_EQ(decoded->Height(), 2);
  EXPECT_EQ(decoded->Pixels()->Pixels(), whole->Pixels()->Pixels());

  // A sprite on the right half, asked for more than the atlas has: clipped.
  const Texture sprite(Halves(), TextureRegion{2, 0, 5, 9});
  // The rectangle asked for 5 x 9 from x = 2, but the 4 x 2 image has only 2 x 2 left there.
  EXPECT_EQ(sprite.Region(), (TextureRegion{2, 0, 2, 2}));
  const auto spritePng = Texture::FromPng(sprite.EncodePng());
  ASSERT_NE(spritePng, nullptr);
  EXPECT_EQ(spritePng->Width(), 2);
  EXPECT_FLOAT_EQ(spritePng->GetPixel(0, 0).b, 1.0f);
  EXPECT_NEAR(spritePng->GetPixel(1, 1).a, 0.5f, 0.01f);
  // Positions count from the region's corner, so with a width of 2, x = 2 is already past its
  // edge.
  EXPECT_EQ(sprite.GetPixel(2, 0), engine::Color::Clear());  // outside the region

  EXPECT_EQ(Texture::FromPng("not a png", &problem), nullptr);
  EXPECT_NE(problem.find("not a PNG"), std::string::npos);
}

TEST(UiTexture, DisposingLetsGoOfThePixelsUnlessTheyOutliveTheRecord) {
  const auto pixels = Halves();
  Texture made(pixels, DestroyMethod::Destroy);
  Texture lent(pixels, DestroyMethod::ReleaseTemp);
  Texture lasting(pixels, DestroyMethod::None);
  for (Texture* texture : {&made, &lent, &lasting}) texture->Dispose();
  EXPECT_EQ(made.Pixels(), nullptr);
  EXPECT_EQ(lent.Pixels(), nullptr);
  EXPECT_NE(lasting.Pixels(), nullptr);
  EXPECT_TRUE(made.Disposed());
  // A disposed record still answers, showing nothing.
  EXPECT_EQ(made.Width(), 4);
  EXPECT_EQ(made.GetPixel(0, 0), engine::Color::Clear());
  EXPECT_TRUE(made.EncodePng().empty());
  // An exact count shows that the other two records dropped their references instead of merely
  // answering null.
  EXPECT_EQ(pixels.use_count(), 2);  // the test's and the lasting record's
}

// Reports what the toolkit asks of it.
class ProbeLoader : public Loader {
 public:
  std::vector<std::string> calls;
  std::shared_ptr<Texture> next = std::make_shared<Texture>(Halves());

 protected:
  void LoadExternal() override {
    calls.push_back("load " + Url());
    if (Url() == "bad") {
      OnExternalLoadFailure();
    } else {
      // Reports success from inside the load call, so the texture is in place when SetUrl returns.
      OnExternalLoadSuccess(next);
    }
  }
  void FreeExternal(const std::shared_ptr<Texture>& texture) override {
    calls.push_back(std::string("free ") + (texture == next ? "shown" : "other"));
  }
  void LoadFromPackage(const std::string& itemUrl) override {
    calls.push_back("package " + itemUrl);
    // Loads a different item from the one asked for; PackageItem then reports the swapped address.
    LoadPackageItem(itemUrl + "_alt");
  }
};

TEST(UiLoader, OutsideContentIsShownFreedBeforeTheAddressChangesAndPackageItemsMayBeSwapped) {
  ProbeLoader loader;
  loader.SetUrl("file.png");
  EXPECT_EQ(loader.GetTexture(), loader.next);
  EXPECT_TRUE(loader.HasExternalContent());
  loader.SetIcon("ui://pkg/item");
  EXPECT_EQ(loader.GetTexture(), nullptr);
  EXPECT_EQ(loader.PackageItem(), "ui://pkg/item_alt");
  loader.SetUrl("bad");
  // The failed load leaves neither the earlier package item nor outside content.
  EXPECT_EQ(loader.PackageItem(), "");
  EXPECT_FALSE(loader.HasExternalContent());
  loader.SetUrl("");  // nothing held: nothing freed, nothing loaded
  EXPECT_EQ(loader.calls,
            (std::vector<std::string>{"load file.png", "free shown", "package ui://pkg/item", "load bad"}));
}

}  // namespace
}  // namespace ui
