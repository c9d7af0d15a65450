#pragma once

// The stand-in's screen: a small software renderer that draws what a camera
// sees. Renderers are drawn as their proxy shapes (boxes with their faces
// shaded by how squarely they face the camera, spheres, capsules, quads with
// an optional texture), line renderers as polylines, particle systems as
// points, and, when asked, the debug lines; everything darkens slightly with
// distance. Objects go in painter's order: farthest first, then by sorting
// order. A renderer is drawn only when it is enabled, its object active, its
// layer in the camera's culling mask and its centre between the near and far
// planes. A playing video shows where its player's output goes (behind or over
// a camera's view, or on a quad's material). The same scene and clock always
// give the same pixels.

#include "engine/image.h"

namespace engine {

class Camera;
class Engine;

struct DrawOptions {
  bool debugLines = false;
};

// Draws the camera's view into its viewport of `target`, which is the
// camera's target (its texture's image, or a screen-sized image): cleared to
// the background colour first unless its clear flags say otherwise.
void DrawCamera(Camera& camera, Image& target, const DrawOptions& options);

// The screen: every enabled camera without a target texture, in depth order,
// into one screen-sized image (black where no camera draws).
Image DrawScreen(Engine& engine, const DrawOptions& options);

}  // namespace engine
