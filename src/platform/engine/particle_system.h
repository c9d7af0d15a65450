#pragma once

// Emits and moves particles: a deterministic set of points (the seed fixes
// every particle's direction), so a picture of a burst is the same each time.
// Its time runs on scaled game time, or real time with `useUnscaledTime`,
// times `simulationSpeed`. After `startDelay`, it emits for `duration`
// seconds (again and again when it loops); it is playing from Play until it
// is stopped, or, not looping, until its duration has passed and its last
// particle has died. The ParticleSystemRenderer on the same object (added
// when missing) gives its sorting order and material.
//
// Fields in a template or scene (all optional):
//   {"duration": 5, "loop": true, "startDelay": 0, "playOnAwake": true,
//    "simulationSpeed": 1, "useUnscaledTime": false, "startLifetime": 5,
//    "startSpeed": 5, "startSize": 1, "startColor": [1, 1, 1, 1],
//    "rateOverTime": 10, "bursts": [{"time": 0, "count": 30}],
//    "shapeRadius": 1, "maxParticles": 1000, "seed": 1, "gravity": 0}

#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

struct Particle {
  Vector3 position;  // world space
  float size = 1;
  Color color = Color::White();
  float age = 0;
  float lifetime = 1;
};

class ParticleSystem final : public Component {
 public:
  static constexpr int kMaxParticlesLimit = 100000;

  struct Burst {
    float time = 0;
    int count = 0;
  };

  // With `withChildren` the same goes to every particle system below this
  // object (active ones).
  void Play(bool withChildren = true);
  // Stops emitting; `clear` also removes the living particles.
  void Stop(bool withChildren = true, bool clear = false);
  void Pause(bool withChildren = true);
  void Clear(bool withChildren = true);

  bool IsPlaying() const { return playing_; }
  bool IsPaused() const { return paused_; }
  bool IsStopped() const { return !playing_ && !paused_ && particles_.empty(); }
  bool IsEmitting() const;
  // Seconds into the current loop (from the end of the start delay).
  float Time() const;
  int ParticleCount() const { return static_cast<int>(particles_.size()); }
  // The living particles, in world space.
  std::vector<Particle> Particles() const;

  // Advances by `seconds` of the system's own time (simulation speed applied).
  void Simulate(float seconds);

  float duration = 5;
  bool loop = true;
  float startDelay = 0;
  bool playOnAwake = true;
  float simulationSpeed = 1;
  bool useUnscaledTime = false;
  float startLifetime = 5;
  float startSpeed = 5;
  float startSize = 1;
  Color startColor = Color::White();
  float rateOverTime = 10;
  std::vector<Burst> bursts;
  float shapeRadius = 1;
  int maxParticles = 1000;
  std::uint32_t seed = 1;
  float gravity = 0;

  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  void OnAwake() override;
  void OnEnable() override;
  void OnUpdate() override;

 private:
  struct Living {
    Vector3 position;  // local to the object
    Vector3 velocity;
    float age = 0;
    float lifetime = 1;
  };
  std::vector<ParticleSystem*> Targets(bool withChildren);
  void PlayOne();
  void Emit(int count);
  void EmitDue(double from, double to);

  std::vector<Living> particles_;
  double elapsed_ = 0;    // system time since Play, start delay included
  double rateCarry_ = 0;  // fraction of a particle owed by the rate
  std::uint64_t emitted_ = 0;
  bool playing_ = false;
  bool paused_ = false;
  bool emitting_ = false;
};

}  // namespace engine
