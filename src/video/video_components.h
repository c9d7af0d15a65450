#pragma once

// The component classes of the video subsystem, by name, so scenes and
// scripts can name them: "VideoManager" and "VideoComponent".

namespace Tarnwell {

void RegisterVideoComponents();

}  // namespace Tarnwell
