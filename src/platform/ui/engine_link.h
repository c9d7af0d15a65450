#pragma once

// Ties a UI toolkit to the engine: the frame loop drives its timers and
// transitions, the screen size comes from the device, and packages are read
// through the engine's content sources.

#include <functional>

#include "engine/engine.h"
#include "ui/toolkit.h"

namespace ui {

// Updates `toolkit` with the frame's unscaled time in the engine's Update
// phase and takes the device's screen size; scenes may then carry panels
// ("UIPanel", see panel.h). Remove the returned hook to stop.
engine::HookId DriveWithEngine(engine::Engine& engine, Toolkit& toolkit = Toolkit::Default());

// The camera the toolkit draws its screen with: an object "Stage Camera"
// that survives scene loads, with an orthographic camera drawing the UI
// layer (5) over the scene. Made on first use per engine; the creation hook,
// when set, is called with the new object before it is returned, so the
// runtime can add its own components to it.
engine::Object* StageCamera(engine::Engine& engine);
void SetStageCameraCreated(std::function<void(engine::Object&)> hook);
inline constexpr int kUiLayer = 5;

// A package source reading through the engine's content sources (the
// package folder, asset bundles). The engine must outlive the source's use.
PackageSource EngineContentSource(engine::Engine& engine);

}  // namespace ui
