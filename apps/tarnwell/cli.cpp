#include "cli.h"

#include <cstdio>
#include <string_view>

namespace tarnwell::app {

int RunDemoCommand(const Args& args);
int RunRunCommand(const Args& args);
int RunPackCommand(const Args& args);
int RunServeCommand(const Args& args);
int RunSoundCommand(const Args& args);

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"demo", "tarnwell demo [--sdk-config FILE]", RunDemoCommand},
      {"run", "tarnwell run --root DIR [--lua-dir DIR] [--frames N | --seconds S]", RunRunCommand},
      {"pack", "tarnwell pack SRC OUT [--binary]", RunPackCommand},
      {"serve", "tarnwell serve DIR [--http-port P] [--throttle B/S] [--cut-after N] [--wrong-byte AT] "
       "[--fault-file NAME] | --game-port P --replies FILE | --echo-port P",
       RunServeCommand},
      {"sound", "tarnwell sound --root DIR [--script FILE] --seconds S --mix OUT.wav", RunSoundCommand},
  };
  return commands;
}

int UsageError(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "tarnwell: %s\n", message.c_str());
  for (const Command& c : Commands()) {
    if (command == c.name) std::fprintf(stderr, "usage: %s\n", c.usage);
  }
  return 2;
}

static void PrintUsage() {
  std::fprintf(stderr, "usage:\n");
  for (const Command& c : Commands()) std::fprintf(stderr, "  %s\n", c.usage);
  std::fprintf(stderr, "  tarnwell --version\n");
}

int RunCommandLine(int argc, char** argv) {
  std::string_view name = argc > 1 ? argv[1] : "demo";
  if (name == "--version") {
    std::printf("tarnwell %s\n", TARNWELL_VERSION);
    return 0;
  }
  if (name == "--help" || name == "-h") {
    PrintUsage();
    return 0;
  }
  Args args(argv + (argc > 1 ? 2 : 1), argv + argc);
  for (const Command& c : Commands()) {
    if (name == c.name) return c.run(args);
  }
  std::fprintf(stderr, "tarnwell: unknown command '%.*s'\n", int(name.size()), name.data());
  PrintUsage();
  return 2;
}

}  // namespace tarnwell::app
