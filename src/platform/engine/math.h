#pragma once

// Small value types for positions, directions, rotations and colours.
// Conventions: Y is up, Z is forward, X is right (left-handed); Euler angles
// are degrees applied about Z, then X, then Y.

namespace engine {

// Screen points, texture offsets, UI sizes.
struct Vector2 {
  float x = 0, y = 0;

  friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
  friend Vector2 operator*(float s, Vector2 a) { return a * s; }
  friend bool operator==(Vector2 a, Vector2 b) = default;
};

struct Vector3 {
  float x = 0, y = 0, z = 0;

  static constexpr Vector3 Zero() { return {0, 0, 0}; }
  static constexpr Vector3 One() { return {1, 1, 1}; }
  // The same value on every axis: a uniform scale.
  static constexpr Vector3 All(float v) { return {v, v, v}; }
  static constexpr Vector3 Up() { return {0, 1, 0}; }
  static constexpr Vector3 Forward() { return {0, 0, 1}; }
  static constexpr Vector3 Right() { return {1, 0, 0}; }

  float Length() const;
  Vector3 Normalized() const;  // zero stays zero
  static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static Vector3 Cross(Vector3 a, Vector3 b);
  static float Distance(Vector3 a, Vector3 b);
  // Degrees between two directions, 0 to 180; 0 when either is zero.
  static float Angle(Vector3 from, Vector3 to);
  static Vector3 Lerp(Vector3 a, Vector3 b, float t);
  // Component-wise product, as scaling uses it.
  static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

  friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
  friend Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend Vector3 operator*(float s, Vector3 a) { return a * s; }
  friend Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
  Vector3& operator+=(Vector3 b) { return *this = *this + b; }
  Vector3& operator-=(Vector3 b) { return *this = *this - b; }
  friend bool operator==(Vector3 a, Vector3 b) = default;
};

// True when every component differs by at most `epsilon`.
bool Near(Vector3 a, Vector3 b, float epsilon = 1e-4f);
// The point turned by `degrees` about the vertical axis through the origin
// (positive turns +Z towards +X, as a facing does).
Vector3 RotateAboutY(Vector3 point, float degrees);

// Material vectors and shader values.
struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
  friend bool operator==(Vector4 a, Vector4 b) = default;
};

// A linear colour with alpha, each channel 0 to 1.
struct Color {
  float r = 0, g = 0, b = 0, a = 1;

  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
  static Color Lerp(Color a, Color b, float t);
  friend Color operator*(Color c, float s) { return {c.r * s, c.g * s, c.b * s, c.a}; }
  friend bool operator==(Color a, Color b) = default;
};

// An axis-aligned rectangle: x, y its lower-left corner.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool Contains(Vector2 point) const {
    return point.x >= x && point.y >= y && point.x < x + width && point.y < y + height;
  }
  friend bool operator==(Rect a, Rect b) = default;
};

struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;

  static constexpr Quaternion Identity() { return {0, 0, 0, 1}; }
  // Rotation by the given Euler angles in degrees (Z, then X, then Y).
  static Quaternion Euler(Vector3 degrees);
  static Quaternion AngleAxis(float degrees, Vector3 axis);
  // Rotation whose forward (+Z) is `forward` and whose up is as close to `up`
  // as possible; identity for a zero forward.
  static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::Up());
  static float Angle(Quaternion a, Quaternion b);  // degrees between two rotations
  static Quaternion Slerp(Quaternion a, Quaternion b, float t);

  // Euler angles in degrees, each in [0, 360).
  Vector3 EulerAngles() const;
  Quaternion Inverse() const;  // conjugate of the normalised rotation
  Quaternion Normalized() const;

  friend Quaternion operator*(Quaternion a, Quaternion b);
  friend Vector3 operator*(Quaternion q, Vector3 v);
  friend bool operator==(Quaternion a, Quaternion b) = default;
};

// True when both describe the same rotation within `degrees`.
bool Near(Quaternion a, Quaternion b, float degrees = 0.01f);

}  // namespace engine
