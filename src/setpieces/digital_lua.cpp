// The digital bullets, cubes and their manager as the scripts reach them.
// The functions and most values are set through write-only properties; a
// read answers nil.

#include <optional>
#include <string>

#include "engine/transform.h"
#include "lua/binding.h"
#include "setpieces/digital.h"
#include "setpieces/setpieces.h"

namespace {

using engine::Handle;
using engine::Transform;

// A property scripts only write.
template <class T>
std::optional<bool> Unreadable(const T&) {
  // The empty optional is what a script sees as nil; its bool never carries a value. T lets the
  // one function serve as the getter for each class below.
  return std::nullopt;
}

}  // namespace

// Each class is bound with its setters writing straight into the component, so a new speed,
// direction or stop flag counts from the next fixed step.
void RegisterDigitalLua(lua::State& state) {
  // Vec3_X, Vec3_Y and Vec3_Z change the bullet's direction along its own axes, while the Rotation
  // and Position properties move the transform at once in world space. EnterFuc replaces the
  // function installed before; it is called with three texts: the bullet's name, the other
  // object's name and that object's tag.
  lua::ClassBuilder<DigitalBullet>(state, "DigitalBullet")
      .Inherits<engine::Component>()
      .Property("EnterFuc", &Unreadable<DigitalBullet>,
                [](DigitalBullet& b, DigitalBullet::EnterFunction f) { b.enterFuc = std::move(f); })
      .Property("Speed", &Unreadable<DigitalBullet>, [](DigitalBullet& b, float v) { b.speed = v; })
      .Property("Vec3_X", &Unreadable<DigitalBullet>, [](DigitalBullet& b, float v) { b.dir.x = v; })
      .Property("Vec3_Y", &Unreadable<DigitalBullet>, [](DigitalBullet& b, float v) { b.dir.y = v; })
      .Property("Vec3_Z", &Unreadable<DigitalBullet>, [](DigitalBullet& b, float v) { b.dir.z = v; })
      .Property("Rotation_X", &Unreadable<DigitalBullet>, &DigitalBullet::SetRotationX)
      .Property("Rotation_Y", &Unreadable<DigitalBullet>, &DigitalBullet::SetRotationY)
      .Property("Position_Y", &Unreadable<DigitalBullet>, &DigitalBullet::SetPositionY)
      .Property("Position_Z", &Unreadable<DigitalBullet>, &DigitalBullet::SetPositionZ)
      .Property("StopIndex", &Unreadable<DigitalBullet>, [](DigitalBullet& b, bool v) { b.stopIndex = v; })
      .Method("SetPosition",
              [](DigitalBullet& b, std::optional<float> x, std::optional<float> y, std::optional<float> z) {
                // A coordinate left out becomes 0 rather than keeping its value, so y = 5 alone
                // puts the bullet at (0, 5, 0). Position_Y and Position_Z keep the others.
                b.SetPosition(x.value_or(0), y.value_or(0), z.value_or(0));
              });
  // The cube's EnterFuc receives two texts, not three: the cube's name and then "DigitalDestroy".
  // It can be called on many fixed steps in a row, so a script has to cope with repeats until it
  // stops or removes the cube.
  lua::ClassBuilder<DigitalCube>(state, "DigitalCube")
      .Inherits<engine::Component>()
      .Field("Par", &DigitalCube::Par)
      .Property("EnterFuc", &Unreadable<DigitalCube>,
                [](DigitalCube& c, DigitalCube::EnterFunction f) { c.enterFuc = std::move(f); })
      .Property("Speed", &Unreadable<DigitalCube>, [](DigitalCube& c, float v) { c.speed = v; })
      .Property("Vec3_X", &Unreadable<DigitalCube>, [](DigitalCube& c, float v) { c.dir.x = v; })
      .Property("Vec3_Y", &Unreadable<DigitalCube>, [](DigitalCube& c, float v) { c.dir.y = v; })
      .Property("Vec3_Z", &Unreadable<DigitalCube>, [](DigitalCube& c, float v) { c.dir.z = v; })
      .Property("StopIndex", &Unreadable<DigitalCube>, [](DigitalCube& c, bool v) { c.stopIndex = v; })
      .Method("SetParticle", &DigitalCube::SetParticle)
      .Method("GetTransparency", &DigitalCube::GetTransparency)
      .Method("SetTransparency", &DigitalCube::SetTransparency);
  // Both functions are looked up when a move ends, not when it starts, so replacing one also
  // affects moves already under way.
  lua::ClassBuilder<DigitalMgr>(state, "DigitalMgr")
      .Inherits<engine::Component>()
      .Property("BulletDestroyFuc", &Unreadable<DigitalMgr>,
                [](DigitalMgr& m, DigitalMgr::DestroyFunction f) { m.bulletDestroyFuc = std::move(f); })
      .Property("CubeDestroyFuc", &Unreadable<DigitalMgr>,
                [](DigitalMgr& m, DigitalMgr::DestroyFunction f) { m.cubeDestroyFuc = std::move(f); })
      .Method("BulletDoMove",
              [](DigitalMgr& m, Handle<Transform> bullet, std::optional<float> bounceX, std::optional<float> speed,
                 std::optional<int> bounce) {
                // An empty handle makes the call do nothing. The fallbacks repeat the default
                // arguments in the header, which do not apply when all arguments are passed, so
                // change both together. With only a speed of 3 given, the bullet travels 17 units
                // in 3 seconds and reports at the end.
                if (bullet) m.BulletDoMove(*bullet, bounceX.value_or(17), speed.value_or(2), bounce.value_or(0));
              })
      .Method("CubeReset",
              [](DigitalMgr& m, Handle<Transform> cube, float scale, float posLength) {
                // Scale and posLength have no fallback here, unlike the bullet's numbers.
                if (cube) m.CubeReset(*cube, scale, posLength);
              })
      .Method("CubeDoMoveX", [](DigitalMgr& m, Handle<Transform> cube, float endPosX, float fallTime) {
        // The fallTime is a duration in seconds, and endPosX a local x.
        if (cube) m.CubeDoMoveX(*cube, endPosX, fallTime);
      });
}
