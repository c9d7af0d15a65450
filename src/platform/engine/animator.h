#pragma once

// Plays named animation states on layers and keeps their normalised time; on
// the phone it also poses a model, here the state and time are the whole of
// it. Advanced every frame by the frame's delta times `speed`: scaled game
// time in Normal mode, real time in UnscaledTime mode.
//
// Fields in a template or scene:
//   {"speed": 1, "updateMode": "normal" | "unscaledTime" | "animatePhysics",
//    "layers": [{"name": "Base Layer", "default": "Idle",
//                "states": [{"name": "Idle", "length": 1, "loop": true,
//                            "speed": 1,
//                            "events": [{"time": 0.5, "name": "OnStep"}]}]}],
//    "parameters": [{"name": "state", "type": "int" | "float" | "bool" | "trigger",
//                    "default": 0}],
//    "transitions": [{"layer": 0, "from": "Idle" | "any", "to": "Walk",
//                     "exitTime": 0.9,
//                     "conditions": [{"parameter": "state", "mode": "equals",
//                                     "value": 1}]}]}
// Condition modes: "equals", "notEquals", "greater", "less" (int and float
// parameters), "if", "ifNot" (bool and trigger parameters). A transition
// fires when all its conditions hold and, with an exit time, once the state
// has reached that normalised time; a trigger it uses is consumed. An event
// fires once each time its state's play passes its normalised time (once
// per loop), as a message of its name to the object's components with the
// AnimationEvent as argument, and to the listeners added here.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"

namespace engine {

enum class AnimatorUpdateMode { Normal = 0, AnimatePhysics = 1, UnscaledTime = 2 };
enum class AnimatorParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

struct AnimatorStateInfo {
  std::string name;          // empty when the layer has no state
  float normalizedTime = 0;  // grows past 1 on looping states
  float length = 0;
  bool loop = false;
  float speed = 1;
  bool IsName(std::string_view state) const { return name == state; }
};

struct AnimationEvent {
  std::string name;
  std::string state;
  int layer = 0;
  float normalizedTime = 0;
};

class Animator final : public Component {
 public:
  static constexpr float kNoTime = -std::numeric_limits<float>::infinity();

  // Plays `state` on `layer` (-1: the first layer that has it) from
  // `normalizedTime`; with kNoTime a state already playing goes on and a new
  // one starts at 0. An unknown state is reported and changes nothing;
  // returns whether it played.
  bool Play(std::string_view state, int layer = -1, float normalizedTime = kNoTime);
  bool HasState(int layer, std::string_view state) const;

  void SetFloat(std::string_view name, float value);
  void SetInteger(std::string_view name, int value);
  void SetBool(std::string_view name, bool value);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  float GetFloat(std::string_view name) const;
  int GetInteger(std::string_view name) const;
  bool GetBool(std::string_view name) const;
  bool HasParameter(std::string_view name) const;

  float Speed() const { return speed_; }
  void SetSpeed(float speed) { speed_ = speed; }
  AnimatorUpdateMode UpdateMode() const { return updateMode_; }
  void SetUpdateMode(AnimatorUpdateMode mode) { updateMode_ = mode; }

  int LayerCount() const { return static_cast<int>(layers_.size()); }
  std::string LayerName(int layer) const;
  AnimatorStateInfo CurrentState(int layer = 0) const;

  // Advances by `seconds` of animation time (already scaled; `speed` is
  // applied on top), as the frame does with its delta.
  void Advance(float seconds);

  using EventListener = std::function<void(const AnimationEvent&)>;
  std::uint64_t AddEventListener(EventListener listener);
  void RemoveEventListener(std::uint64_t id);

  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  void OnUpdate() override;

 private:
  struct Event {
    float time;
    std::string name;
  };
  struct State {
    std::string name;
    float length = 1;
    bool loop = false;
    float speed = 1;
    std::vector<Event> events;
  };
  struct Layer {
    std::string name;
    std::vector<State> states;
    int current = -1;
    float time = 0;  // seconds into the current state
  };
  struct Parameter {
    std::string name;
    AnimatorParameterType type;
    float value = 0;  // ints, bools and triggers as numbers
  };
  struct Condition {
    std::string parameter;
    std::string mode;
    float value = 0;
  };
  struct Transition {
    int layer = 0;
    int from = -1;  // -1: any state
    int to = 0;
    float exitTime = -1;  // < 0: none
    std::vector<Condition> conditions;
  };

  int FindState(const Layer& layer, std::string_view name) const;
  Parameter* FindParameter(std::string_view name, const char* operation);
  const Parameter* FindParameter(std::string_view name) const;
  void StartState(int layer, int state, float normalizedTime);
  void AdvanceLayer(int layer, float seconds);
  void FireEvents(int layer, float fromNormalized, float toNormalized);
  void Fire(const AnimationEvent& event);
  void CheckTransitions(int layer);
  bool Holds(const Condition& condition) const;
  void ReadLayers(const nlohmann::json& list);
  void ReadParameters(const nlohmann::json& list);
  void ReadTransitions(const nlohmann::json& list);

  std::vector<Layer> layers_;
  std::vector<Parameter> parameters_;
  std::vector<Transition> transitions_;
  std::vector<std::pair<std::uint64_t, EventListener>> listeners_;
  std::uint64_t nextListener_ = 1;
  float speed_ = 1;
  AnimatorUpdateMode updateMode_ = AnimatorUpdateMode::Normal;
};

}  // namespace engine
