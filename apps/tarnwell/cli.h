#pragma once

#include <string>
#include <vector>

namespace tarnwell::app {

// The arguments after the subcommand's name.
using Args = std::vector<std::string>;

// One subcommand: its name, a one-line usage text, and what runs it. Each
// subcommand lives in its own <name>_command.cpp and returns an exit code:
// 0 on success, 2 for bad usage (after printing one clear error line).
struct Command {
  const char* name;
  const char* usage;
  int (*run)(const Args& args);
};

const std::vector<Command>& Commands();

// Parses the subcommand and its options and runs it; returns the exit code.
int RunCommandLine(int argc, char** argv);

// Prints "tarnwell: <message>" and the command's usage to stderr; returns 2.
int UsageError(const std::string& command, const std::string& message);

}  // namespace tarnwell::app
