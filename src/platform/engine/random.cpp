#include "engine/random.h"

namespace engine {

Random::Random() : generator_(std::random_device{}()) {}

int Random::Range(int min, int max) {
  if (max <= min) return min;
  return std::uniform_int_distribution<int>(min, max - 1)(generator_);
}

float Random::Range(float min, float max) {
  // Dividing by the generator's largest value makes both ends reachable.
  const double unit = static_cast<double>(generator_() - std::mt19937::min()) /
                      static_cast<double>(std::mt19937::max() - std::mt19937::min());
  return static_cast<float>(min + (static_cast<double>(max) - min) * unit);
}

}  // namespace engine
