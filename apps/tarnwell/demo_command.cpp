#include "cli.h"

namespace tarnwell::app {

int RunDemoCommand(const Args&) { return UsageError("demo", "'demo' is not available yet"); }

}  // namespace tarnwell::app
