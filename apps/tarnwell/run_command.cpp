#include "cli.h"

namespace tarnwell::app {

int RunRunCommand(const Args&) { return UsageError("run", "'run' is not available yet"); }

}  // namespace tarnwell::app
