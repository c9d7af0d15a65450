/*
 * Turns a packed folder into an installed root by checking the arguments, then handing the work to
 * devtools::InstallPacked. Each key file is read into memory first, so an unreadable key or a
 * missing packed folder ends the command before InstallPacked is called. Bad input goes to
 * UsageError and a failed install to WorkFailed.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli.h"
#include "devtools/content_install.h"

namespace Tarnwell::app {

// tarnwell install PACKED ROOT [--content-key FILE]...
int RunInstallCommand(const Args& args) {
  auto parser = CommandParser("install",
                              "Lays out an installed root from a packed folder: the built-in bundles, "
                              "PlayerSettings.json and the package files the bundles do not hold.");
  std::string packed, root;
  parser->add_option("PACKED", packed, "the output folder of 'tarnwell pack'")->required();
  parser->add_option("ROOT", root, "the root to install into, for 'tarnwell run --root ROOT'")->required();
  std::vector<std::string> keyFiles;
  parser->add_option("--content-key", keyFiles,
                     "a public key file (BASE.pub of 'tarnwell pack --keygen') the installed app trusts for "
                     "downloaded content; may be given more than once");
  if (std::optional<int> exit = ParseArguments(*parser, args)) return *exit;
  std::vector<std::string> contentKeys;
  for (const std::string& file : keyFiles) {
    std::ifstream in(file);
    std::string key;
    // Only the first line of the file is the key. A file that did not open fails here too, because
    // getline fails on its stream.
    if (!std::getline(in, key) || key.empty()) return UsageError("install", "cannot read a public key from " + file);
    contentKeys.push_back(key);
  }
  // The error_code overload reports a missing path as false instead of throwing.
  if (std::error_code ec; !std::filesystem::is_directory(packed, ec)) {
    return UsageError("install", "'" + packed + "' is not a folder");
  }
  if (std::string problem = devtools::InstallPacked(packed, root, contentKeys); !problem.empty()) {
    return WorkFailed("install", problem);
  }
  std::printf("tarnwell install: installed %s into %s\n", packed.c_str(), root.c_str());
  return kExitOk;
}

}  // namespace Tarnwell::app
