/*
 * Does the vector, colour and quaternion arithmetic that is too long for the header. Rotations are
 * built as quaternions from an axis, Euler angles or a facing, and pass through a 3x3 matrix only
 * where axes must be read or supplied: EulerAngles goes out through ToMatrix and LookRotation
 * comes in through FromMatrix. Degrees are used at the interface and radians inside. Nothing here
 * keeps state, and near-zero lengths are caught before they are divided by.
 */
#include "engine/math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;

// Rotation matrix rows of a unit quaternion.
struct Matrix3 {
  float m[3][3];
};

// Expects a unit quaternion. For 90 degrees about Y, y = w = 0.707, so the top row becomes {0, 0,
// 1} and the third column, the turned +Z, is +X.
Matrix3 ToMatrix(Quaternion q) {
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  return {{{1 - 2 * (yy + zz), 2 * (xy - wz), 2 * (xz + wy)},
           {2 * (xy + wz), 1 - 2 * (xx + zz), 2 * (yz - wx)},
           {2 * (xz - wy), 2 * (yz + wx), 1 - 2 * (xx + yy)}}};
}

// Quaternion of a rotation matrix whose columns are the rotated axes.
Quaternion FromMatrix(const Matrix3& r) {
  const float trace = r.m[0][0] + r.m[1][1] + r.m[2][2];
  Quaternion q;
  // Each branch divides by four times one component, chosen to be well away from zero. The
  // identity has trace 3, so s = 4 and w = 1. A half turn about Y has trace -1, where this branch
  // would divide by zero; the Y branch gives s = 4 and y = 1 instead.
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    q = {(r.m[2][1] - r.m[1][2]) / s, (r.m[0][2] - r.m[2][0]) / s, (r.m[1][0] - r.m[0][1]) / s, 0.25f * s};
  } else if (r.m[0][0] > r.m[1][1] && r.m[0][0] > r.m[2][2]) {
    const float s = std::sqrt(1.0f + r.m[0][0] - r.m[1][1] - r.m[2][2]) * 2;
    q = {0.25f * s, (r.m[0][1] + r.m[1][0]) / s, (r.m[0][2] + r.m[2][0]) / s, (r.m[2][1] - r.m[1][2]) / s};
  } else if (r.m[1][1] > r.m[2][2]) {
    const float s = std::sqrt(1.0f + r.m[1][1] - r.m[0][0] - r.m[2][2]) * 2;
    q = {(r.m[0][1] + r.m[1][0]) / s, 0.25f * s, (r.m[1][2] + r.m[2][1]) / s, (r.m[0][2] - r.m[2][0]) / s};
  } else {
    const float s = std::sqrt(1.0f + r.m[2][2] - r.m[0][0] - r.m[1][1]) * 2;
    q = {(r.m[0][2] + r.m[2][0]) / s, (r.m[1][2] + r.m[2][1]) / s, 0.25f * s, (r.m[1][0] - r.m[0][1]) / s};
  }
  return q.Normalized();
}

float WrapDegrees(float degrees) {
  // fmod keeps the sign of its input: 725 gives 5, while -90 stays -90 and needs the added turn to
  // become 270.
  float wrapped = std::fmod(degrees, 360.0f);
  if (wrapped < 0) wrapped += 360.0f;
  // fmod of a tiny negative value can round up to exactly 360.
  return wrapped >= 360.0f ? 0.0f : wrapped;
}

}  // namespace

float Vector3::Length() const { return std::sqrt(Dot(*this, *this)); }

Vector3 Vector3::Normalized() const {
  const float length = Length();
  // LookRotation compares the result with Zero() exactly, so lengths too small to trust must come
  // back as true zero.
  return length > 1e-12f ? *this / length : Zero();
}

Vector3 Vector3::Cross(Vector3 a, Vector3 b) {
  // The order of arguments sets the sign: Up crossed with Forward gives Right, which LookRotation
  // relies on.
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vector3::Distance(Vector3 a, Vector3 b) { return (a - b).Length(); }

Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return a + (b - a) * t;
}

float Vector3::Angle(Vector3 from, Vector3 to) {
  const float lengths = from.Length() * to.Length();
  if (lengths < 1e-12f) return 0;
  // Rounding can push the ratio just past 1 for parallel vectors, and acos would then return NaN.
  return std::acos(std::clamp(Dot(from, to) / lengths, -1.0f, 1.0f)) * kRadToDeg;
}

Vector3 RotateAboutY(Vector3 point, float degrees) {
  const float c = std::cos(degrees * kDegToRad), s = std::sin(degrees * kDegToRad);
  return {point.x * c + point.z * s, point.y, -point.x * s + point.z * c};
}

Color Color::Lerp(Color a, Color b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

bool Near(Vector3 a, Vector3 b, float epsilon) {
  return std::fabs(a.x - b.x) <= epsilon && std::fabs(a.y - b.y) <= epsilon && std::fabs(a.z - b.z) <= epsilon;
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  const Vector3 unit = axis.Normalized();
  // A quaternion stores half the angle: 90 degrees about Up becomes {0, 0.707, 0, 0.707}.
  const float half = degrees * kDegToRad * 0.5f;
  const float s = std::sin(half);
  return {unit.x * s, unit.y * s, unit.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(Vector3 degrees) {
  // Z first, then X, then Y, each about the fixed axes.
  return AngleAxis(degrees.y, Vector3::Up()) * AngleAxis(degrees.x, Vector3::Right()) *
         AngleAxis(degrees.z, Vector3::Forward());
}

Vector3 Quaternion::EulerAngles() const {
  const Matrix3 r = ToMatrix(Normalized());
  // In the Y-X-Z product this element is minus the sine of X, clamped so that rounding cannot make
  // asin return NaN.
  const float sinX = std::clamp(-r.m[1][2], -1.0f, 1.0f);
  float x = std::asin(sinX), y, z;
  if (std::fabs(sinX) < 0.99999f) {
    // Both arguments carry the same factor cos X, which is not negative because asin stays within
    // 90 degrees, so it cancels. The angles may differ from those given to Euler: (100, 0, 0)
    // reads back as (80, 180, 180), the same rotation.
    y = std::atan2(r.m[0][2], r.m[2][2]);
    z = std::atan2(r.m[1][0], r.m[1][1]);
  } else {
    // Looking straight up or down: Y and Z turn about the same axis; put it all in Y.
    y = std::atan2(-r.m[2][0], r.m[0][0]);
    z = 0;
  }
  return {WrapDegrees(x * kRadToDeg), WrapDegrees(y * kRadToDeg), WrapDegrees(z * kRadToDeg)};
}

Quaternion Quaternion::Normalized() const {
  const float length = std::sqrt(x * x + y * y + z * z + w * w);
  if (length < 1e-12f) return Identity();
  return {x / length, y / length, z / length, w / length};
}

Quaternion Quaternion::Inverse() const {
  // The conjugate undoes a rotation only at unit length, so the input is normalised first.
  const Quaternion unit = Normalized();
  return {-unit.x, -unit.y, -unit.z, unit.w};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  const Vector3 f = forward.Normalized();
  if (f == Vector3::Zero()) return Identity();
  // Only the part of up at right angles to forward matters, so up need not be unit or
  // perpendicular.
  Vector3 r = Vector3::Cross(up, f).Normalized();
  // The replacement axis must not be parallel to f, or the cross product would be zero again; the
  // 0.9 test switches to Right when f is mostly along Z.
  if (r == Vector3::Zero()) {
    // Forward along up: any right-angle will do; take the one from world forward.
    r = Vector3::Cross(std::fabs(f.z) < 0.9f ? Vector3::Forward() : Vector3::Right(), f).Normalized();
  }
  // f and r are perpendicular unit vectors, so u is already unit length and completes the matrix
  // columns.
  const Vector3 u = Vector3::Cross(f, r);
  return FromMatrix({{{r.x, u.x, f.x}, {r.y, u.y, f.y}, {r.z, u.z, f.z}}});
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  // atan2 of the difference keeps small angles precise, unlike acos of a dot product.
  const Quaternion d = (a.Inverse() * b).Normalized();
  const float vector = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // q and -q are the same rotation. Without fabs, w = -1 would read as 360 degrees instead of 0;
  // with it the result stays within 0 to 180.
  return 2.0f * std::atan2(vector, std::fabs(d.w)) * kRadToDeg;
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  a = a.Normalized();
  b = b.Normalized();
  float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // Negating b keeps its rotation but makes the blend take the shorter way round.
  if (dot < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    dot = -dot;
  }
  // Close rotations, under about 3.6 degrees apart, make sin(theta) tiny, so a straight blend is
  // used and brought back to unit length.
  if (dot > 0.9995f) {
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .Normalized();
  }
  const float theta = std::acos(dot);
  const float wa = std::sin((1 - t) * theta) / std::sin(theta);
  const float wb = std::sin(t * theta) / std::sin(theta);
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

// The product applies b first and then a, so swapping the operands generally changes the rotation.
Quaternion operator*(Quaternion a, Quaternion b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Vector3 operator*(Quaternion q, Vector3 v) {
  // v + 2w(u x v) + 2 u x (u x v), with u the vector part.
  const Vector3 u{q.x, q.y, q.z};
  // The formula holds for a unit q, and no normalising is done here. For 90 degrees about Y and v
  // = +Z, t is (1.414, 0, 0) and the sum comes to +X.
  const Vector3 t = Vector3::Cross(u, v) * 2.0f;
  return v + t * q.w + Vector3::Cross(u, t);
}

// Unlike ==, this accepts q and -q as equal.
bool Near(Quaternion a, Quaternion b, float degrees) { return Quaternion::Angle(a, b) <= degrees; }

}  // namespace engine
