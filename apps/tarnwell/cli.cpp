/*
 * Turns the process's arguments into one subcommand call and gives subcommands a shared way to
 * read options and report problems. RunCommandLine looks the first argument up in the table from
 * Commands() and passes the rest to that entry's function, whose result becomes the exit code. A
 * subcommand gets its parser from CommandParser, adds its options and calls ParseArguments, which
 * either lets it go on or yields the code to return at once. Problems go to stderr, while
 * requested help and the version go to stdout.
 */
#include "cli.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace Tarnwell::app {

int RunDemoCommand(const Args& args);
int RunRunCommand(const Args& args);
int RunPackCommand(const Args& args);
int RunInstallCommand(const Args& args);
int RunServeCommand(const Args& args);
int RunSoundCommand(const Args& args);
int RunPictureCommand(const Args& args);
int RunApiCommand(const Args& args);
int RunDigitalCommand(const Args& args);
int RunUiCommand(const Args& args);
int RunBattleCommand(const Args& args);
int RunVideoCommand(const Args& args);

// Built on the first call and kept until the process ends, so the returned reference stays valid.
// The order here is also the order of the help listing.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"demo", "tarnwell demo [--sdk-config FILE] [--network wifi|carrier] [--snapshot FILE]", RunDemoCommand},
      {"run", "tarnwell run --root DIR [--lua-dir DIR] [--frames N | --seconds S] [--virtual]", RunRunCommand},
      {"pack", "tarnwell pack SRC OUT [--binary]", RunPackCommand},
      {"install", "tarnwell install PACKED ROOT", RunInstallCommand},
      {"serve",
       "tarnwell serve DIR [--http-port P] [--throttle B/S] [--cut-after N] [--wrong-byte AT] "
       "[--fault-file NAME] | --game-port P --replies FILE | --echo-port P",
       RunServeCommand},
      {"sound", "tarnwell sound --root DIR [--script FILE] --seconds S --mix OUT.wav", RunSoundCommand},
      {"picture",
       "tarnwell picture --root DIR --scene PATH [--camera NAME] [--size WxH] [--at SECONDS] "
       "[--sheet N] [--debug-lines] --out FILE.png",
       RunPictureCommand},
      {"api", "tarnwell api [--markdown] [--output FILE]", RunApiCommand},
      {"digital", "tarnwell digital [--seconds S] [--referee FILE] [--snapshot OUT.png] [--size WxH]",
       RunDigitalCommand},
      {"ui",
       "tarnwell ui --root DIR --package NAME --component NAME [--size WxH] [--url CHILD=URL]... "
       "[--wait SECONDS] --out FILE.png",
       RunUiCommand},
      {"battle",
       "tarnwell battle [--seconds S] [--snapshot FILE [--at SECONDS]] [--sheet FILE] [--root DIR] "
       "[--lua-dir DIR] [--record FILE | --replay FILE]",
       RunBattleCommand},
      {"video", "tarnwell video FILE [--at SECONDS] [--out FILE.png]", RunVideoCommand},
  };
  return commands;
}

namespace {

// One line: CLI11's messages are single sentences, but a stray newline in a
// value must not split the error over two lines.
std::string OneLine(std::string text) {
  // Newlines become spaces first, so the loop below strips trailing ones too: "bad\n" ends as
  // "bad".
  std::replace(text.begin(), text.end(), '\n', ' ');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int PrintProblem(const std::string& command, const std::string& message, int exitCode) {
  std::fprintf(stderr, "tarnwell %s: %s\n", command.c_str(), OneLine(message).c_str());
  return exitCode;
}

void PrintUsage(std::FILE* to) {
  std::fprintf(to, "usage:\n");
  for (const Command& c : Commands()) std::fprintf(to, "  %s\n", c.usage);
  std::fprintf(to, "  tarnwell --version\n");
  std::fprintf(to, "'tarnwell COMMAND --help' describes a command's options.\n");
}

}  // namespace

std::unique_ptr<CLI::App> CommandParser(const std::string& name, const std::string& description) {
  // The defaults set below reach only options added afterwards, so they are in place before the
  // caller gets the parser.
  auto parser = std::make_unique<CLI::App>(description, "tarnwell " + name);
  // A repeated option is a mistake to report, not one to settle by order.
  parser->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  // CLI11 turns this on by default on Windows, where a value such as "/out" would then be taken
  // for an option.
  parser->allow_windows_style_options(false);
  return parser;
}

std::optional<int> ParseArguments(CLI::App& parser, const Args& args) {
  // CLI11 consumes its argument vector from the back.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  // Both help requests derive from CLI::ParseError, so their handlers must stay ahead of the
  // general one, or `--help` would end as bad usage.
  try {
    parser.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    std::fputs(parser.help().c_str(), stdout);
    return kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    std::fputs(parser.help("", CLI::AppFormatMode::All).c_str(), stdout);
    return kExitOk;
  } catch (const CLI::ParseError& error) {
    std::string name = parser.get_name();
    // CommandParser put this nine-character prefix on the name and PrintProblem adds it again:
    // "tarnwell pack" becomes "pack" here.
    if (name.starts_with("tarnwell ")) name.erase(0, 9);
    return PrintProblem(name, error.what(), kExitBadUsage);
  }
  return std::nullopt;
}

CLI::Validator FiniteNonNegative() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        double value = 0;
        // Every comparison with NaN is false, so `value < 0` alone would let it through; isfinite
        // rejects it along with infinity.
        if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || value < 0) {
          return "a number of at least 0 is needed, not '" + text + "'";
        }
        // An empty string tells CLI11 that the value passed.
        return {};
      },
      "NUMBER >= 0");
}

CLI::Validator PortNumber() { return CLI::Range(0, 65535, "PORT"); }

int UsageError(const std::string& command, const std::string& message) {
  return PrintProblem(command, message, kExitBadUsage);
}

int WorkFailed(const std::string& command, const std::string& message) {
  return PrintProblem(command, message, kExitFailed);
}

int RunCommandLine(int argc, char** argv) {
  // With no arguments at all the demo runs.
  std::string_view name = argc > 1 ? argv[1] : "demo";
  if (name == "--version") {
    std::printf("tarnwell %s\n", TARNWELL_VERSION);
    return kExitOk;
  }
  if (name == "--help" || name == "-h") {
    PrintUsage(stdout);
    return kExitOk;
  }
  // Skips the program name and, if given, the subcommand: `tarnwell pack a b` leaves {a, b}, and a
  // bare `tarnwell` leaves an empty list.
  Args args(argv + (argc > 1 ? 2 : 1), argv + argc);
  for (const Command& c : Commands()) {
    if (name == c.name) return c.run(args);
  }
  std::fprintf(stderr, "tarnwell: unknown command '%.*s'; 'tarnwell --help' lists the commands\n", int(name.size()),
               name.data());
  return kExitBadUsage;
}

}  // namespace Tarnwell::app
