#pragma once

// Makes the start-up's component classes known by name to scenes, templates
// and scripts: "Main", "HealthTipsView", "GameManager", "DebugManager",
// "AppView", the placeholders of subsystems still to come, and the file log
// "QLog"; and has script hosts bind every subsystem's script classes. Call
// once at set-up, before a scene naming them loads; calling again is
// harmless.

namespace Tarnwell {

void RegisterStartupComponents();

}  // namespace Tarnwell
