#include "cli.h"

namespace tarnwell::app {

int RunPackCommand(const Args&) { return UsageError("pack", "'pack' is not available yet"); }

}  // namespace tarnwell::app
