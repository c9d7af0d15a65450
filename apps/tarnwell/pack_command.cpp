#include <cstdio>

#include "cli.h"
#include "devtools/content_build.h"
#include "devtools/content_signing.h"

namespace tarnwell::app {

namespace {

// tarnwell pack --keygen BASE: BASE.key (private, 0600) and BASE.pub.
int MakeKeyPair(const std::string& base) {
  std::string error;
  const devtools::KeyFiles files = devtools::GenerateKeyFiles(base, error);
  if (!error.empty()) {
    std::fprintf(stderr, "tarnwell: pack: %s\n", error.c_str());
    return 1;
  }
  std::printf("private key %s (keep it out of the repository)\npublic key  %s: %s\n", files.privateKey.c_str(),
              files.publicKey.c_str(), files.publicKeyText.c_str());
  return 0;
}

}  // namespace

// tarnwell pack SRC OUT [--binary] [--sign KEY] | tarnwell pack --keygen BASE
int RunPackCommand(const Args& args) {
  std::vector<std::string> folders;
  bool binary = false;
  std::string signingKey, keygenBase;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--binary") {
      binary = true;
    } else if (arg == "--sign" || arg == "--keygen") {
      if (i + 1 >= args.size()) return UsageError("pack", "option " + arg + " needs a value");
      (arg == "--sign" ? signingKey : keygenBase) = args[++i];
    } else if (arg.starts_with("-")) {
      return UsageError("pack", "unknown option '" + arg + "'");
    } else {
      folders.push_back(arg);
    }
  }
  if (!keygenBase.empty()) {
    if (!folders.empty() || binary || !signingKey.empty()) return UsageError("pack", "--keygen BASE takes nothing else");
    return MakeKeyPair(keygenBase);
  }
  if (folders.size() != 2) return UsageError("pack", "'pack' needs a source folder and an output folder");
  const devtools::ContentBuildResult result = devtools::BuildContent(folders[0], folders[1], binary);
  if (!result.error.empty()) {
    std::fprintf(stderr, "tarnwell: pack: %s\n", result.error.c_str());
    return 1;
  }
  std::fputs(devtools::SummaryTable(result).c_str(), stdout);
  if (signingKey.empty()) return 0;
  // Signing follows the build, once every file it signs is written.
  if (std::string problem = devtools::SignPackedContent(folders[1], result.manifestName, result.suffixedName, signingKey);
      !problem.empty()) {
    std::fprintf(stderr, "tarnwell: pack: %s\n", problem.c_str());
    return 1;
  }
  std::string error;
  const std::string publicKey = devtools::PublicKeyOfFile(signingKey, error);
  std::printf("signed %s.sig with key %s\n", result.manifestName.c_str(), publicKey.c_str());
  return 0;
}

}  // namespace tarnwell::app
