// Particle systems: how long they play in scaled, unscaled and slowed time,
// their children, and the burst they leave.

#include <gtest/gtest.h>

#include "engine/presentation.h"
#include "engine_fixture.h"

namespace {

class ParticleSystemTest : public enginetest::EngineTest {
 protected:
  // Builds the engine right away, so its clock already runs in 0.05 s frames when a test makes its
  // first system.
  ParticleSystemTest() { E().GetVirtualClock()->SetFrameSeconds(0.05); }
  // The system emits nothing but one burst of 20 at time 0. The particles live 1 s and the system
  // plays for 2 s, so a test can tell the end of the particles from the end of the system.
  engine::ParticleSystem* Make(const char* name, engine::Transform* parent = nullptr) {
    auto* p = E().CreateObject(name, parent)->AddComponent<engine::ParticleSystem>();
    p->Stop();
    p->duration = 2;
    p->loop = false;
    p->rateOverTime = 0;
    p->bursts = {{0, 20}};
    p->startLifetime = 1;
    return p;
  }
  // Frames of 0.05 s.
  void Seconds(double seconds) { StepFrames(static_cast<int>(seconds / 0.05 + 0.5)); }
};

TEST_F(ParticleSystemTest, ATwoSecondSystemPlaysForItsDurationOverItsSimulationSpeed) {
  struct Case {
    float simulationSpeed;
    bool unscaled;
    float timeScale;
    double playsFor;
  };
  // The expected time is 2 s divided by the simulation speed and, unless the system is unscaled,
  // by the time scale: speed 0.5 gives 4 s, and so does a time scale of 0.5. The unscaled row
  // keeps 2 s.
  const Case cases[] = {
      {1, false, 1, 2}, {0.5f, false, 1, 4}, {2, false, 1, 1}, {1, false, 0.5f, 4}, {1, true, 0.5f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.simulationSpeed << " unscaled " << c.unscaled);
    engine::ParticleSystem* p = Make("Burst");
    p->simulationSpeed = c.simulationSpeed;
    p->useUnscaledTime = c.unscaled;
    E().GetTime().SetTimeScale(c.timeScale);
    p->Play();
    // Play() emits the burst at time 0 itself; no frame has run yet.
    EXPECT_EQ(p->ParticleCount(), 20);
    Seconds(c.playsFor - 0.1);
    EXPECT_TRUE(p->IsPlaying());
    Seconds(0.1);
    EXPECT_FALSE(p->IsPlaying());
    EXPECT_TRUE(p->IsStopped());
    p->GetObject().Destroy();
  }
}

TEST_F(ParticleSystemTest, ATimeScaleOfZeroFreezesScaledSystemsOnly) {
  engine::ParticleSystem* scaled = Make("Scaled");
  engine::ParticleSystem* unscaled = Make("Unscaled");
  unscaled->useUnscaledTime = true;
  E().GetTime().SetTimeScale(0);
  scaled->Play();
  unscaled->Play();
  // Three seconds are well past the 2 s duration, so only a frozen system can still be playing.
  Seconds(3);
  EXPECT_TRUE(scaled->IsPlaying());
  EXPECT_FLOAT_EQ(scaled->Time(), 0);
  EXPECT_FALSE(unscaled->IsPlaying());
}

TEST_F(ParticleSystemTest, ChildrenPlayStopAndClearWithTheirParent) {
  engine::ParticleSystem* parent = Make("Parent");
  engine::ParticleSystem* child = Make("Child", &parent->GetTransform());
  parent->Play();
  EXPECT_TRUE(child->IsPlaying());
  // The first argument takes the children along; the second would also remove the living
  // particles.
  parent->Stop(true, false);
  EXPECT_FALSE(child->IsPlaying());
  EXPECT_EQ(child->ParticleCount(), 20);  // stopping leaves the living particles
  Seconds(0.5);
  EXPECT_EQ(child->ParticleCount(), 20);
  parent->Clear();
  EXPECT_EQ(child->ParticleCount(), 0);
  parent->Play(false);
  EXPECT_TRUE(parent->IsPlaying());
  EXPECT_FALSE(child->IsPlaying());
}

TEST_F(ParticleSystemTest, PauseHoldsTimeAndParticles) {
  engine::ParticleSystem* p = Make("Burst");
  p->Play();
  Seconds(0.5);
  p->Pause();
  EXPECT_TRUE(p->IsPaused());
  // Had their age gone on, the particles would reach 1.5 s here and be gone.
  Seconds(1);
  EXPECT_NEAR(p->Time(), 0.5f, 1e-4);
  EXPECT_EQ(p->ParticleCount(), 20);
  p->Play();
  Seconds(0.5);
  EXPECT_EQ(p->ParticleCount(), 0);  // lifetime 1 s reached
  EXPECT_TRUE(p->IsPlaying());
}

TEST_F(ParticleSystemTest, ASeededBurstIsTheSameSetOfPointsEveryTime) {
  auto points = [&](std::uint32_t seed) {
    engine::ParticleSystem* p = Make("Burst");
    // The seed has to be set before Play(), which already places the burst.
    p->seed = seed;
    p->startSpeed = 2;
    p->Play();
    Seconds(0.5);
    std::vector<engine::Particle> out = p->Particles();
    p->GetObject().Destroy();
    return out;
  };
  const auto first = points(7), again = points(7), other = points(8);
  ASSERT_EQ(first.size(), 20u);
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].position, again[i].position);
    // Radius 1, then 2 units/s for 0.5 s: every point 2 units out.
    EXPECT_NEAR(first[i].position.Length(), 2.0f, 1e-3);
  }
  EXPECT_NE(first[0].position, other[0].position);
}

TEST_F(ParticleSystemTest, ALoopingSystemEmitsItsBurstEachLoopAndKeepsPlaying) {
  engine::ParticleSystem* p = Make("Loop");
  p->loop = true;
  p->startLifetime = 10;
  p->Play();
  Seconds(4.5);
  // The lifetime of 10 s outlasts the test, so all three bursts of 20 are still counted. The time
  // wraps at each loop: 4.5 s less two loops of 2 s leaves 0.5 s.
  EXPECT_EQ(p->ParticleCount(), 60);  // bursts at 0, 2 and 4 s
  EXPECT_TRUE(p->IsPlaying());
  EXPECT_NEAR(p->Time(), 0.5f, 1e-3);
}

}  // namespace
