#pragma once

// The engine's presentation model in one include: cameras and render
// textures, renderers and materials, line renderers, particle systems,
// animators, animation curves, navigation agents, debug lines, colliders,
// pointer event triggers and the video player.

#include "engine/animation_curve.h"
#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/debug_draw.h"
#include "engine/event_trigger.h"
#include "engine/material.h"
#include "engine/nav_mesh_agent.h"
#include "engine/particle_system.h"
#include "engine/physics.h"
#include "engine/post_processing.h"
#include "engine/renderer.h"
#include "engine/video_player.h"

namespace engine {

// Registers the component classes above under their names ("Camera",
// "Animator", "ParticleSystem", "MeshRenderer", ...) so templates, scenes and
// scripts can name them. The engine does this when it is created.
void RegisterPresentationClasses();

}  // namespace engine
