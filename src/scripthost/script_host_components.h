#pragma once

// Registers the script host's component classes with the engine under their
// class names, so scenes, templates and scripts can name them. Call once at
// set-up, before a scene naming them loads; calling again is harmless.

namespace Tarnwell {

void RegisterScriptHostComponents();

}  // namespace Tarnwell
