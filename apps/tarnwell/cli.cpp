#include "cli.h"

#include <cstdio>
#include <string_view>

namespace tarnwell::app {

int RunCommandLine(int argc, char** argv) {
  std::string_view command = argc > 1 ? argv[1] : "demo";
  if (command == "--version") {
    std::printf("tarnwell %s\n", TARNWELL_VERSION);
    return 0;
  }
  std::fprintf(stderr, "tarnwell: unknown command '%.*s'\n", int(command.size()), command.data());
  return 2;
}

}  // namespace tarnwell::app
