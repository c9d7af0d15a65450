#include <gtest/gtest.h>

#include "cli.h"

TEST(CommandLine, VersionExitsZeroAndUnknownCommandExitsTwo) {
  char prog[] = "tarnwell", version[] = "--version", bogus[] = "bogus";
  char* ok[] = {prog, version};
  char* bad[] = {prog, bogus};
  EXPECT_EQ(tarnwell::app::RunCommandLine(2, ok), 0);
  EXPECT_EQ(tarnwell::app::RunCommandLine(2, bad), 2);
}
