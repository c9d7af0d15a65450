/*
 * Tests how a manifest gets from the package or a content server into the version registry, and
 * when it is refused. Test manifests are written with a version file and, where needed, a
 * signature; a loader is then stepped to its end. After that Override puts the loader's target
 * into the registry and SaveVersion keeps the downloaded files. The cases change one thing at a
 * time, such as the version, the bytes or the signing key, and tell manifests apart by the single
 * bundle they hold. Registry and download settings are static, so the fixture sets them up and
 * resets the registry afterwards.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>

#include "asset_test_support.h"
#include "assets/content_signature.h"
#include "assets/download.h"
#include "assets/manifest.h"
#include "assets/manifest_file.h"
#include "assets/updater.h"
#include "assets/utility.h"
#include "assets/versions.h"
#include "devtools/content_server.h"
#include "engine/engine.h"

using assets_test::LogCapture;
using assets_test::ReadFile;
using assets_test::StepUntil;
using assets_test::TempFolder;
using assets_test::WriteFile;
using namespace Strata;
using Tarnwell::devtools::ContentServer;
using Tarnwell::devtools::ContentServerOptions;
namespace fs = std::filesystem;

namespace {

// Signs manifest `name` in `folder` with its version file, as the content build does.
void SignManifest(const fs::path& folder, const std::string& name, const ContentKeyPair& key) {
  // The signature covers the bytes of both files, so both must be in place before this runs, and a
  // later change to either leaves the signature stale.
  const std::optional<std::string> signature =
      SignContent(key.privateKeyPem, ReadFile(folder / Manifest::GetVersionFile(name)), ReadFile(folder / name));
  // Returns before the empty optional would be dereferenced.
  ASSERT_TRUE(signature);
  WriteFile(folder / SignatureFileName(name), *signature);
}

// Writes a manifest "name" holding one bundle `bundle` into `folder`.
std::string WriteManifest(const fs::path& folder, const std::string& name, int version, const std::string& bundle) {
  Manifest m;
  m.name = name;
  m.version = version;
  // The bundle name goes into the manifest's bytes, so two manifests of the same version but with
  // different bundles also differ in CRC.
  m.AddBundle(bundle).size = 1;
  m.AddAsset("Assets/" + bundle + ".txt", 0);
  fs::create_directories(folder);
  // The returned name is that of the CRC-suffixed copy, which ServeManifest signs as well.
  return m.Save((folder / name).string());
}

class ManifestFileTest : public testing::Test {
 protected:
  // The engine takes its root from the temporary folder, so the folder must stay declared before
  // it. The key is set after the reset, so that it holds whatever the reset clears.
  ManifestFileTest() : engine_({.root = dir_.Path()}), key_(*GenerateContentKeyPair()) {
    Versions::Reset();
    Versions::ContentKeys = {key_.publicKey};
    Updater::EnsureCreated(engine_);
  }
  ~ManifestFileTest() override {
    Download::ClearAllDownloads();
    engine_.Shutdown();
    Versions::Reset();
  }

  fs::path Package() const { return dir_ / "package" / "Bundles"; }
  fs::path Downloaded() const { return dir_ / "data" / "Bundles"; }

  // Steps the engine until the loader is done, whether it succeeded or failed. The returned
  // pointer keeps the loader readable after the sweep has unloaded it, which is how the failure
  // tests can still check its error.
  std::shared_ptr<ManifestFile> LoadToEnd(const std::string& name, bool builtin) {
    auto loader = ManifestFile::LoadAsync(name, builtin);
    EXPECT_TRUE(StepUntil(engine_, [&] { return loader->isDone(); }));
    return loader;
  }

  // Short retry pauses; any setting a test changes goes back afterwards.
  ScopedDownloadSettings settings_{DownloadSettings{.retryPauseMilliseconds = 10}};
  TempFolder dir_;
  engine::Engine engine_;
  ContentKeyPair key_;  // the key the registry trusts
};

}  // namespace

TEST_F(ManifestFileTest, TheBuiltinLoaderCopiesThePackageFilesAndSkipsWhenItsCopyMatches) {
  WriteManifest(Package(), "qv", 3, "builtin.bundle");
  LogCapture log;
  // Asked for in upper case; the name checked below is in lower case.
  auto loader = LoadToEnd("QV", true);
  ASSERT_EQ(loader->status, LoadableStatus::SuccessToLoad) << loader->error;
  EXPECT_EQ(loader->name, "qv");
  EXPECT_EQ(loader->version(), 3);
  EXPECT_TRUE(loader->target->bundles.empty());  // read only when it is taken over
  loader->Override();
  EXPECT_EQ(Versions::GetManifest("qv"), loader->target);
  EXPECT_NE(loader->target->GetBundle("builtin.bundle"), nullptr);
  EXPECT_FALSE(log.Contains("Skip to download"));

  // The first load left its copy in place, so this one finds a match and logs the skip. The log
  // keeps earlier lines, which is why their absence was checked before this load.
  auto again = LoadToEnd("qv", true);
  EXPECT_EQ(again->status, LoadableStatus::SuccessToLoad);
  EXPECT_TRUE(log.Contains("Skip to download"));
}

// Nothing is written to the package here, so the loader finds no version file.
TEST_F(ManifestFileTest, TheBuiltinLoaderFailsWithoutAVersionFile) {
  auto loader = LoadToEnd("qv", true);
  EXPECT_EQ(loader->status, LoadableStatus::Unloaded);  // failed, released, swept
  EXPECT_FALSE(loader->error.empty());
}

TEST_F(ManifestFileTest, TheBuiltinOverrideTakesTheDownloadedManifestOnlyWhenNewerAndIntact) {
  enum class Signature { Valid, Missing, Untrusted };
  struct Case {
    const char* name;
    // Compared with version 3, which the package holds in each case.
    int downloadedVersion;
    // When true, the downloaded manifest holds builtin.bundle too, so at version 3 its bytes and
    // CRC equal those of the package manifest.
    bool sameCrcAsBuiltin;
    bool damaged;
    const char* expectedBundle;
    // The default lets the cases with a valid signature leave this field out.
    Signature signature = Signature::Valid;
  };
  const Case cases[] = {
      {"downloaded newer", 4, false, false, "downloaded.bundle"},
      {"same version, other crc", 3, false, false, "downloaded.bundle"},
      {"downloaded newer but damaged", 4, false, true, "builtin.bundle"},
      {"downloaded older", 2, false, false, "builtin.bundle"},
      {"same version, same crc", 3, true, false, "builtin.bundle"},
      // Written into the download folder by anything but a checked download.
      {"downloaded newer, unsigned", 4, false, false, "builtin.bundle", Signature::Missing},
      {"downloaded newer, signed by another key", 4, false, false, "builtin.bundle", Signature::Untrusted},
  };
  const ContentKeyPair stranger = *GenerateContentKeyPair();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Copies left by the previous case would otherwise take part in the next choice.
    fs::remove_all(dir_ / "data");
    fs::remove_all(dir_ / "cache");
    WriteManifest(Package(), "qv", 3, "builtin.bundle");
    WriteManifest(Downloaded(), "qv", c.downloadedVersion, c.sameCrcAsBuiltin ? "builtin.bundle" : "downloaded.bundle");
    if (c.signature != Signature::Missing) {
      SignManifest(Downloaded(), "qv", c.signature == Signature::Valid ? key_ : stranger);
    }
    // Cut after signing, so the 20 bytes left match neither the version file nor the signature.
    if (c.damaged) WriteFile(Downloaded() / "qv", ReadFile(Downloaded() / "qv").substr(0, 20));
    auto loader = LoadToEnd("qv", true);
    // Loading succeeds in every case, even with a damaged or unsigned download, because the choice
    // between the two manifests shows only after Override.
    ASSERT_EQ(loader->status, LoadableStatus::SuccessToLoad) << loader->error;
    loader->Override();
    EXPECT_NE(Versions::GetManifest("qv")->GetBundle(c.expectedBundle), nullptr);
  }
}

namespace {

// Serves signed manifests; the registry trusts the fixture's key.
class DownloadManifestTest : public ManifestFileTest {
 protected:
  // The base fixture is complete by now, so Options can already use its temporary folder. Port 0
  // lets the system pick a free port, so the address is read after the start.
  DownloadManifestTest() : server_(Options()) {
    server_.Start(0);
    Versions::DownloadURL = server_.BaseUrl();
  }
  ContentServerOptions Options() {
    ContentServerOptions options;
    options.contentDir = (dir_ / "server").string();
    return options;
  }
  fs::path Server() const { return dir_ / "server"; }
  // Writes manifest `name` and its CRC-suffixed copy with their signatures.
  std::string ServeManifest(const std::string& name, int version, const std::string& bundle) {
    const std::string suffixed = WriteManifest(Server(), name, version, bundle);
    // The plain and the suffixed name are each fetched with their own version file, so each needs
    // its own signature.
    for (const std::string& served : {name, suffixed}) Sign(served, key_);
    return suffixed;
  }
  void Sign(const std::string& served, const ContentKeyPair& key) { SignManifest(Server(), served, key); }
  ContentServer server_;
};

}  // namespace

TEST_F(DownloadManifestTest, TheServerManifestIsFetchedRegisteredAndSaved) {
  ServeManifest("qv", 5, "server.bundle");
  auto loader = LoadToEnd("qv", false);
  ASSERT_EQ(loader->status, LoadableStatus::SuccessToLoad) << loader->error;
  EXPECT_NE(loader->target->GetBundle("server.bundle"), nullptr);
  // The target differs from the registered manifest until Override puts it there, after which
  // nothing counts as changed.
  EXPECT_TRUE(loader->changed());
  loader->Override();
  EXPECT_EQ(Versions::GetManifest("qv"), loader->target);
  EXPECT_FALSE(loader->changed());
  loader->SaveVersion();
  EXPECT_EQ(ReadFile(Downloaded() / "qv"), ReadFile(Server() / "qv"));
  EXPECT_EQ(ReadFile(Downloaded() / "qv.version"), ReadFile(Server() / "qv.version"));
  // Kept with its signature, so the next start can take it over.
  EXPECT_EQ(ReadFile(Downloaded() / "qv.sig"), ReadFile(Server() / "qv.sig"));
}

TEST_F(DownloadManifestTest, ACrcSuffixedManifestIsRegisteredAndSavedUnderItsPlainName) {
  const std::string suffixed = ServeManifest("qv", 5, "server.bundle");
  auto loader = LoadToEnd(suffixed, false);
  ASSERT_EQ(loader->status, LoadableStatus::SuccessToLoad) << loader->error;
  loader->Override();
  EXPECT_EQ(loader->target->name, "qv");
  EXPECT_EQ(Versions::GetManifest("qv"), loader->target);
  loader->SaveVersion();
  // Compared with the suffixed file, since that is the one that was asked for.
  EXPECT_EQ(ReadFile(Downloaded() / "qv"), ReadFile(Server() / suffixed));
  EXPECT_TRUE(fs::exists(Downloaded() / "qv.version"));
}

TEST_F(DownloadManifestTest, AManifestThatDoesNotMatchItsVersionFileIsNeverLoaded) {
  ServeManifest("qv", 5, "server.bundle");
  // Read before the table is built, because the first case needs half of the intact bytes.
  const std::string good = ReadFile(Server() / "qv");
  struct Case {
    const char* name;
    std::string versionFile;  // "" keeps the one written
    std::string manifest;     // "" keeps the one written
    std::string error;
  };
  const Case cases[] = {
      {"truncated manifest", "", good.substr(0, good.size() / 2), "download crc"},
      {"version file without crc", "5,10", "", "version file qv.version holds no crc"},
  };
  // One failed attempt is enough here; the fixture's scoped settings put the old value back.
  Download::MaxRetryTimes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes intact files again, so the damage of one case does not reach the next.
    ServeManifest("qv", 5, "server.bundle");
    if (!c.versionFile.empty()) WriteFile(Server() / "qv.version", c.versionFile);
    if (!c.manifest.empty()) WriteFile(Server() / "qv", c.manifest);
    auto loader = LoadToEnd("qv", false);
    EXPECT_EQ(loader->status, LoadableStatus::Unloaded);  // failed, released, swept
    EXPECT_NE(loader->error.find(c.error), std::string::npos) << loader->error;
    EXPECT_TRUE(loader->target->bundles.empty());
    EXPECT_EQ(Versions::GetManifest("qv"), nullptr);
  }
}

// The server has no content at all, so the 404 comes through as the loader's error.
TEST_F(DownloadManifestTest, AMissingVersionFileFailsTheLoader) {
  Download::MaxRetryTimes = 0;
  auto loader = LoadToEnd("qv", false);
  EXPECT_EQ(loader->status, LoadableStatus::Unloaded);  // failed, released, swept
  EXPECT_EQ(loader->error, "The server returned HTTP status 404");
}

TEST_F(DownloadManifestTest, ALoaderReleasedForTheLastTimeIsUnloadedByTheSweep) {
  ServeManifest("qv", 5, "server.bundle");
  auto loader = LoadToEnd("qv", false);
  // Gives up the one reference the load took. The loader then waits in the unused list until the
  // next engine step unloads it.
  loader->Release();
  EXPECT_EQ(ManifestFile::Unused().size(), 1u);
  engine_.Step();
  EXPECT_EQ(loader->status, LoadableStatus::Unloaded);
  EXPECT_TRUE(ManifestFile::Unused().empty());
}

TEST_F(DownloadManifestTest, ANameThatWouldLeaveItsFolderIsRefused) {
  auto loader = LoadToEnd("../qv", false);
  // Unlike the failed downloads, which end as Unloaded, this loader is still FailedToLoad after
  // the wait, and the server has seen no request.
  EXPECT_EQ(loader->status, LoadableStatus::FailedToLoad);
  EXPECT_EQ(loader->error, "invalid manifest name \"../qv\"");
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(DownloadManifestTest, ServerUrlsGetTheirSlashAndEncodedNames) {
  Versions::DownloadURL = "http://127.0.0.1:1/content";
  // The platform folder is put between base address and name. The slash inside the name stays,
  // while the space becomes %20 and the hash sign %23.
  EXPECT_EQ(Versions::GetDownloadURL("ui/a b#.bundle"), "http://127.0.0.1:1/content/Android/ui/a%20b%23.bundle");
  // The hook's answer replaces the whole address; an empty answer, as for y, falls back to the
  // base address.
  Versions::getDownloadURL = [](const std::string& file) { return file == "x" ? "http://other/x" : ""; };
  EXPECT_EQ(Versions::GetDownloadURL("x"), "http://other/x");
  EXPECT_EQ(Versions::GetDownloadURL("y"), "http://127.0.0.1:1/content/Android/y");
}

TEST_F(DownloadManifestTest, AnUnsignedOrWronglySignedManifestIsRefusedAndTheRegisteredOneKept) {
  const ContentKeyPair stranger = *GenerateContentKeyPair();
  struct Case {
    const char* name;
    // Runs after the intact files are served, so it changes one thing about an otherwise
    // acceptable manifest.
    std::function<void()> tamper;
    const char* error;
  };
  const Case cases[] = {
      {"no signature served", [&] { fs::remove(Server() / "qv.sig"); }, "its signature qv.sig could not be fetched"},
      {"signed by an untrusted key", [&] { Sign("qv", stranger); }, "not signed by a key in the app's settings"},
      // The version file made to match the new manifest, as whoever
      // controls the server can: only the signature tells.
      {"manifest replaced after signing",
       [&] {
         // The signature made for version 5 is put back beside version 6. The new version file and
         // manifest agree with each other, so a CRC check alone would pass.
         const std::string signature = ReadFile(Server() / "qv.sig");
         WriteManifest(Server(), "qv", 6, "planted.bundle");
         WriteFile(Server() / "qv.sig", signature);
       },
       "does not match the version file and manifest"},
      {"no key in the settings", [] { Versions::ContentKeys.clear(); }, "no content key is set"},
  };
  Download::MaxRetryTimes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "cache");
    // Set for each case, because the last one clears the keys.
    Versions::ContentKeys = {key_.publicKey};
    auto registered = std::make_shared<Manifest>();
    registered->name = "qv";
    // Older than the served version 5, so the refusal cannot come from the version, and the same
    // object must still be registered at the end.
    registered->version = 4;
    Versions::Override(registered);
    ServeManifest("qv", 5, "server.bundle");
    c.tamper();
    auto loader = LoadToEnd("qv", false);
    EXPECT_EQ(loader->status, LoadableStatus::Unloaded);  // failed, released, swept
    EXPECT_NE(loader->error.find("downloaded manifest qv is refused: "), std::string::npos) << loader->error;
    EXPECT_NE(loader->error.find(c.error), std::string::npos) << loader->error;
    EXPECT_TRUE(loader->target->bundles.empty());
    EXPECT_EQ(Versions::GetManifest("qv"), registered);
    EXPECT_FALSE(fs::exists(Downloaded() / "qv"));
  }
}

TEST_F(DownloadManifestTest, DevelopmentModeTakesAnUnsignedManifest) {
  ServeManifest("qv", 5, "server.bundle");
  fs::remove(Server() / "qv.sig");
  // With no key and no signature left, the flag below is what lets the manifest through. The loop
  // at the end shows that the signature is not even requested.
  Versions::ContentKeys.clear();
  Versions::AcceptUnsignedContent = true;
  auto loader = LoadToEnd("qv", false);
  ASSERT_EQ(loader->status, LoadableStatus::SuccessToLoad) << loader->error;
  EXPECT_NE(loader->target->GetBundle("server.bundle"), nullptr);
  for (const auto& request : server_.Requests()) EXPECT_FALSE(request.path.ends_with(".sig")) << request.path;
}
