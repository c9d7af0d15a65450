// Signatures of downloaded content: what verifies, what is refused and why.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "asset_test_support.h"
#include "assets/content_signature.h"
#include "devtools/content_signing.h"

using namespace Strata;
namespace fs = std::filesystem;

namespace {

const std::string kVersion = "7,120,3735928559";
const std::string kManifest = "manifest body\nline two\n";

ContentKeyPair NewKey() {
  std::string problem;
  std::optional<ContentKeyPair> pair = GenerateContentKeyPair(&problem);
  EXPECT_TRUE(pair) << problem;
  return pair.value_or(ContentKeyPair{});
}

std::string Sign(const ContentKeyPair& key, const std::string& version = kVersion,
                 const std::string& manifest = kManifest) {
  std::string problem;
  std::optional<std::string> signature = SignContent(key.privateKeyPem, version, manifest, &problem);
  EXPECT_TRUE(signature) << problem;
  return signature.value_or("");
}

}  // namespace

TEST(ContentSignature, OnlyTheSignedPairUnderATrustedKeyVerifies) {
  const ContentKeyPair signer = NewKey();
  const ContentKeyPair other = NewKey();
  const std::string signature = Sign(signer);
  // The signer's key as the signature file names it, but signed by another key.
  std::string forged = Sign(other);
  forged.replace(forged.find(other.publicKey), other.publicKey.size(), signer.publicKey);
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::string signatureFile, version, manifest;
    const char* refusal;  // empty: verifies
  };
  const Case cases[] = {
      {"signed and trusted", {signer.publicKey}, signature, kVersion, kManifest, ""},
      {"trusted among others", {other.publicKey, signer.publicKey}, signature, kVersion, kManifest, ""},
      {"trusted key pasted with its line break", {signer.publicKey + "\n"}, signature, kVersion, kManifest, ""},
      {"manifest changed", {signer.publicKey}, signature, kVersion, kManifest + " ", "does not match"},
      {"version file changed", {signer.publicKey}, signature, "8,120,3735928559", kManifest, "does not match"},
      // Moving bytes across the boundary between the two files is a change too.
      {"boundary moved", {signer.publicKey}, signature, kVersion + "m", kManifest.substr(1), "does not match"},
      {"signed by an untrusted key", {other.publicKey}, signature, kVersion, kManifest, "not signed by a key"},
      {"forged signer name", {signer.publicKey}, forged, kVersion, kManifest, "does not match"},
      {"no trusted key", {}, signature, kVersion, kManifest, "no content key"},
      {"not a signature file", {signer.publicKey}, "<html>404</html>", kVersion, kManifest, "not a content signature"},
      {"signature too short",
       {signer.publicKey},
       R"({"signature": "AAAA"})",
       kVersion,
       kManifest,
       "not a content signature"},
      {"a trusted key that is not base64", {"not a key!"}, signature, kVersion, kManifest, "not signed by a key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string refusal = VerifyContent(c.keys, c.signatureFile, c.version, c.manifest);
    if (*c.refusal == '\0') {
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    }
  }
}

TEST(ContentSignature, APrivateKeyGivesItsPublicKeyAndOnlyPemKeysSign) {
  const ContentKeyPair key = NewKey();
  EXPECT_EQ(PublicKeyOf(key.privateKeyPem), key.publicKey);
  EXPECT_EQ(key.publicKey.size(), 44u);  // base64 of 32 bytes
  std::string problem;
  EXPECT_FALSE(
      SignContent("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", kVersion, kManifest, &problem));
  EXPECT_NE(problem.find("not an Ed25519 key"), std::string::npos) << problem;
  // The problem text never carries the key itself.
  EXPECT_FALSE(SignContent(key.privateKeyPem.substr(0, 40), kVersion, kManifest, &problem));
  EXPECT_EQ(problem.find(key.privateKeyPem.substr(28, 12)), std::string::npos);
}

TEST(ContentSigning, KeyFilesArePrivateNeverOverwrittenAndSignPackedContent) {
  assets_test::TempFolder dir;
  std::string error;
  const Tarnwell::devtools::KeyFiles files = Tarnwell::devtools::GenerateKeyFiles(dir / "keys" / "content", error);
  ASSERT_EQ(error, "");
  struct stat info {};
  ASSERT_EQ(::stat(files.privateKey.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(assets_test::ReadFile(files.publicKey), files.publicKeyText + "\n");
  EXPECT_EQ(Tarnwell::devtools::PublicKeyOfFile(files.privateKey, error), files.publicKeyText);

  const std::string privateKey = assets_test::ReadFile(files.privateKey);
  Tarnwell::devtools::GenerateKeyFiles(dir / "keys" / "content", error);
  EXPECT_NE(error.find("already exists"), std::string::npos) << error;
  EXPECT_EQ(assets_test::ReadFile(files.privateKey), privateKey);

  assets_test::WriteFile(dir / "out" / "qv", kManifest);
  assets_test::WriteFile(dir / "out" / "qv.version", kVersion);
  assets_test::WriteFile(dir / "out" / "qv_1", kManifest);
  assets_test::WriteFile(dir / "out" / "qv_1.version", kVersion);
  ASSERT_EQ(Tarnwell::devtools::SignPackedContent(dir / "out", "qv", "qv_1", files.privateKey), "");
  for (const char* name : {"qv.sig", "qv_1.sig"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(VerifyContent({files.publicKeyText}, assets_test::ReadFile(dir / "out" / name), kVersion, kManifest), "");
  }
  EXPECT_NE(Tarnwell::devtools::SignPackedContent(dir / "out", "absent", "", files.privateKey).find("missing"),
            std::string::npos);
}
