#pragma once

// Running the executable's subcommands in-process, and reading what a test
// script wrote, for tests that link the subcommands (tarnwell_tools).

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cli.h"

namespace testsupport {

// Runs `tarnwell ARGS...` through the shipped command line; its exit code.
inline int RunTarnwell(std::vector<std::string> args) {
  args.insert(args.begin(), "tarnwell");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return Tarnwell::app::RunCommandLine(static_cast<int>(argv.size()), argv.data());
}

// The "key=value" lines of a file, as a script's report writes them.
inline std::map<std::string, std::string> ReadKeyValues(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(in, line);) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

}  // namespace testsupport
