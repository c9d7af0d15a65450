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
class Transform;

struct DrawOptions {
  bool debugLines = false;
};

// Draws the camera's view into its viewport of `target`, which is the
// camera's target (its texture's image, or a screen-sized image): cleared to
// the background colour first unless its clear flags say otherwise.
void DrawCamera(Camera& camera, Image& target, const DrawOptions& options);

// Where DrawTreeFlat puts the world: its origin at pixel (originX, originY)
// of the target (rows from the top), one world unit along x and y
// pixelsPerUnitX and pixelsPerUnitY pixels.
struct FlatPlacement {
  double originX = 0, originY = 0;
  double pixelsPerUnitX = 1, pixelsPerUnitY = 1;
};

// One object tree alone, as a UI shows a scene object inside its screen:
// seen from the front (looking along +Z, x to the right, y up) without
// perspective or shading by distance, its renderers in painter's order by
// depth. Every active, enabled renderer of the tree is drawn, whatever its
// layer; `target` is not cleared first.
void DrawTreeFlat(Transform& root, Image& target, const FlatPlacement& placement);

// The screen: every enabled camera without a target texture, in depth order,
// into one screen-sized image (black where no camera draws).
Image DrawScreen(Engine& engine, const DrawOptions& options);

}  // namespace engine
