#include "cli.h"

namespace tarnwell::app {

int RunServeCommand(const Args&) { return UsageError("serve", "'serve' is not available yet"); }

}  // namespace tarnwell::app
