/*
 * Reads layers, parameters and transitions from JSON and then plays them as clocks, with no pose
 * or model involved. Each frame OnUpdate hands a delta to Advance, which takes the layers in
 * order: move the layer's clock, fire the events it crossed, then look for one transition to take.
 * Layers are independent except that they share one parameter list, so a trigger used up on one
 * layer is gone for the next. States are held as indices into their layer, with -1 for none, which
 * is why layers have to be read before the transitions that refer to them.
 */
#include "engine/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/field_values.h"
#include "engine/log.h"
#include "engine/object.h"

namespace engine {
namespace {

constexpr std::size_t kMaxEntries = 1024;  // states, events, parameters, transitions from content
constexpr int kMaxLoopsPerAdvance = 1000;  // a huge step fires each loop's events, within reason

bool ReadName(const nlohmann::json& json, std::string& out) {
  if (!json.is_object() || !json.contains("name") || !json["name"].is_string()) return false;
  out = json["name"].get<std::string>();
  return true;
}

// Anything missing, of the wrong type or not finite gives the fallback, so one bad member does not
// lose the whole entry. Booleans count as 1 and 0, which lets "loop": true and a bool parameter's
// default go through the same reader as numbers.
float NumberOr(const nlohmann::json& json, const char* member, float fallback) {
  if (!json.contains(member)) return fallback;
  const nlohmann::json& v = json[member];
  if (v.is_boolean()) return v.get<bool>() ? 1.0f : 0.0f;
  if (!v.is_number() || !std::isfinite(v.get<double>())) return fallback;
  return v.get<float>();
}

}  // namespace

// --- fields ---

void Animator::ApplyFields(const nlohmann::json& fields) {
  Component::ApplyFields(fields);
  const FieldValues values(*this, fields);
  values.Read("speed", speed_);
  if (const nlohmann::json* mode = values.Raw("updateMode")) {
    if (*mode == "normal") {
      updateMode_ = AnimatorUpdateMode::Normal;
    } else if (*mode == "unscaledTime") {
      updateMode_ = AnimatorUpdateMode::UnscaledTime;
    } else if (*mode == "animatePhysics") {
      updateMode_ = AnimatorUpdateMode::AnimatePhysics;
    } else {
      // An unknown mode is reported and updateMode_ keeps the value it had.
      values.Problem("updateMode", "is not \"normal\", \"unscaledTime\" or \"animatePhysics\"");
    }
  }
  // Gives null both for an absent list and for one that is reported as unusable. The matching
  // reader is then not called, so the entries held before stay as they are.
  auto list = [&](const char* name) -> const nlohmann::json* {
    const nlohmann::json* v = values.Raw(name);
    if (v && (!v->is_array() || v->size() > kMaxEntries)) {
      values.Problem(name, "is not a list of at most " + std::to_string(kMaxEntries) + " entries");
      return nullptr;
    }
    return v;
  };
  // Layers come first because ReadTransitions checks layer numbers and turns state names into
  // indices using layers_.
  if (const nlohmann::json* v = list("layers")) ReadLayers(*v);
  if (const nlohmann::json* v = list("parameters")) ReadParameters(*v);
  if (const nlohmann::json* v = list("transitions")) ReadTransitions(*v);
}

void Animator::ReadLayers(const nlohmann::json& list) {
  layers_.clear();
  for (const nlohmann::json& entry : list) {
    Layer layer;
    if (!entry.is_object()) continue;
    // Numbered by the layers accepted so far, so the first unnamed layer is "Layer 0" and skipped
    // entries leave no gap in the numbering.
    layer.name = entry.value("name", std::string("Layer ") + std::to_string(layers_.size()));
    const nlohmann::json states = entry.value("states", nlohmann::json::array());
    // The is_array test sits in the loop condition, so "states" of another type simply gives a
    // layer without states. Events and conditions are read the same way.
    for (std::size_t i = 0; states.is_array() && i < states.size() && i < kMaxEntries; ++i) {
      State state;
      if (!ReadName(states[i], state.name)) {
        Log::Warning("Animator on '" + GetObject().Name() + "': a state has no name; it is left out");
        continue;
      }
      // A negative length becomes 0. Such a state has no running clock: AdvanceLayer leaves it
      // alone and CurrentState shows it as finished.
      state.length = std::max(0.0f, NumberOr(states[i], "length", 1));
      state.loop = NumberOr(states[i], "loop", 0) != 0;
      state.speed = NumberOr(states[i], "speed", 1);
      const nlohmann::json events = states[i].value("events", nlohmann::json::array());
      for (std::size_t e = 0; events.is_array() && e < events.size() && e < kMaxEntries; ++e) {
        Event event;
        if (!ReadName(events[e], event.name)) continue;
        // Event times are fractions of the state's length, so 1.5 is pulled back to 1, the end of
        // the loop.
        event.time = std::clamp(NumberOr(events[e], "time", 0), 0.0f, 1.0f);
        state.events.push_back(std::move(event));
      }
      layer.states.push_back(std::move(state));
    }
    const std::string initial = entry.value("default", std::string());
    // FindState gives -1 for a missing or unknown default, and max turns that into 0, the first
    // state. Only a layer with no states keeps -1, which the playing code tests before it indexes.
    layer.current = layer.states.empty() ? -1 : std::max(0, FindState(layer, initial));
    layers_.push_back(std::move(layer));
  }
}

void Animator::ReadParameters(const nlohmann::json& list) {
  parameters_.clear();
  for (const nlohmann::json& entry : list) {
    Parameter p;
    if (!ReadName(entry, p.name)) continue;
    const std::string type = entry.value("type", std::string("float"));
    if (type == "int") {
      p.type = AnimatorParameterType::Int;
    } else if (type == "bool") {
      p.type = AnimatorParameterType::Bool;
    } else if (type == "trigger") {
      p.type = AnimatorParameterType::Trigger;
    } else {
      p.type = AnimatorParameterType::Float;
    }
    p.value = NumberOr(entry, "default", 0);
    // Drops the fraction towards zero, so a default of 2.7 starts as 2 and -2.7 as -2.
    if (p.type == AnimatorParameterType::Int) p.value = std::trunc(p.value);
    parameters_.push_back(std::move(p));
  }
}

void Animator::ReadTransitions(const nlohmann::json& list) {
  transitions_.clear();
  for (const nlohmann::json& entry : list) {
    if (!entry.is_object()) continue;
    Transition t;
    t.layer = static_cast<int>(NumberOr(entry, "layer", 0));
    // Has to come before the lookup below, which indexes layers_ without a check of its own.
    if (t.layer < 0 || t.layer >= LayerCount()) continue;
    const Layer& layer = layers_[static_cast<std::size_t>(t.layer)];
    const std::string from = entry.value("from", std::string("any"));
    // Here -1 can mean "any" or a name that was not found. The test below looks at the name again
    // to tell them apart, so a misspelt state is rejected instead of matching every state.
    t.from = from == "any" ? -1 : FindState(layer, from);
    t.to = FindState(layer, entry.value("to", std::string()));
    if ((from != "any" && t.from < 0) || t.to < 0) {
      Log::Warning("Animator on '" + GetObject().Name() + "': a transition names a state it does not have");
      continue;
    }
    t.exitTime = NumberOr(entry, "exitTime", -1);
    const nlohmann::json conditions = entry.value("conditions", nlohmann::json::array());
    for (std::size_t i = 0; conditions.is_array() && i < conditions.size() && i < kMaxEntries; ++i) {
      const nlohmann::json& c = conditions[i];
      if (!c.is_object()) continue;
      t.conditions.push_back(
          {c.value("parameter", std::string()), c.value("mode", std::string("if")), NumberOr(c, "value", 0)});
    }
    if (t.conditions.empty() && t.exitTime < 0) continue;  // would fire every frame
    transitions_.push_back(std::move(t));
  }
}

// --- playing ---

int Animator::FindState(const Layer& layer, std::string_view name) const {
  for (std::size_t i = 0; i < layer.states.size(); ++i) {
    if (layer.states[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

bool Animator::HasState(int layer, std::string_view state) const {
  return layer >= 0 && layer < LayerCount() && FindState(layers_[static_cast<std::size_t>(layer)], state) >= 0;
}

// Finds the layer if none was given, then the state, and only then changes anything. The search
// stops at the first match because setting layer ends the loop; with no match layer stays negative
// and the warning leaves out the layer number.
bool Animator::Play(std::string_view state, int layer, float normalizedTime) {
  if (layer < 0) {
    for (int i = 0; i < LayerCount() && layer < 0; ++i) {
      if (HasState(i, state)) layer = i;
    }
  }
  const int index =
      layer >= 0 && layer < LayerCount() ? FindState(layers_[static_cast<std::size_t>(layer)], state) : -1;
  if (index < 0) {
    Log::Warning("Animator on '" + GetObject().Name() + "' has no state '" + std::string(state) + "'" +
                 (layer >= 0 ? " on layer " + std::to_string(layer) : std::string()));
    return false;
  }
  Layer& target = layers_[static_cast<std::size_t>(layer)];
  // kNoTime is minus infinity, which compares equal to itself as NaN would not. Only this value
  // lets a running state go on; an explicit time, even 0, restarts the state that is already
  // playing.
  if (normalizedTime == kNoTime) {
    if (target.current == index) return true;
    normalizedTime = 0;
  }
  StartState(layer, index, std::isfinite(normalizedTime) ? normalizedTime : 0);
  return true;
}

// Both indices must be valid, as the callers ensure. The clock is kept in seconds, so starting at
// 0.25 in a state of length 2 sets it to 0.5. Events before the starting point are not fired.
void Animator::StartState(int layer, int state, float normalizedTime) {
  Layer& l = layers_[static_cast<std::size_t>(layer)];
  l.current = state;
  l.time = normalizedTime * l.states[static_cast<std::size_t>(state)].length;
}

AnimatorStateInfo Animator::CurrentState(int layer) const {
  AnimatorStateInfo info;
  if (layer < 0 || layer >= LayerCount()) return info;
  const Layer& l = layers_[static_cast<std::size_t>(layer)];
  if (l.current < 0) return info;
  const State& s = l.states[static_cast<std::size_t>(l.current)];
  info.name = s.name;
  info.length = s.length;
  info.loop = s.loop;
  info.speed = s.speed;
  // A state without length counts as complete at 1, which also avoids dividing by zero. A
  // transition out of it with an exit time of 0.9 can therefore be taken at the next check.
  const float normalized = s.length > 0 ? l.time / s.length : 1;
  // For a state of length 2 with its clock at 5, a looping state reports 2.5: two full loops and
  // half of the third. One that does not loop never reports more than 1.
  info.normalizedTime = s.loop ? normalized : std::min(normalized, 1.0f);
  return info;
}

std::string Animator::LayerName(int layer) const {
  return layer >= 0 && layer < LayerCount() ? layers_[static_cast<std::size_t>(layer)].name : std::string();
}

void Animator::OnUpdate() {
  const Time& time = GetEngine().GetTime();
  // AnimatePhysics takes the scaled delta, the same as Normal.
  Advance(updateMode_ == AnimatorUpdateMode::UnscaledTime ? time.UnscaledDeltaTime() : time.DeltaTime());
}

void Animator::Advance(float seconds) {
  const float step = seconds * speed_;
  // With time stopped or a speed of 0 or less the whole animator stands still: transitions are not
  // checked either, so parameters set meanwhile take effect at the next positive step.
  if (!std::isfinite(step) || step <= 0) return;
  Handle<Component> alive(this);
  for (int layer = 0; layer < LayerCount() && alive; ++layer) {
    AdvanceLayer(layer, step);
    // Asked again here because an event fired by AdvanceLayer can run code that destroys this
    // animator.
    if (alive) CheckTransitions(layer);
  }
}

void Animator::AdvanceLayer(int layer, float seconds) {
  Layer& l = layers_[static_cast<std::size_t>(layer)];
  if (l.current < 0) return;
  const State& s = l.states[static_cast<std::size_t>(l.current)];
  if (s.length <= 0) return;
  const float before = l.time / s.length;
  l.time += seconds * s.speed;
  // Holds a state that does not loop at its end. With length 2, a clock at 1.9 and a step of 0.5
  // it stops at 2, and events after 0.95 up to 1 fire. In the next frame before and after are both
  // 1, so nothing fires twice.
  if (!s.loop) l.time = std::min(l.time, s.length);
  const float after = l.time / s.length;
  if (after > before) FireEvents(layer, before, after);
}

void Animator::FireEvents(int layer, float fromNormalized, float toNormalized) {
  const Layer& l = layers_[static_cast<std::size_t>(layer)];
  const State state = l.states[static_cast<std::size_t>(l.current)];  // a listener may replay the animator
  if (state.events.empty()) return;
  Handle<Component> alive(this);
  const int firstLoop = static_cast<int>(std::floor(fromNormalized));
  // Limits how many loops one step reports. A step from loop 0 into loop 5000 fires the events of
  // loops 0 to 1000, while the clock still moves the full distance.
  const int lastLoop = std::min(static_cast<int>(std::floor(toNormalized)), firstLoop + kMaxLoopsPerAdvance);
  for (int loop = firstLoop; loop <= lastLoop && alive; ++loop) {
    for (const Event& e : state.events) {
      const float at = static_cast<float>(loop) + e.time;
      // Leaves out the start and includes the end, so an event exactly on the border of two frames
      // fires in the first one only. Going from 0.9 to 2.1 with an event at 0.5 tries 0.5, 1.5 and
      // 2.5, and fires just 1.5.
      if (at > fromNormalized && at <= toNormalized) {
        Fire({e.name, state.name, layer, at});
        if (!alive) return;
      }
    }
  }
}

void Animator::Fire(const AnimationEvent& event) {
  // A copy, so listeners can add or remove listeners while they are called. A change takes effect
  // with the next event; one removed during this round may still be called.
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners) {
    try {
      listener(event);
    } catch (const std::exception& e) {
      Log::Error("An animation event listener of '" + GetObject().Name() + "' failed: " + e.what());
    }
  }
  GetObject().SendMessage(event.name, event);
}

std::uint64_t Animator::AddEventListener(EventListener listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void Animator::RemoveEventListener(std::uint64_t id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

// Transitions are tried in list order and the first that fits wins, so their order in the content
// is their priority.
void Animator::CheckTransitions(int layer) {
  Layer& l = layers_[static_cast<std::size_t>(layer)];
  for (const Transition& t : transitions_) {
    // A transition into the state already playing is passed over. Without this, one from "any"
    // whose bool stays true would restart its target every frame.
    if (t.layer != layer || l.current < 0 || (t.from >= 0 && t.from != l.current) || t.to == l.current) continue;
    if (t.exitTime >= 0 && CurrentState(layer).normalizedTime < t.exitTime) continue;
    // An empty list counts as holding, so a transition with only an exit time fires on time alone.
    if (!std::all_of(t.conditions.begin(), t.conditions.end(), [&](const Condition& c) { return Holds(c); })) continue;
    // Triggers are cleared only once the transition is certain to fire. One that fails another
    // condition leaves its trigger set for a later frame.
    for (const Condition& c : t.conditions) {
      Parameter* p = FindParameter(c.parameter, nullptr);
      if (p && p->type == AnimatorParameterType::Trigger) p->value = 0;
    }
    StartState(layer, t.to, 0);
    return;  // one transition per layer and frame
  }
}

// A condition on an unknown parameter is false in every mode, including "notEquals" and "ifNot". A
// mode not listed here is treated as "if".
bool Animator::Holds(const Condition& c) const {
  const Parameter* p = FindParameter(c.parameter);
  if (!p) return false;
  if (c.mode == "equals") return p->value == c.value;
  if (c.mode == "notEquals") return p->value != c.value;
  if (c.mode == "greater") return p->value > c.value;
  if (c.mode == "less") return p->value < c.value;
  if (c.mode == "ifNot") return p->value == 0;
  return p->value != 0;  // "if"
}

// --- parameters ---

const Animator::Parameter* Animator::FindParameter(std::string_view name) const {
  for (const Parameter& p : parameters_) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// The lookup for writing. A null operation makes a miss silent, as CheckTransitions wants; the
// setters pass their own name for the warning. Among parameters of the same name the first is
// used.
Animator::Parameter* Animator::FindParameter(std::string_view name, const char* operation) {
  for (Parameter& p : parameters_) {
    if (p.name == name) return &p;
  }
  if (operation) {
    Log::Warning("Animator." + std::string(operation) + " on '" + GetObject().Name() + "': no parameter '" +
                 std::string(name) + "'");
  }
  return nullptr;
}

bool Animator::HasParameter(std::string_view name) const { return FindParameter(name) != nullptr; }

// The setters share one number per parameter and do not look at its type, so the type matters only
// when defaults are read and when triggers are consumed.
void Animator::SetFloat(std::string_view name, float value) {
  if (Parameter* p = FindParameter(name, "SetFloat")) p->value = value;
}
void Animator::SetInteger(std::string_view name, int value) {
  if (Parameter* p = FindParameter(name, "SetInteger")) p->value = static_cast<float>(value);
}
void Animator::SetBool(std::string_view name, bool value) {
  if (Parameter* p = FindParameter(name, "SetBool")) p->value = value ? 1.0f : 0.0f;
}
void Animator::SetTrigger(std::string_view name) {
  // Stays set over frames until a transition uses it or ResetTrigger clears it.
  if (Parameter* p = FindParameter(name, "SetTrigger")) p->value = 1;
}
void Animator::ResetTrigger(std::string_view name) {
  if (Parameter* p = FindParameter(name, "ResetTrigger")) p->value = 0;
}
// The getters use the silent lookup, so an unknown name reads as 0 or false without a warning.
float Animator::GetFloat(std::string_view name) const {
  const Parameter* p = FindParameter(name);
  return p ? p->value : 0.0f;
}
int Animator::GetInteger(std::string_view name) const {
  const Parameter* p = FindParameter(name);
  return p ? static_cast<int>(p->value) : 0;
}
bool Animator::GetBool(std::string_view name) const {
  const Parameter* p = FindParameter(name);
  return p && p->value != 0;
}

}  // namespace engine
