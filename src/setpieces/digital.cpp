/*
 * Moves bullets and cubes in two separate ways: each component steps itself along its own dir on
 * fixed updates, and DigitalMgr runs tweens on a transform it is handed. Results leave through the
 * installed functions, which get object names rather than pointers, and an uninstalled function
 * just means no report. DigitalMgr leaves stopIndex alone, so a component whose flag is false
 * keeps stepping while a tween also writes its position. A bullet's stopIndex halts only its step;
 * its trigger contacts are still reported.
 */
#include "setpieces/digital.h"

#include "engine/engine.h"
#include "engine/field_values.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "tween/transform_tweens.h"

using engine::Handle;
using engine::Vector3;

// ---- DigitalBullet ----

void DigitalBullet::OnFixedUpdate() {
  if (stopIndex) return;
  // The length of dir counts too, as it is not normalised: at speed 10 and a step of 0.02 s, a dir
  // of length 1 covers 0.2 units and one of length 2 covers 0.4.
  GetTransform().Translate(dir * (speed * GetEngine().GetTime().FixedDeltaTime()), engine::Space::Self);
}

void DigitalBullet::OnTriggerEnter(engine::Collider& other) {
  const std::string& tag = other.GetObject().Tag();
  if (tag == "Untagged" || (tag != "DigitalCube" && tag != "DigitalDestroy")) return;
  if (enterFuc) enterFuc(GetObject().Name(), other.GetObject().Name(), tag);
}

void DigitalBullet::SetRotationX(float degrees) {
  Vector3 angles = GetTransform().EulerAngles();
  angles.x = degrees;
  GetTransform().SetEulerAngles(angles);
}

void DigitalBullet::SetRotationY(float degrees) {
  Vector3 angles = GetTransform().EulerAngles();
  angles.y = degrees;
  GetTransform().SetEulerAngles(angles);
}

void DigitalBullet::SetPositionY(float y) {
  Vector3 p = GetTransform().Position();
  p.y = y;
  GetTransform().SetPosition(p);
}

void DigitalBullet::SetPositionZ(float z) {
  Vector3 p = GetTransform().Position();
  p.z = z;
  GetTransform().SetPosition(p);
}

void DigitalBullet::SetPosition(float x, float y, float z) { GetTransform().SetPosition({x, y, z}); }

void DigitalBullet::ApplyFields(const nlohmann::json& fields) {
  engine::FieldValues read(*this, fields);
  read.Read("speed", speed);
  read.Read("stopIndex", stopIndex);
  read.Read("dir", dir);
}

// ---- DigitalCube ----

void DigitalCube::OnFixedUpdate() {
  if (stopIndex) return;
  // Tested before the move, so a cube past the limit stays put while it reports. An unrotated cube
  // at -17.4 stepping 0.2 lands on -17.6 and first reports on the following step.
  if (GetTransform().LocalPosition().x <= kLeftLimit) {
    if (enterFuc) enterFuc(GetObject().Name(), "DigitalDestroy");
    return;
  }
  GetTransform().Translate(dir * (speed * GetEngine().GetTime().FixedDeltaTime()), engine::Space::Self);
}

void DigitalCube::SetParticle(int index) {
  if (Par) Par->SetSortingOrder(index);
}

float DigitalCube::GetTransparency() const { return Par ? Par->GetMaterial().GetFloat("_Transparency") : 0; }

void DigitalCube::SetTransparency(float value) {
  if (Par) Par->GetMaterial().SetFloat("_Transparency", value);
}

void DigitalCube::ApplyFields(const nlohmann::json& fields) {
  engine::FieldValues read(*this, fields);
  // A reference that resolves replaces Par even if its object has no such renderer; Par is then
  // empty, which the methods above check for.
  if (engine::Object* renderer = read.Reference("Par")) Par = renderer->GetComponent<engine::ParticleSystemRenderer>();
  read.Read("speed", speed);
  read.Read("stopIndex", stopIndex);
  read.Read("dir", dir);
}

// ---- DigitalMgr ----

void DigitalMgr::BulletDoMove(engine::Transform& bullet, float bounceX, float bulletSpeed, int bounce) {
  tween::Manager& tweens = tween::Manager::Default();
  tweens.KillKind(tween::TargetOf(bullet), tween::Kind(tween::TweenKind::Move));
  // The end is measured from where the bullet is now: from x 3, a bounceX of 17 leads to x 20.
  // bulletSpeed is the tween's duration, so a larger value moves the bullet more slowly.
  const Vector3 to = bullet.Position() + Vector3{bounceX, 0, 0};
  // The tween outlives this call, so its callback holds handles and tests them again when the move
  // ends.
  Handle<engine::Object> object(&bullet.GetObject());
  Handle<DigitalMgr> self(this);
  tween::MoveTo(bullet, to, bulletSpeed, tween::Space::World, tweens)
      .SetEase(tween::Ease::Linear)
      .OnComplete([self, object, bounce] {
        // A bounce above 0 makes the move end silently.
        if (bounce > 0 || !self || !object || object->IsDestroying() || !self->bulletDestroyFuc) return;
        self->bulletDestroyFuc(object->Name());
      });
}

void DigitalMgr::CubeReset(engine::Transform& cube, float scale, float posLength) {
  cube.SetLocalScale({scale, scale, scale});
  // Only z is replaced; x and y stay as they are.
  Vector3 p = cube.LocalPosition();
  p.z = posLength;
  cube.SetLocalPosition(p);
}

void DigitalMgr::CubeDoMoveX(engine::Transform& cube, float endPosX, float fallTime) {
  tween::Manager& tweens = tween::Manager::Default();
  // Only an earlier x move is ended. Unlike the bullet's bounceX, endPosX is a destination in
  // local space, not a distance.
  tweens.KillKind(tween::TargetOf(cube), tween::Kind(tween::TweenKind::MoveX));
  Handle<engine::Object> object(&cube.GetObject());
  Handle<DigitalMgr> self(this);
  tween::MoveAxisTo(cube, tween::Axis::X, endPosX, fallTime, tween::Space::Local, tweens)
      .SetEase(tween::Ease::Linear)
      .OnComplete([self, object] {
        if (!self || !object || object->IsDestroying() || !self->cubeDestroyFuc) return;
        self->cubeDestroyFuc(object->Name());
      });
}

void RegisterDigitalComponents() {
  engine::ComponentClasses::Register<DigitalBullet>("DigitalBullet");
  engine::ComponentClasses::Register<DigitalCube>("DigitalCube");
  engine::ComponentClasses::Register<DigitalMgr>("DigitalMgr");
}
