#pragma once

// Ties the UI toolkit the runtime uses (ui::Toolkit::Default()) to the
// running engine: the frame loop drives its timers and transitions with
// real time and the process-wide tween manager with the frame's scaled and
// unscaled time, its screen size is the device's, and packages are read
// through the current engine's content sources. Once per engine; calling it again
// for the same engine does nothing.

namespace engine {
class Engine;
}

namespace Tarnwell {

void ConnectUiToolkit(engine::Engine& engine);

}  // namespace Tarnwell
