/*
 * Either makes a signing key pair or builds a content folder and optionally signs the result.
 * RunPackCommand parses the arguments and picks the path: MakeKeyPair returns without building,
 * while a build passes its result on to Sign when a key file was given. The devtools calls report
 * trouble as text, which WorkFailed turns into the exit code.
 */
#include <cstdio>

#include "cli.h"
#include "devtools/content_build.h"
#include "devtools/content_signing.h"

namespace Tarnwell::app {

namespace {

// BASE.key (private, 0600) and BASE.pub; only the public key is printed.
int MakeKeyPair(const std::string& base) {
  std::string error;
  const devtools::KeyFiles files = devtools::GenerateKeyFiles(base, error);
  if (!error.empty()) return WorkFailed("pack", error);
  std::printf("private key %s (keep it out of the repository)\npublic key  %s: %s\n", files.privateKey.c_str(),
              files.publicKey.c_str(), files.publicKeyText.c_str());
  return kExitOk;
}

// Signing follows the build, once every file it signs is written.
int Sign(const devtools::ContentBuildResult& result, const std::string& output, const std::string& key) {
  // The manifest names come from the build result, so signing needs a build that ended without an
  // error.
  if (std::string problem = devtools::SignPackedContent(output, result.manifestName, result.suffixedName, key);
      !problem.empty()) {
    return WorkFailed("pack", problem);
  }
  std::string error;
  const std::string publicKey = devtools::PublicKeyOfFile(key, error);
  std::printf("signed %s.sig with key %s\n", result.manifestName.c_str(), publicKey.c_str());
  return kExitOk;
}

}  // namespace

// tarnwell pack SRC OUT [--binary] [--sign KEY] | tarnwell pack --keygen BASE
int RunPackCommand(const Args& args) {
  auto parser = CommandParser("pack",
                              "Builds the content of SRC/build.json into OUT: bundles, manifest, "
                              "version file and CRC-suffixed copies, signed with --sign KEY; or "
                              "makes a signing key pair with --keygen BASE.");
  std::string source, output, signingKey, keygenBase;
  bool binary = false;
  // SRC and OUT are not marked required, because --keygen runs without them; the check after
  // parsing asks for them instead.
  parser->add_option("SRC", source, "the content source folder, holding build.json");
  parser->add_option("OUT", output, "the folder to write the packed content to");
  parser->add_flag("--binary", binary, "also write the binary pack")
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  parser->add_option("--sign", signingKey, "sign the manifest and its version file with this private key file");
  // CLI11 looks up the excluded names at once, so the options named here must already be added to
  // the parser.
  parser->add_option("--keygen", keygenBase, "make BASE.key (private, 0600) and BASE.pub, and pack nothing")
      ->excludes("SRC")
      ->excludes("OUT")
      ->excludes("--binary")
      ->excludes("--sign");
  if (std::optional<int> exit = ParseArguments(*parser, args)) return *exit;
  if (!keygenBase.empty()) return MakeKeyPair(keygenBase);
  if (source.empty() || output.empty()) return UsageError("pack", "'pack' needs a source folder and an output folder");

  const devtools::ContentBuildResult result = devtools::BuildContent(source, output, binary);
  if (!result.error.empty()) return WorkFailed("pack", result.error);
  // The summary is printed before signing, so it still appears when signing then fails.
  std::fputs(devtools::SummaryTable(result).c_str(), stdout);
  return signingKey.empty() ? kExitOk : Sign(result, output, signingKey);
}

}  // namespace Tarnwell::app
