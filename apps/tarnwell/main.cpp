/*
 * Hands the arguments to RunCommandLine and exits with its result.
 */
#include "cli.h"

int main(int argc, char** argv) { return Tarnwell::app::RunCommandLine(argc, argv); }
