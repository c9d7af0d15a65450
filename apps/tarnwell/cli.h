#pragma once

namespace tarnwell::app {

// Parses the subcommand and its options and runs it; returns the exit code.
int RunCommandLine(int argc, char** argv);

}  // namespace tarnwell::app
