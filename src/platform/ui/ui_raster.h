#pragma once

// The UI on the stand-in's screen: components, text fields, images, loaders,
// graphs and progress bars drawn with the engine's software renderer (cairo)
// at their places and sizes, over what the cameras drew. Design units become
// pixels through the toolkit's content scale. Children are drawn in order,
// each inside its parent's frame (position, pivot, scale, rotation; a tilt
// about X or Y narrows it), with alpha multiplied down the tree; invisible
// objects and what they hold are skipped.
//
// Text uses the DejaVu faces read from their files, so the same text gives
// the same pixels on every machine: a field's font is looked up in the
// toolkit's font registry (its default for fields that name none) and names a
// family, "DejaVu Sans", "DejaVu Serif" or "DejaVu Sans Mono"; any other
// family is drawn in DejaVu Sans. Text wraps at spaces within the field's
// width. A loader shows its package sprite or the texture record it holds,
// stretched over its size. An image whose pixels are not at hand (a loader
// still fetching, a disposed texture, a sprite whose atlas could not be read)
// is drawn as a placeholder: a grey rectangle with a cross.
//
// A display object set into an object (Object::SetNativeObject) is drawn over
// the object's own look: a native image's texture stretched over the object,
// a wrapper's scene object by the engine's renderer (engine::DrawTreeFlat) as
// go_wrapper.h places it, in the object's frame scale but never rotated.

#include "engine/image.h"
#include "engine/raster.h"

namespace engine {
class Camera;
class Engine;
}  // namespace engine

namespace ui {

class Object;
class Toolkit;

// Draws `object` and what it holds into `target`, with its parent's frame at
// pixel (x, y) and `scale` pixels per design unit.
void DrawObject(const Toolkit& toolkit, const Object& object, engine::Image& target, float x = 0, float y = 0,
                float scale = 1);

// The world-space panels of `engine`'s active objects as `camera` sees them
// (target: the camera's screen): each at its object's projected place, one
// design unit the pixels a world unit of the object's scale spans there,
// farthest first. Panels on layers the camera does not draw are left out.
void DrawWorldUi(engine::Engine& engine, const Toolkit& toolkit, const engine::Camera& camera, engine::Image& target);

// The toolkit's screen over `target`: the world-space panels as the main
// camera sees them, then the screen panels of `engine`'s active objects (by
// sorting order, then creation), then the shown windows (the last on top),
// at the toolkit's content scale.
void DrawUi(engine::Engine& engine, const Toolkit& toolkit, engine::Image& target);

// The engine's screen (engine::DrawScreen) with the toolkit's UI over it.
engine::Image DrawScreenWithUi(engine::Engine& engine, const Toolkit& toolkit, const engine::DrawOptions& options);

}  // namespace ui
