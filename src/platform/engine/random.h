#pragma once

// The engine's random numbers: ranges as scripts expect them.

#include <cstdint>
#include <random>

namespace engine {

class Random {
 public:
  Random();  // seeded from the host
  void InitState(std::uint32_t seed) { generator_.seed(seed); }

  // An int in [min, max): the upper end is excluded; min when max <= min.
  int Range(int min, int max);
  // A float in [min, max]: both ends included; min and max may be swapped.
  float Range(float min, float max);
  // A float in [0, 1].
  float Value() { return Range(0.0f, 1.0f); }

 private:
  std::mt19937 generator_;
};

}  // namespace engine
