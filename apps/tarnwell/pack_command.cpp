#include <cstdio>

#include "cli.h"
#include "devtools/content_build.h"

namespace tarnwell::app {

// tarnwell pack SRC OUT [--binary]
int RunPackCommand(const Args& args) {
  std::vector<std::string> folders;
  bool binary = false;
  for (const std::string& arg : args) {
    if (arg == "--binary") {
      binary = true;
    } else if (arg.starts_with("-")) {
      return UsageError("pack", "unknown option '" + arg + "'");
    } else {
      folders.push_back(arg);
    }
  }
  if (folders.size() != 2) return UsageError("pack", "'pack' needs a source folder and an output folder");
  const devtools::ContentBuildResult result = devtools::BuildContent(folders[0], folders[1], binary);
  if (!result.error.empty()) {
    std::fprintf(stderr, "tarnwell: pack: %s\n", result.error.c_str());
    return 1;
  }
  std::fputs(devtools::SummaryTable(result).c_str(), stdout);
  return 0;
}

}  // namespace tarnwell::app
