/*
 * Hands the process arguments to RunCommandLine and returns its exit code.
 */
#include "cli.h"

int main(int argc, char** argv) { return tarnwell::app::RunCommandLine(argc, argv); }
