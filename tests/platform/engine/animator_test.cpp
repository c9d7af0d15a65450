// Animators: states from the template advance by the frame's delta times
// their speed, in scaled or real time; events fire once per loop; transitions
// follow their parameters.

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <string>
#include <vector>

#include "engine/presentation.h"
#include "engine_fixture.h"

namespace {

// Idle and Hit carry events at their very end, to show that the last instant of a state counts.
// "Walk" is entered from any state while "state" is 1, and Hit is left once its normalised time
// reaches 1.
constexpr const char* kUnit = R"({"name": "Unit", "components": [{"class": "Animator", "fields": {
  "layers": [{"name": "Base", "default": "Idle", "states": [
    {"name": "Idle", "length": 1, "loop": true, "events": [{"time": 0.25, "name": "OnStep"}, {"time": 1, "name": "OnLoop"}]},
    {"name": "Walk", "length": 0.5, "loop": true},
    {"name": "Hit", "length": 0.5, "loop": false, "events": [{"time": 0.5, "name": "OnHitEnd"}]}]}],
  "parameters": [{"name": "state", "type": "int"}, {"name": "hit", "type": "trigger"}],
  "transitions": [
    {"from": "any", "to": "Walk", "conditions": [{"parameter": "state", "mode": "equals", "value": 1}]},
    {"from": "Walk", "to": "Idle", "conditions": [{"parameter": "state", "mode": "equals", "value": 0}]},
    {"from": "any", "to": "Hit", "conditions": [{"parameter": "hit", "mode": "if"}]},
    {"from": "Hit", "to": "Idle", "exitTime": 1}]}}]})";

// Counts the messages an animator's events send to its object.
class EventCounter : public engine::Component {
 public:
  std::vector<std::string> heard;
  bool OnMessage(std::string_view name, const std::any& argument) override {
    // The pointer form of any_cast gives null for another argument type instead of throwing, so
    // messages that are not animation events are not counted.
    if (std::any_cast<engine::AnimationEvent>(&argument)) heard.push_back(std::string(name));
    return true;
  }
};

class AnimatorTest : public enginetest::EngineTest {
 protected:
  AnimatorTest() {
    auto unit = engine::Template::Parse(kUnit);
    // EXPECT and not ASSERT, because the fatal form returns from the function, which a constructor
    // does not allow.
    EXPECT_TRUE(unit);
    engine::Object* object = E().Instantiate(*unit);
    animator_ = object->GetComponent<engine::Animator>();
    counter_ = object->AddComponent<EventCounter>();
    // With frames of 0.1 s and an Idle of one second, each frame adds 0.1 to the normalised time
    // at normal speed.
    E().GetVirtualClock()->SetFrameSeconds(0.1);
  }
  // Whole loops are kept in the value: after two and a half rounds it reads 2.5, not 0.5.
  float Normalized() { return animator_->CurrentState().normalizedTime; }
  int Heard(const std::string& name) {
    return static_cast<int>(std::count(counter_->heard.begin(), counter_->heard.end(), name));
  }

  engine::Animator* animator_ = nullptr;
  EventCounter* counter_ = nullptr;
};

TEST_F(AnimatorTest, AdvancesByScaledTimeInNormalModeAndByRealTimeInUnscaledMode) {
  struct Case {
    engine::AnimatorUpdateMode mode;
    float timeScale;
    float speed;
    float expected;  // normalised time after 5 frames of 0.1 s
  };
  const Case cases[] = {
      {engine::AnimatorUpdateMode::Normal, 1, 1, 0.5f},
      {engine::AnimatorUpdateMode::Normal, 0.5f, 1, 0.25f},
      {engine::AnimatorUpdateMode::Normal, 0, 1, 0},
      {engine::AnimatorUpdateMode::Normal, 1, 2, 1.0f},
      {engine::AnimatorUpdateMode::UnscaledTime, 0, 1, 0.5f},
      {engine::AnimatorUpdateMode::UnscaledTime, 0, 0.5f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " scale " << c.timeScale << " speed " << c.speed);
    // The explicit time 0 restarts the state, so a case does not begin where the previous one
    // ended. Without a time, Play on the running state would just let it go on.
    animator_->Play("Idle", 0, 0);
    animator_->SetUpdateMode(c.mode);
    animator_->SetSpeed(c.speed);
    E().GetTime().SetTimeScale(c.timeScale);
    // Five frames make 0.5 s of real time. In normal mode a scale of 0.5 leaves 0.25, and speed 2
    // doubles it to 1.0; in unscaled mode a scale of 0 changes nothing.
    StepFrames(5);
    EXPECT_NEAR(Normalized(), c.expected, 1e-4);
    EXPECT_EQ(animator_->CurrentState().name, "Idle");
  }
}

TEST_F(AnimatorTest, ADisabledAnimatorHoldsItsTime) {
  StepFrames(3);
  animator_->SetEnabled(false);
  StepFrames(5);
  // The three frames before the switch count; with the five after it the value would be 0.8.
  EXPECT_NEAR(Normalized(), 0.3f, 1e-4);
}

TEST_F(AnimatorTest, EventsFireOncePerLoopEvenWhenAFrameSpansSeveralLoops) {
  StepFrames(25);  // 2.5 loops of Idle
  // OnStep is passed at 0.25, 1.25 and 2.25, OnLoop at 1 and 2. The single step to 5.5 then adds
  // 3.25, 4.25 and 5.25 for the one, and 3, 4 and 5 for the other.
  EXPECT_EQ(Heard("OnStep"), 3);
  EXPECT_EQ(Heard("OnLoop"), 2);
  animator_->Advance(3.0f);  // one step over three more loops
  EXPECT_EQ(Heard("OnStep"), 6);
  EXPECT_EQ(Heard("OnLoop"), 5);
  EXPECT_NEAR(Normalized(), 5.5f, 1e-3);
}

TEST_F(AnimatorTest, TransitionsFollowParametersAndTriggersAreConsumed) {
  animator_->SetInteger("state", 1);
  StepFrames(1);
  EXPECT_TRUE(animator_->CurrentState().IsName("Walk"));
  // Back to 0 before the trigger is set, as the transition from any state to Walk holds while the
  // value is 1.
  animator_->SetInteger("state", 0);
  StepFrames(1);
  EXPECT_EQ(animator_->CurrentState().name, "Idle");
  animator_->SetTrigger("hit");
  StepFrames(1);
  EXPECT_EQ(animator_->CurrentState().name, "Hit");
  // Taking the transition clears the trigger; otherwise Hit would be entered again from any state.
  EXPECT_FALSE(animator_->GetBool("hit"));
  // Six frames are 0.6 s, past Hit's 0.5 s, so the event at its end fires before the exit to Idle.
  StepFrames(6);  // a non-looping state stops at its end, then leaves by exit time
  EXPECT_EQ(Heard("OnHitEnd"), 1);
  EXPECT_EQ(animator_->CurrentState().name, "Idle");
}

TEST_F(AnimatorTest, PlayPicksTheStateAndTimeAndRefusesUnknownStates) {
  EXPECT_TRUE(animator_->Play("Walk", -1, 0.5f));
  EXPECT_NEAR(Normalized(), 0.5f, 1e-5);
  EXPECT_TRUE(animator_->Play("Walk"));  // already playing: goes on
  EXPECT_NEAR(Normalized(), 0.5f, 1e-5);
  EXPECT_FALSE(animator_->Play("Fly"));
  // The template has a single layer, so index 3 is refused even though the state exists. A refused
  // call leaves the current state as it was.
  EXPECT_FALSE(animator_->Play("Walk", 3));
  EXPECT_EQ(animator_->CurrentState().name, "Walk");
  EXPECT_FALSE(animator_->HasParameter("speed"));
  // Reading a parameter that does not exist gives 0, so HasParameter is what tells a missing one
  // from a zero.
  EXPECT_EQ(animator_->GetInteger("speed"), 0);
}

}  // namespace
