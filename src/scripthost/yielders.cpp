/*
 * Hands out wait objects from a cache: one shared instance each for end of frame and fixed update,
 * and a map of WaitForSeconds keyed by duration. The objects are immutable, so several waiting
 * tasks can share one. GetFixedUpdateCount stands apart and turns a duration into fixed steps.
 */
#include "scripthost/yielders.h"

#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "engine/log.h"

namespace {

constexpr std::size_t kInitialCapacity = 100;
// Fixed steps are floats: a count within this share of a whole number is that number.
constexpr double kStepTolerance = 1e-5;

const std::shared_ptr<const WaitForEndOfFrame> g_endOfFrame = std::make_shared<WaitForEndOfFrame>();
const std::shared_ptr<const WaitForFixedUpdate> g_fixedUpdate = std::make_shared<WaitForFixedUpdate>();

}  // namespace

bool Yielders::Enabled = true;
int Yielders::_internalCounter = 0;

std::unordered_map<float, std::shared_ptr<const WaitForSeconds>>& Yielders::WaitForSecondsYielders() {
  static std::unordered_map<float, std::shared_ptr<const WaitForSeconds>> yielders(kInitialCapacity);
  return yielders;
}

std::shared_ptr<const WaitForEndOfFrame> Yielders::EndOfFrame() {
  ++_internalCounter;
  return Enabled ? g_endOfFrame : std::make_shared<WaitForEndOfFrame>();
}

std::shared_ptr<const WaitForFixedUpdate> Yielders::FixedUpdate() {
  ++_internalCounter;
  return Enabled ? g_fixedUpdate : std::make_shared<WaitForFixedUpdate>();
}

std::shared_ptr<const WaitForSeconds> Yielders::GetWaitForSeconds(float seconds) {
  ++_internalCounter;
  if (!Enabled) {
    engine::Log::Warning("WaitForSeconds GetWaitForSeconds  new");
    return std::make_shared<WaitForSeconds>(seconds);
  }
  if (std::isnan(seconds)) return std::make_shared<WaitForSeconds>(seconds);  // NaN keys never match
  auto& yielders = WaitForSecondsYielders();
  auto found = yielders.find(seconds);
  // Keys match by exact float value, and an entry stays until ClearWaitForSeconds, so the map
  // grows with each new duration.
  if (found == yielders.end()) found = yielders.emplace(seconds, std::make_shared<WaitForSeconds>(seconds)).first;
  return found->second;
}

void Yielders::ClearWaitForSeconds() { WaitForSecondsYielders().clear(); }

int Yielders::GetFixedUpdateCount(float seconds) {
  engine::Engine* engine = engine::Engine::Current();
  const double step = engine != nullptr ? engine->GetTime().FixedDeltaTime() : 0.0;
  // The negated comparisons also catch NaN, which a plain "<= 0" would let through.
  if (!(step > 0) || !(seconds > 0) || !std::isfinite(seconds)) return 0;
  const double steps = static_cast<double>(seconds) / step;
  // Saturates before the cast, which is undefined for a double beyond the int range.
  if (steps >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  // With a step of 0.02, 0.1 seconds comes out close to 5 and counts as 5, while 0.05 seconds is
  // 2.5 steps: whole is 2, the rest exceeds the tolerance, and the result is 3.
  const double whole = std::floor(steps + kStepTolerance);
  return static_cast<int>(whole) + (steps - whole > kStepTolerance ? 1 : 0);
}
