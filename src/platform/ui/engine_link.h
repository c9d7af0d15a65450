#pragma once

// Ties a UI toolkit to the engine: the frame loop drives its timers and
// transitions, the screen size comes from the device, and packages are read
// through the engine's content sources.

#include "engine/engine.h"
#include "ui/toolkit.h"

namespace ui {

// Updates `toolkit` with the frame's unscaled time in the engine's Update
// phase and takes the device's screen size; scenes may then carry panels
// ("UIPanel", see panel.h). Remove the returned hook to stop.
engine::HookId DriveWithEngine(engine::Engine& engine, Toolkit& toolkit = Toolkit::Default());

// A package source reading through the engine's content sources (the
// package folder, asset bundles). The engine must outlive the source's use.
PackageSource EngineContentSource(engine::Engine& engine);

}  // namespace ui
