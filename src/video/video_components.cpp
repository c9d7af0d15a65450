/*
 * Enters the video manager and the playback component in the engine's class table, each under its
 * string name.
 */
#include "video/video_components.h"

#include "engine/component.h"
#include "video/video_component.h"
#include "video/video_manager.h"

namespace Tarnwell {

void RegisterVideoComponents() {
  engine::ComponentClasses::Register<VideoManager>("VideoManager");
  engine::ComponentClasses::Register<VideoComponent>("VideoComponent");
}

}  // namespace Tarnwell
