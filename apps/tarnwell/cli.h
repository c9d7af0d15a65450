#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tarnwell::app {

// The arguments after the subcommand's name.
using Args = std::vector<std::string>;

// One subcommand: its name, a one-line usage text for `tarnwell --help`, and
// what runs it. Each subcommand lives in its own <name>_command.cpp and returns
// an exit code (see below).
struct Command {
  const char* name;
  const char* usage;
  int (*run)(const Args& args);
};

const std::vector<Command>& Commands();

// Parses the subcommand and its options and runs it; returns the exit code.
int RunCommandLine(int argc, char** argv);

// Exit codes every subcommand keeps to.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;    // the work was tried and did not succeed
constexpr int kExitBadUsage = 2;  // the command line was wrong; nothing was done

// How a subcommand reads its options, so all of them behave alike (`--help`,
// `--x v` and `--x=v`, a repeated option refused, numbers checked by one
// parser, one error line and exit 2 for bad usage):
//
//   int RunFooCommand(const Args& args) {
//     auto parser = CommandParser("foo", "What foo does, in one line.");
//     std::string dir;
//     int count = 1;
//     parser->add_option("DIR", dir, "the folder")->required();
//     parser->add_option("--count", count, "how many")->check(FiniteNonNegative());
//     parser->add_flag("--fast", fast, "...")->multi_option_policy(CLI::MultiOptionPolicy::Throw);
//     if (std::optional<int> exit = ParseArguments(*parser, args)) return *exit;
//     if (/* a check CLI11 cannot express */) return UsageError("foo", "...");
//     if (/* the work failed */) return WorkFailed("foo", "...");
//     return kExitOk;
//   }
//
// and one line in Commands() (cli.cpp) with its usage text.

// A parser for `tarnwell NAME`: single-value options refuse repeats, options
// take `--x v` or `--x=v`, and `--help` prints the options. CLI11 gives flags
// their own policy, so a flag that must not repeat says so itself (above).
std::unique_ptr<CLI::App> CommandParser(const std::string& name, const std::string& description);

// Parses `args` into the options added to `parser`. Returns nothing when the
// subcommand should go on, or the exit code to return at once: 0 after
// printing the help to stdout for `--help`, 2 after printing one error line.
std::optional<int> ParseArguments(CLI::App& parser, const Args& args);

// Checks an option's number as a finite value of at least 0 (CLI11's own
// NonNegativeNumber lets "nan" and "inf" through and names the range's bound
// in three hundred digits).
CLI::Validator FiniteNonNegative();

// Checks a port number: 0 (any free port) to 65535.
CLI::Validator PortNumber();

// Prints "tarnwell COMMAND: MESSAGE" as one line to stderr; returns 2.
int UsageError(const std::string& command, const std::string& message);

// Prints "tarnwell COMMAND: MESSAGE" as one line to stderr; returns 1.
int WorkFailed(const std::string& command, const std::string& message);

}  // namespace Tarnwell::app
