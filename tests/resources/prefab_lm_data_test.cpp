// Baked light maps of templates merged into the scene's table: shared
// textures, appended entries, remapped renderer indexes, removal that leaves
// other instances' entries and indexes alone, and content with bad indexes.

#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "platform/engine/engine_fixture.h"
#include "resources/prefab_lm_data.h"

namespace {

using engine::LightmapData;
using ResManager::PrefabLMData;

// A template "Hut" whose children "Wall" and "Roof" use its light maps 1 and 0.
engine::Template HutTemplate(bool isAwake, const std::string& lightmaps, const std::string& directions,
                             int roofIndex = 0) {
  // The two lists arrive as JSON text, and colour and direction textures are paired by position.
  // Each lightmapIndex counts within the template's own list, and merging turns it into an index
  // of the scene's table. The Wall is fixed on 1; the Roof's index is a parameter so that a test
  // can pass one out of range.
  const std::string text = R"({"name": "Hut", "components": [{"class": "PrefabLMData", "fields": {
      "isAwake": )" + std::string(isAwake ? "true" : "false") +
                           R"(, "destroyIsClear": true,
      "m_Lightmaps": )" + lightmaps +
                           R"(, "m_Lightmaps2": )" + directions + R"(,
      "m_RendererInfo": [
        {"renderer": {"ref": "Hut/Wall"}, "lightmapIndex": 1, "lightmapOffsetScale": [0.5, 0.5, 0.25, 0]},
        {"renderer": {"ref": "Hut/Roof"}, "lightmapIndex": )" +
                           std::to_string(roofIndex) + R"(,
         "lightmapOffsetScale": [1, 0.5, 0, 0.5]}]}}],
    "children": [{"name": "Wall", "components": [{"class": "MeshRenderer"}]},
                 {"name": "Roof", "components": [{"class": "MeshRenderer"}]}]})";
  std::string problem;
  auto parsed = engine::Template::Parse(text, &problem);
  EXPECT_TRUE(parsed) << problem;
  return *parsed;
}

class PrefabLMDataTest : public enginetest::EngineTest {
 protected:
  // The template names its component by class, so the class must be registered before a template
  // is instantiated.
  PrefabLMDataTest() { engine::ComponentClasses::Register<PrefabLMData>("PrefabLMData"); }

  engine::Renderer& Part(engine::Object& hut, const char* name) {
    // Neither the child nor its renderer is checked for null; HutTemplate supplies both for "Wall"
    // and "Roof".
    return *hut.GetTransform().Find(name)->GetObject().GetComponent<engine::Renderer>();
  }
};

TEST_F(PrefabLMDataTest, MergeSharesKnownTexturesAndAppendsNewOnes) {
  E().SetLightmaps({{"Maps/Ground.png", "Maps/GroundDir.png"}, {"Maps/Shared.png", "Maps/SharedDir.png"}});
  // Sharing goes by the colour texture alone: Maps/Shared.png is found although the template pairs
  // it with another direction texture, and the table keeps its own SharedDir.
  engine::Object* hut = E().Instantiate(
      HutTemplate(true, R"(["Maps/Shared.png", "Maps/Hut.png"])", R"(["Maps/OtherDir.png", "Maps/HutDir.png"])"));

  const std::vector<LightmapData> expected = {{"Maps/Ground.png", "Maps/GroundDir.png"},
                                              {"Maps/Shared.png", "Maps/SharedDir.png"},
                                              {"Maps/Hut.png", "Maps/HutDir.png"}};
  EXPECT_EQ(E().Lightmaps(), expected);
  // The list names the entry this instance appended, 2, and not the shared entry 1.
  EXPECT_EQ(hut->GetComponent<PrefabLMData>()->m_LightMapIndexList, std::vector<int>{2});
  EXPECT_EQ(Part(*hut, "Roof").lightmapIndex, 1);  // its light map 0 is the shared one
  // The Wall's own index 1 is Maps/Hut.png, which was appended at 2.
  EXPECT_EQ(Part(*hut, "Wall").lightmapIndex, 2);
  EXPECT_EQ(Part(*hut, "Wall").lightmapScaleOffset, (engine::Vector4{0.5f, 0.5f, 0.25f, 0}));
}

TEST_F(PrefabLMDataTest, RemovalKeepsWhatOthersStillUseAndDoesNotShiftIndexes) {
  const engine::Template hut = HutTemplate(true, R"(["Maps/A.png", "Maps/B.png"])", R"(["", ""])");
  const engine::Template tower = HutTemplate(true, R"(["Maps/C.png", "Maps/D.png"])", R"(["", ""])");
  engine::Object* first = E().Instantiate(hut);
  engine::Object* second = E().Instantiate(hut);
  engine::Object* third = E().Instantiate(tower);
  // The second hut finds A and B in the table and adds nothing, so three instances make 4 entries,
  // not 6.
  ASSERT_EQ(E().Lightmaps().size(), 4u);

  first->Destroy();
  // Destruction happens at the end of the frame, so the removal cannot be seen before this step.
  StepFrames(1);
  EXPECT_EQ(E().Lightmaps().size(), 4u) << "the second hut still shows these light maps";

  second->Destroy();
  StepFrames(1);
  ASSERT_EQ(E().Lightmaps().size(), 4u);
  // Entries no one uses are blanked in place. Erasing them would move C and D from 2 and 3 to 0
  // and 1, and the tower's renderers would point at the wrong maps.
  EXPECT_TRUE(E().Lightmaps()[0].color.empty());
  EXPECT_EQ(E().Lightmaps()[Part(*third, "Roof").lightmapIndex].color, "Maps/C.png");
  EXPECT_EQ(E().Lightmaps()[Part(*third, "Wall").lightmapIndex].color, "Maps/D.png");

  // A new template fills the hole rather than growing the table.
  E().Instantiate(HutTemplate(true, R"(["Maps/E.png", "Maps/C.png"])", R"(["", ""])"));
  // E takes the blank at 0 and C is found at 2, so the table stays at 4 entries.
  EXPECT_EQ(E().Lightmaps()[0].color, "Maps/E.png");
  EXPECT_EQ(E().Lightmaps().size(), 4u);

  // The tower brought C into the table, but the newest hut's Wall uses it too, so the entry must
  // outlive the tower.
  third->Destroy();
  StepFrames(1);
  EXPECT_EQ(E().Lightmaps()[2].color, "Maps/C.png") << "still used by the last template";
}

TEST_F(PrefabLMDataTest, EnableMergesAndDisableRemovesWhenNotMergedOnAwake) {
  // With isAwake false the merge follows the enabled state; an instance starts enabled, so its two
  // maps are in at once.
  engine::Object* hut = E().Instantiate(HutTemplate(false, R"(["Maps/A.png", "Maps/B.png"])", R"(["", ""])"));
  EXPECT_EQ(E().Lightmaps().size(), 2u);
  hut->SetActive(false);
  // The change shows without a frame step. The table ends empty here, whereas the removal test,
  // with entries in use behind the cleared ones, keeps blanks.
  EXPECT_TRUE(E().Lightmaps().empty());
  EXPECT_TRUE(hut->GetComponent<PrefabLMData>()->m_LightMapIndexList.empty());
  hut->SetActive(true);
  EXPECT_EQ(E().Lightmaps().size(), 2u);
}

TEST_F(PrefabLMDataTest, BadIndexesAndShortDirectionListAreSkippedNotRead) {
  // The roof names light map 7 of two; only one direction texture is given.
  engine::Object* hut =
      E().Instantiate(HutTemplate(true, R"(["Maps/A.png", "Maps/B.png"])", R"(["Maps/ADir.png"])", 7));
  // B has no partner in the shorter direction list and gets an empty direction.
  const std::vector<LightmapData> expected = {{"Maps/A.png", "Maps/ADir.png"}, {"Maps/B.png", ""}};
  EXPECT_EQ(E().Lightmaps(), expected);
  // Index 7 is outside the valid 0 and 1, so the Roof ends at -1, which points to no entry, while
  // the Wall is still mapped.
  EXPECT_EQ(Part(*hut, "Roof").lightmapIndex, -1);
  EXPECT_EQ(Part(*hut, "Wall").lightmapIndex, 1);
}

}  // namespace
