#pragma once

// A small packed content for the loading tests, built by the real content
// build, and a fixture that installs it as built-in bundles or serves it from
// a content server on 127.0.0.1 and initialises the version registry.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asset_test_support.h"
#include "assets/content_signature.h"
#include "devtools/content_build.h"
#include "devtools/content_server.h"
#include "assets/download.h"
#include "engine/engine.h"

namespace assets_test {

struct TestBundle {
  std::string name;
  std::map<std::string, std::string> files;  // asset path -> bytes
  std::vector<std::string> deps;
};

// base.bundle (text, a template), a.bundle (two texts; needs base),
// b.bundle (one text), first.bundle and second.bundle (a scene each; both
// need base, the first also a.bundle).
const std::vector<TestBundle>& StandardContent();

// Builds `bundles` as manifest `manifest` into `out` (sources under `work`).
Tarnwell::devtools::ContentBuildResult BuildBundles(const std::filesystem::path& work, const std::filesystem::path& out,
                                                    const std::vector<TestBundle>& bundles, int version = 1,
                                                    const std::string& manifest = "qv");

class LoadingTest : public testing::Test {
 protected:
  LoadingTest();
  ~LoadingTest() override;

  std::filesystem::path Package() const { return dir_ / "package" / "Bundles"; }
  std::filesystem::path Downloaded() const { return dir_ / "data" / "Bundles"; }
  std::filesystem::path Built() const { return dir_ / "built"; }

  // Builds the content, copies the manifest (and, when `bundlesBuiltIn`,
  // every bundle) into the package, writes the settings asset and, when
  // `initialize`, initialises the registry.
  void Install(const std::vector<TestBundle>& bundles, bool bundlesBuiltIn = true, bool initialize = true);
  // Signs the built content with the fixture's key (which the installed
  // settings trust), serves it on 127.0.0.1 and points the registry at it.
  Tarnwell::devtools::ContentServer& Serve(Tarnwell::devtools::ContentFaults faults = {});
  void Initialize();
  bool StepUntil(const std::function<bool()>& done) { return assets_test::StepUntil(engine_, done); }
  void Frames(int count);

  // Short retry pauses; any setting a test changes goes back afterwards.
  Strata::ScopedDownloadSettings settings_{Strata::DownloadSettings{.retryPauseMilliseconds = 10}};
  TempFolder dir_;
  engine::Engine engine_;
  std::unique_ptr<Tarnwell::devtools::ContentServer> server_;
  Strata::ContentKeyPair signingKey_;
};

}  // namespace assets_test
