/*
 * Simulates particles in the system's local space and hands them out in world space. Each frame
 * OnUpdate picks a scaled or unscaled time step and Simulate ages, moves and removes the living
 * particles, then asks EmitDue what the rate and bursts owe for that step; Emit creates them
 * within the particle limit. playing_, paused_ and emitting_ steer this: a finished or stopped
 * system stops emitting while its remaining particles live on. Directions depend only on the seed
 * and a running number, so a replay from the start repeats them.
 */
#include "engine/particle_system.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/engine.h"
#include "engine/field_values.h"
#include "engine/object.h"
#include "engine/renderer.h"

namespace engine {
namespace {

constexpr std::size_t kMaxBursts = 256;

// A fixed mix of the seed and the particle's number: the same particle of the
// same system always gets the same numbers.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// Keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and stays below
// 1: the largest is 16777215 / 16777216.
float Unit(std::uint64_t bits) { return static_cast<float>(bits >> 40) / static_cast<float>(1ull << 24); }

// An even spread of directions over the sphere for particle n.
Vector3 Direction(std::uint32_t seed, std::uint64_t n) {
  const std::uint64_t a = Mix((static_cast<std::uint64_t>(seed) << 32) ^ n);
  // Equal slices of height on a sphere have equal area, so an even height and an even angle spread
  // the points evenly, without crowding at the poles.
  const float z = 1 - 2 * Unit(a);
  const float angle = 2 * std::numbers::pi_v<float> * Unit(Mix(a));
  const float r = std::sqrt(std::max(0.0f, 1 - z * z));
  return {r * std::cos(angle), z, r * std::sin(angle)};
}

}  // namespace

void ParticleSystem::ApplyFields(const nlohmann::json& fields) {
  Component::ApplyFields(fields);
  const FieldValues values(*this, fields);
  values.Read("duration", duration);
  values.Read("loop", loop);
  values.Read("startDelay", startDelay);
  values.Read("playOnAwake", playOnAwake);
  values.Read("simulationSpeed", simulationSpeed);
  values.Read("useUnscaledTime", useUnscaledTime);
  values.Read("startLifetime", startLifetime);
  values.Read("startSpeed", startSpeed);
  values.Read("startSize", startSize);
  values.Read("startColor", startColor);
  values.Read("rateOverTime", rateOverTime);
  values.Read("shapeRadius", shapeRadius);
  values.Read("maxParticles", maxParticles, 0, kMaxParticlesLimit);
  values.Read("gravity", gravity);
  int seedValue = static_cast<int>(seed);
  values.Read("seed", seedValue, 0);
  seed = static_cast<std::uint32_t>(seedValue);
  if (const nlohmann::json* list = values.Raw("bursts")) {
    // A bad or overlong list is reported and the present bursts stay. Within a good list, entries
    // that are not objects or have a non-finite time are dropped, and counts are clamped, so -5
    // becomes 0.
    if (!list->is_array() || list->size() > kMaxBursts) {
      values.Problem("bursts", "is not a list of at most " + std::to_string(kMaxBursts) + " bursts");
    } else {
      bursts.clear();
      for (const nlohmann::json& b : *list) {
        if (!b.is_object()) continue;
        const float time = b.value("time", 0.0f);
        const int count = std::clamp(b.value("count", 0), 0, kMaxParticlesLimit);
        if (std::isfinite(time)) bursts.push_back({time, count});
      }
    }
  }
}

void ParticleSystem::OnAwake() {
  // An existing renderer is reused. Adding one here during activation is possible because Object
  // walks a snapshot of its components, and AddComponent wakes the new one itself.
  if (!GetObject().GetComponent<ParticleSystemRenderer>()) GetObject().AddComponent<ParticleSystemRenderer>();
}

void ParticleSystem::OnEnable() {
  if (playOnAwake && !playing_) PlayOne();
}

std::vector<ParticleSystem*> ParticleSystem::Targets(bool withChildren) {
  if (!withChildren) return {this};
  std::vector<ParticleSystem*> all = GetObject().GetComponentsInChildren<ParticleSystem>(false);
  // The search returns nothing on an inactive object, yet the call must still act on this system.
  if (std::find(all.begin(), all.end(), this) == all.end()) all.insert(all.begin(), this);
  return all;
}

void ParticleSystem::Play(bool withChildren) {
  for (ParticleSystem* p : Targets(withChildren)) p->PlayOne();
}

void ParticleSystem::PlayOne() {
  // Resuming keeps the clock, the carry and the particle number; only a fresh start resets them.
  // Particles left from an earlier run are kept in both cases.
  if (paused_) {
    paused_ = false;
    playing_ = true;
    return;
  }
  if (playing_) return;
  playing_ = true;
  emitting_ = true;
  elapsed_ = 0;
  rateCarry_ = 0;
  emitted_ = 0;
  // A burst at time 0 after no delay is out at once, as the first frame shows it.
  if (startDelay <= 0) EmitDue(-1, 0);
}

void ParticleSystem::Stop(bool withChildren, bool clear) {
  for (ParticleSystem* p : Targets(withChildren)) {
    p->playing_ = false;
    p->paused_ = false;
    p->emitting_ = false;
    // Without clear, the living particles stay and OnUpdate keeps moving them until they expire.
    if (clear) p->particles_.clear();
  }
}

void ParticleSystem::Pause(bool withChildren) {
  for (ParticleSystem* p : Targets(withChildren)) {
    // A stopped system is not paused, so its leftover particles go on moving.
    if (p->playing_) {
      p->playing_ = false;
      p->paused_ = true;
    }
  }
}

void ParticleSystem::Clear(bool withChildren) {
  for (ParticleSystem* p : Targets(withChildren)) p->particles_.clear();
}

// Already true during the start delay, and false while paused.
bool ParticleSystem::IsEmitting() const { return playing_ && emitting_; }

float ParticleSystem::Time() const {
  const double t = elapsed_ - startDelay;
  if (t <= 0) return 0;
  // With a duration of 2 and a delay of 1, an elapsed time of 5.5 gives 0.5 when looping and 2
  // otherwise.
  if (loop && duration > 0) return static_cast<float>(std::fmod(t, duration));
  return static_cast<float>(std::min<double>(t, duration));
}

void ParticleSystem::OnUpdate() {
  if (!playing_ && particles_.empty()) return;
  if (paused_) return;
  // The qualifier is needed because the member function Time hides the class name here.
  const engine::Time& time = GetEngine().GetTime();
  Simulate((useUnscaledTime ? time.UnscaledDeltaTime() : time.DeltaTime()) * simulationSpeed);
}

void ParticleSystem::Simulate(float seconds) {
  if (!std::isfinite(seconds) || seconds <= 0 || paused_) return;
  for (Living& p : particles_) {
    p.age += seconds;
    // Velocity changes before position: gravity 10 over 0.1 seconds gives a speed of -1 and a move
    // of -0.1 from rest.
    p.velocity.y -= gravity * seconds;
    p.position += p.velocity * seconds;
  }
  std::erase_if(particles_, [](const Living& p) { return p.age >= p.lifetime; });
  // Emission follows ageing, so new particles begin at age 0 and first move in the next step.
  if (playing_ && emitting_) {
    const double before = elapsed_;
    elapsed_ += seconds;
    EmitDue(before - startDelay, elapsed_ - startDelay);
    // The small margin absorbs rounding in the summed steps, so emission does not run one step
    // longer.
    if (!loop && elapsed_ - startDelay >= duration - 1e-6) emitting_ = false;
  }
  // A one-shot system counts as playing until its last particle is gone.
  if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

// Emits what the rate and the bursts owe between two times of the system's
// emission clock (seconds after the start delay).
void ParticleSystem::EmitDue(double from, double to) {
  // Nothing is owed during the start delay, and a positive duration is needed for the divisions
  // below.
  if (to < 0 || duration <= 0) return;
  const double start = std::max(from, 0.0);
  const double end = loop ? to : std::min<double>(to, duration);
  if (end > start) {
    // The fraction is carried over: a rate of 10 over 0.25 seconds owes 2.5, so 2 come out now and
    // 3 in the next equal step.
    rateCarry_ += (end - start) * std::max(0.0f, rateOverTime);
    // Capped while still a double, since a huge value would not fit an int.
    const int whole = static_cast<int>(std::min<double>(std::floor(rateCarry_), kMaxParticlesLimit));
    rateCarry_ -= whole;
    Emit(whole);
  }
  for (const Burst& b : bursts) {
    if (b.time < 0 || b.time >= duration) continue;
    // Each loop's burst fires once, when the emission clock passes it.
    const double firstLoop = std::floor(std::max(from, 0.0) / duration);
    const double lastLoop = std::floor(end / duration);
    // Looks at each loop the step touches, at most 1000. With duration 2 and a burst at 0.5, a
    // step from 1.9 to 4.6 fires at 2.5 and 4.5.
    for (double k = firstLoop; k <= lastLoop && k - firstLoop < 1000; ++k) {
      // At the end of a one-shot run lastLoop is 1, and that second round must not fire.
      if (!loop && k > 0) break;
      const double at = k * duration + b.time;
      // The start is excluded and the end included, so adjoining steps never fire a burst twice.
      // PlayOne passes -1 as the start to let a burst at 0 through.
      if (at > from && at <= end) Emit(b.count);
    }
  }
}

void ParticleSystem::Emit(int count) {
  // Particles beyond the room are dropped, not owed later; a limit lowered below the present count
  // gives no room.
  const int room = std::max(0, std::min(maxParticles, kMaxParticlesLimit) - ParticleCount());
  count = std::min(count, room);
  for (int i = 0; i < count; ++i) {
    const Vector3 dir = Direction(seed, emitted_++);
    // Particles start on a sphere of shapeRadius and fly straight outwards. The lifetime floor
    // keeps it above zero.
    particles_.push_back({dir * shapeRadius, dir * startSpeed, 0, std::max(startLifetime, 1e-6f)});
  }
}

std::vector<Particle> ParticleSystem::Particles() const {
  std::vector<Particle> out;
  out.reserve(particles_.size());
  const Transform& t = GetTransform();
  for (const Living& p : particles_) {
    // The current transform is applied to every particle, so living ones follow the object. Size
    // and colour are also read now, so changing them affects particles already out.
    out.push_back({t.TransformPoint(p.position), startSize, startColor, p.age, p.lifetime});
  }
  return out;
}

}  // namespace engine
