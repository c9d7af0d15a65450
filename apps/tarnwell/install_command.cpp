#include <cstdio>
#include <filesystem>

#include "cli.h"
#include "devtools/content_install.h"

namespace tarnwell::app {

// tarnwell install PACKED ROOT
int RunInstallCommand(const Args& args) {
  auto parser = CommandParser("install", "Lays out an installed root from a packed folder: the built-in bundles, "
                                         "PlayerSettings.json and the package files the bundles do not hold.");
  std::string packed, root;
  parser->add_option("PACKED", packed, "the output folder of 'tarnwell pack'")->required();
  parser->add_option("ROOT", root, "the root to install into, for 'tarnwell run --root ROOT'")->required();
  if (std::optional<int> exit = ParseArguments(*parser, args)) return *exit;
  if (std::error_code ec; !std::filesystem::is_directory(packed, ec)) {
    return UsageError("install", "'" + packed + "' is not a folder");
  }
  if (std::string problem = devtools::InstallPacked(packed, root); !problem.empty()) {
    return WorkFailed("install", problem);
  }
  std::printf("tarnwell install: installed %s into %s\n", packed.c_str(), root.c_str());
  return kExitOk;
}

}  // namespace tarnwell::app
