#pragma once

// A 2-vector for the values tweens move in a plane (screen positions, UI
// scales, texture offsets). The engine's math has only the 3-vector; this one
// follows its conventions and operators.

namespace tween {

struct Vector2 {
  float x = 0, y = 0;

  friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
  friend Vector2 operator*(float s, Vector2 a) { return a * s; }
  friend bool operator==(Vector2 a, Vector2 b) = default;
};

}  // namespace tween
