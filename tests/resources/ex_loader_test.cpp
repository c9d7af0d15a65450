#include "resources/ex_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset.h"
#include "devtools/content_server.h"
#include "engine/engine.h"
#include "platform/engine/bundle_fixture.h"
#include "resources/ui_texture_manager.h"
#include "resources_fixture.h"
#include "scripthost/loom_manager.h"
#include "support/temp_folder.h"

namespace resources_test {
namespace {

namespace fs = std::filesystem;
using ResManager::ExLoader;
using ResManager::UiTextureManager;

// Shows what a loader is doing, for the tests only.
class ProbedLoader : public ExLoader {
 public:
  int starts = 0, ends = 0;
  std::vector<std::string> errors;
  std::vector<int> percents;
  ProbedLoader() {
    StarDownFunc = [this] { ++starts; };
    EndDownFunc = [this] { ++ends; };
    ErrorDownFunc = [this](const std::string& error) { errors.push_back(error); };
    DownFunc = [this](int percent) { percents.push_back(percent); };
  }
};

class ExLoaderTest : public ResourcesTest {
 protected:
  ExLoaderTest()
      : ResourcesTest({{"UI/Other.png", enginetest::PngBytes(3, 3)},
                       {"UIDynamic/NetToLocal/star.png", enginetest::PngBytes(2, 2)},
                       {"UI/Broken.png", "no picture inside"}}) {
    E().CreateObject("GameManager")->AddComponent<LoomManager>();
  }
  static UiTextureManager& Textures() { return UiTextureManager::Instance(); }
  const std::string icon_ = Res("UI/Icon.png");
  const std::string other_ = Res("UI/Other.png");
};

TEST_F(ExLoaderTest, TwoLoadersShareOneTextureWhichTheSweepDisposesOnceBothLetGo) {
  auto first = std::make_unique<ExLoader>();
  auto second = std::make_unique<ExLoader>();
  first->SetUrl("tex://UI/Icon");
  second->SetUrl("tex://UI/Icon");  // before the asset arrived
  ASSERT_TRUE(StepUntil([&] { return first->GetTexture() && second->GetTexture(); }));
  const ResManager::UiTexture shared = first->GetTexture();
  EXPECT_EQ(second->GetTexture(), shared);
  EXPECT_EQ(shared->RefCount(), 2);
  EXPECT_EQ(shared->Width(), 4);
  EXPECT_EQ(shared->SourcePath(), icon_);
  EXPECT_EQ(first->mLastPath, icon_);
  EXPECT_EQ(Textures().CachedCount(), 1u);
  EXPECT_EQ(References(icon_), 1);  // the cache's one asset reference
  EXPECT_TRUE(Textures().SweepRunning());

  first.reset();
  EXPECT_EQ(shared->RefCount(), 1);
  Seconds(10);
  EXPECT_EQ(Textures().CachedCount(), 1u);  // still shown by the second
  EXPECT_FALSE(shared->Disposed());
  second->SetUrl("");
  EXPECT_EQ(shared->RefCount(), 0);
  Seconds(10);
  EXPECT_TRUE(shared->Disposed());
  EXPECT_EQ(Textures().CachedCount(), 0u);
  EXPECT_EQ(Textures().AssetCount(), 0u);
  EXPECT_EQ(References(icon_), 0);
  EXPECT_FALSE(Textures().SweepRunning());  // nothing left to sweep

  // A new request starts it all again.
  second->SetUrl("tex://UI/Icon");
  ASSERT_TRUE(StepUntil([&] { return second->GetTexture() != nullptr; }));
  EXPECT_NE(second->GetTexture(), shared);
  EXPECT_TRUE(Textures().SweepRunning());
}

TEST_F(ExLoaderTest, AResultForAnAddressNoLongerShownIsGivenBackNotShown) {
  auto loader = std::make_unique<ExLoader>();
  auto gone = std::make_unique<ExLoader>();
  loader->SetUrl("tex://UI/Icon");
  loader->SetUrl("tex://UI/Other");  // replaces the request in flight
  gone->SetUrl("tex://UI/Icon");
  gone.reset();  // disposed before its result
  ASSERT_TRUE(StepUntil([&] { return loader->GetTexture() != nullptr && Textures().Cached(icon_) != nullptr; }));
  EXPECT_EQ(loader->GetTexture()->SourcePath(), other_);
  EXPECT_EQ(Textures().Cached(icon_)->RefCount(), 0);
  EXPECT_EQ(Textures().Cached(other_)->RefCount(), 1);

  // Moving on to something that is no asset image drops a late result too.
  loader->SetUrl("tex://UI/Icon.png?");  // another path: not cached yet
  loader->SetUrl("");
  Frames(3);
  EXPECT_EQ(loader->GetTexture(), nullptr);
  EXPECT_EQ(Textures().Cached(other_)->RefCount(), 0);
  Seconds(10);
  EXPECT_EQ(Textures().CachedCount(), 0u);
}

TEST_F(ExLoaderTest, AssetAddressesThatGiveNoPictureFailAndKeepNothing) {
  const Problems problems;
  ExLoader loader;
  loader.isAsyn = false;
  loader.SetUrl("tex://UI/Nowhere");
  EXPECT_EQ(loader.GetTexture(), nullptr);
  EXPECT_TRUE(problems.Mention("can not find : tex://UI/Nowhere"));
  loader.SetUrl("tex://UI/Broken");  // listed, but no picture: its asset is given back at once
  EXPECT_EQ(loader.GetTexture(), nullptr);
  EXPECT_EQ(Textures().AssetCount(), 0u);
  Frames(2);  // a failed load gives its reference back when it completes
  EXPECT_EQ(References(Res("UI/Broken.png")), 0);
  loader.SetUrl("tex://UI/Icon");  // synchronous: shown within the call
  EXPECT_NE(loader.GetTexture(), nullptr);
}

TEST(ExLoaderNames, FullPathsPlaceholdersAndCacheNames) {
  EXPECT_EQ(ExLoader::GetFullPath("UI/a"), "Assets/ResSource/UI/a.png");
  EXPECT_EQ(ExLoader::GetFullPath("Assets/ResSource/UI/a.png"), "Assets/ResSource/UI/a.png");
  EXPECT_EQ(ExLoader::GetNetToLocal("http://h/x/local@star.png"), "tex://UIDynamic/NetToLocal/star.png");
  EXPECT_EQ(ExLoader::GetNetToLocal("http://h/x/remote@star.png"), "");
  EXPECT_EQ(ExLoader::GetNetToLocal("http://h/local"), "");
}

Tarnwell::devtools::ContentServerOptions Serving(const fs::path& folder) {
  Tarnwell::devtools::ContentServerOptions options;
  options.contentDir = folder.string();
  return options;
}

Tarnwell::devtools::ContentFaults Answering(int status) {
  Tarnwell::devtools::ContentFaults faults;
  faults.answerStatus = status;
  return faults;
}

// A content server on loopback over a folder of pictures.
class WebImageTest : public ExLoaderTest {
 protected:
  WebImageTest() {
    pictures_.Write("pic.png", enginetest::PngBytes(5, 3));
    pictures_.Write("local@star.png", enginetest::PngBytes(6, 6));
    server_.Start();
  }
  ~WebImageTest() override { server_.Stop(); }
  std::size_t Requests() const { return server_.Requests().size(); }
  bool Settled(const ProbedLoader& loader) {
    return StepUntil([&] { return !loader.mExLoadCreateDownLoad || loader.mExLoadCreateDownLoad->IsDestroying(); });
  }

  enginetest::TempRoot pictures_;
  Tarnwell::devtools::ContentServer server_{Serving(pictures_.Path())};
};

TEST_F(WebImageTest, AWebImageIsKeptUnderAHashOfItsAddressAndASecondRunAsksNothing) {
  const std::string url = server_.FileUrl("pic.png");
  {
    ProbedLoader loader;
    loader.SetUrl(url);
    ASSERT_TRUE(StepUntil([&] { return loader.GetTexture() != nullptr; }));
    EXPECT_EQ(loader.GetTexture()->Width(), 5);
    EXPECT_EQ(loader.starts, 1);
    EXPECT_EQ(loader.ends, 1);
    EXPECT_TRUE(loader.errors.empty());
    for (int percent : loader.percents) EXPECT_TRUE(percent >= 0 && percent < 100) << percent;
    EXPECT_EQ(Requests(), 1u);
  }
  const fs::path kept = ExLoader::WebImageCachePath(url);
  EXPECT_TRUE(fs::is_regular_file(kept));
  EXPECT_EQ(kept.parent_path(), fs::path(E().GetDevice().PersistentDataPath()) / "WebImages");
  EXPECT_EQ(kept.filename().string().size(), 64u + 4u);  // hex digest + ".png": nothing of the address
  // An address full of path steps still lands in the folder, under a name of its own.
  const fs::path odd = ExLoader::WebImageCachePath("http://h/../../etc/passwd?a=/b");
  EXPECT_EQ(odd.parent_path(), kept.parent_path());
  EXPECT_NE(odd, kept);

  // The second time the kept file is shown without asking the server.
  server_.ClearRequests();
  ProbedLoader again;
  again.SetUrl(url);
  EXPECT_NE(again.GetTexture(), nullptr);
  EXPECT_EQ(again.GetTexture()->Width(), 5);
  EXPECT_EQ(again.starts, 0);
  Frames(3);
  EXPECT_EQ(Requests(), 0u);

  // A damaged copy is fetched again, not shown.
  again.SetUrl("");
  Seconds(10);  // the sweep forgets the decoded copy
  std::ofstream(kept, std::ios::binary | std::ios::trunc) << "garbage";
  ProbedLoader repaired;
  repaired.SetUrl(url);
  ASSERT_TRUE(StepUntil([&] { return repaired.GetTexture() != nullptr; }));
  EXPECT_EQ(repaired.GetTexture()->Width(), 5);
  EXPECT_EQ(Requests(), 1u);
  EXPECT_NE(ExLoader::GetNativeFile(kept.string()), nullptr);  // rewritten whole
}

TEST_F(WebImageTest, APlaceholderShowsWhileTheImageDownloads) {
  const std::string url = server_.FileUrl("local@star.png");
  ProbedLoader loader;
  loader.SetUrl(url);
  EXPECT_EQ(loader.Url(), "tex://UIDynamic/NetToLocal/star.png");
  EXPECT_EQ(loader.downPath, url);
  ASSERT_TRUE(StepUntil([&] { return loader.Url() == url && loader.GetTexture() != nullptr; }));
  EXPECT_EQ(loader.GetTexture()->Width(), 6);
}

TEST_F(WebImageTest, FailedDownloadsAreRetriedUntilTheRetriesRunOutButA404IsNot) {
  server_.SetFaults(Answering(500));
  ProbedLoader failing;
  failing.nMaxDownCount = 3;
  failing.SetUrl(server_.FileUrl("pic.png"));
  ASSERT_TRUE(Settled(failing));
  EXPECT_EQ(Requests(), 4u);  // the first try and three retries
  EXPECT_EQ(failing.errors.size(), 4u);
  EXPECT_EQ(failing.ends, 4);
  EXPECT_EQ(failing.nMaxDownCount, 0);
  EXPECT_EQ(failing.GetTexture(), nullptr);
  Frames(20);
  EXPECT_EQ(Requests(), 4u);  // and then no more

  server_.SetFaults({});
  server_.ClearRequests();
  const Problems problems;
  ProbedLoader missing;
  missing.SetUrl(server_.FileUrl("nothing.png"));
  ASSERT_TRUE(Settled(missing));
  Frames(20);
  EXPECT_EQ(Requests(), 1u);
  EXPECT_EQ(missing.errors.size(), 1u);
  EXPECT_EQ(missing.nMaxDownCount, ExLoader::kMaxDownCount);
  EXPECT_TRUE(problems.Mention("----------DownLoadImageEx error : "));
  EXPECT_TRUE(problems.Mention(" url = " + server_.FileUrl("nothing.png")));
}

}  // namespace
}  // namespace resources_test
