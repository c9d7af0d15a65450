// Contact sheets: frames in their cells, each with a caption under it.

#include <gtest/gtest.h>

#include "engine/contact_sheet.h"

namespace {

engine::Image Solid(int width, int height, engine::Color color) {
  engine::Image image(width, height);
  image.Fill(color);
  return image;
}

// Pixels in a band brighter than the sheet's dark background: the caption's ink.
int Ink(const engine::Image& sheet, int x0, int y0, int width, int height) {
  int ink = 0;
  for (int y = y0; y < y0 + height; ++y) {
    for (int x = x0; x < x0 + width; ++x) ink += sheet.GetPixel(x, y).r > 0.5f;
  }
  return ink;
}

TEST(ContactSheetTest, FramesSitInRowsWithTheirCaptionsBelow) {
  const std::vector<engine::SheetFrame> frames = {{Solid(40, 30, {1, 0, 0, 1}), "t = 0.50 s"},
                                                  {Solid(40, 30, {0, 1, 0, 1}), "t = 1.00 s"},
                                                  {Solid(20, 10, {0, 0, 1, 1}), ""}};
  const engine::Image sheet = engine::ContactSheet(frames, 2);
  // Cells 40 x 30 with 8-pixel gaps and 22-pixel caption bands, two rows.
  ASSERT_EQ(sheet.Width(), 8 + 2 * 48);
  ASSERT_EQ(sheet.Height(), 8 + 2 * 60);
  EXPECT_EQ(sheet.GetPixel(8 + 20, 8 + 15), (engine::Color{1, 0, 0, 1}));
  EXPECT_EQ(sheet.GetPixel(56 + 20, 8 + 15), (engine::Color{0, 1, 0, 1}));
  EXPECT_EQ(sheet.GetPixel(8 + 10, 68 + 5), (engine::Color{0, 0, 1, 1}));
  EXPECT_NE(sheet.GetPixel(8 + 30, 68 + 20), (engine::Color{0, 0, 1, 1}));  // a smaller frame leaves the cell's rest
  EXPECT_GT(Ink(sheet, 8, 38, 40, 22), 20);
  EXPECT_GT(Ink(sheet, 56, 38, 40, 22), 20);
  EXPECT_EQ(Ink(sheet, 8, 98, 40, 22), 0);  // no caption, no ink
  EXPECT_EQ(engine::ContactSheet(frames, 2).EncodePng(), sheet.EncodePng());
}

TEST(ContactSheetTest, NoFramesOrASheetTooLargeGiveNothing) {
  EXPECT_TRUE(engine::ContactSheet({}, 3).Empty());
  std::vector<engine::SheetFrame> wide(3, {Solid(4000, 10, {1, 1, 1, 1}), "x"});
  EXPECT_TRUE(engine::ContactSheet(wide, 3).Empty());
}

}  // namespace
