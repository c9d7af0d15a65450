#include <cstdio>

#include "cli.h"
#include "devtools/content_build.h"

namespace tarnwell::app {

// tarnwell pack SRC OUT [--binary]
int RunPackCommand(const Args& args) {
  auto parser = CommandParser("pack", "Builds the content of SRC/build.json into OUT: bundles, manifest, "
                                      "version file and CRC-suffixed copies.");
  std::string source, output;
  bool binary = false;
  parser->add_option("SRC", source, "the content source folder, holding build.json")->required();
  parser->add_option("OUT", output, "the folder to write the packed content to")->required();
  parser->add_flag("--binary", binary, "also write the binary pack")->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  if (std::optional<int> exit = ParseArguments(*parser, args)) return *exit;

  const devtools::ContentBuildResult result = devtools::BuildContent(source, output, binary);
  if (!result.error.empty()) return WorkFailed("pack", result.error);
  std::fputs(devtools::SummaryTable(result).c_str(), stdout);
  return kExitOk;
}

}  // namespace tarnwell::app
