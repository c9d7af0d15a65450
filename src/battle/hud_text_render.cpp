/*
 * Shows the short-lived texts of a battle. For hurt and state texts, ShowRender stops whatever
 * still runs and hands an Animation to Play, which sets the start state and starts one Run chain
 * for each channel with steps. The chains are independent: each keeps its current tween in a slot
 * of the component and begins its next step from the completion callback. Skill names use no
 * tweens and switch between two transitions of the panel instead.
 */
#include "battle/hud_text_render.h"

#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/object.h"
#include "ui/component.h"
#include "ui/object.h"
#include "ui/panel.h"
#include "ui/tweens.h"

namespace {

using tween::Ease;

// One step of a channel's animation: a tween to (x, y) (alpha in x), or
// with `set` an instant jump there.
enum class Channel { Move, Fade, Scale };
struct Step {
  Channel channel;
  float x, y;
  float duration;
  Ease ease;
  float delay = 0;
  bool set = false;
};

// Run applies such a step through Jump, so its duration, ease and delay are never read.
constexpr Step Set(Channel channel, float x, float y = 0) { return {channel, x, y, 0, Ease::Linear, 0, true}; }

// The animations, channel by channel; each step starts when the one before
// it completes.
constexpr Step kNormalMove[] = {{Channel::Move, 30, 0, 0.083f, Ease::OutQuart},
                                {Channel::Move, 45, -20, 0.417f, Ease::OutQuart},
                                Set(Channel::Move, 0, 0)};
// The 0.292 delay lines the fade up with the move: 0.083 + 0.292 + 0.125 = 0.5 s, the same as
// 0.083 + 0.417. The move's closing jump to (0, 0) thus falls when the text has faded out.
constexpr Step kNormalFade[] = {{Channel::Fade, 1, 0, 0.083f, Ease::OutQuad},
                                {Channel::Fade, 0, 0, 0.125f, Ease::OutQuad, 0.292f},
                                Set(Channel::Fade, 0)};
// Ends at 1.4 with no step back; the start state of the next animation resets the scale.
constexpr Step kSkillScale[] = {{Channel::Scale, 1.55f, 1.55f, 0.167f, Ease::OutQuart},
                                {Channel::Scale, 1.4f, 1.4f, 0.083f, Ease::OutQuad}};
constexpr Step kCritFade[] = {{Channel::Fade, 1, 0, 0.167f, Ease::InQuad},
                              {Channel::Fade, 0, 0, 0.417f, Ease::OutQuad, 0.166f},
                              Set(Channel::Fade, 0)};
constexpr Step kCritScale[] = {{Channel::Scale, 1.5f, 1.5f, 0.167f, Ease::InQuart}};
constexpr Step kHealMove[] = {{Channel::Move, 0, 0, 0.583f, Ease::OutExpo}, Set(Channel::Move, 0, 0)};
constexpr Step kHealFade[] = {{Channel::Fade, 1, 0, 0.167f, Ease::OutQuad},
                              {Channel::Fade, 0, 0, 0.208f, Ease::OutQuad, 0.208f},
                              Set(Channel::Fade, 0)};
constexpr Step kStateMove[] = {{Channel::Move, 0, 0, 0.875f, Ease::OutExpo}, Set(Channel::Move, 0, 0)};
// Faded out after 0.167 + 0.166 + 0.417 = 0.75 s, while kStateMove runs until 0.875 s.
constexpr Step kStateFade[] = {{Channel::Fade, 1, 0, 0.167f, Ease::InQuad},
                               {Channel::Fade, 0, 0, 0.417f, Ease::OutQuad, 0.166f},
                               Set(Channel::Fade, 0)};

void Jump(ui::Object& ui, const Step& step) {
  switch (step.channel) {
    case Channel::Move: ui.SetPosition(step.x, step.y); break;
    case Channel::Fade: ui.SetAlpha(step.x); break;
    case Channel::Scale: ui.SetScale(step.x, step.y); break;
  }
}

tween::Tweener Begin(ui::Object& ui, const Step& step) {
  switch (step.channel) {
    case Channel::Move: return ui::TweenMove(ui, {step.x, step.y}, step.duration);
    case Channel::Fade: return ui::TweenFade(ui, step.x, step.duration);
    case Channel::Scale: break;
  }
  return ui::TweenScale(ui, {step.x, step.y}, step.duration);
}

// Plays `steps` one after the other on `slot`, which holds the running
// tween and is emptied once the last step is done. Every tween runs in real
// time: the texts animate the same whatever the game's time scale.
void Run(const engine::Handle<engine::Component>& owner, tween::Tweener* slot, ui::Object& ui,
         std::span<const Step> steps) {
  // A jump has no tween and so no completion to continue from; those at the front are applied at
  // once, within this call.
  while (!steps.empty() && steps.front().set) {
    Jump(ui, steps.front());
    steps = steps.subspan(1);
  }
  if (steps.empty()) {
    *slot = {};
    return;
  }
  // This refers into the constexpr tables, which live as long as the program, so the callback can
  // keep a span of the remaining steps without copying them.
  const Step& step = steps.front();
  // The UI object may be gone when the tween completes; the handle lets the chain end there
  // instead of following a dead pointer.
  engine::Handle<ui::Object> uiAlive(&ui);
  *slot = Begin(ui, step)
              .SetEase(step.ease)
              .SetDelay(step.delay)
              .SetUpdate(tween::UpdateType::Unscaled)
              .OnComplete([owner, slot, uiAlive, rest = steps.subspan(1)] {
                // The slot lives in the owner, which is checked first.
                if (owner && uiAlive) Run(owner, slot, *uiAlive.Get(), rest);
              });
}

// Passing false leaves the object where it is instead of finishing the motion. The slot may be
// empty, as it is before a first show.
void Stop(tween::Tweener& tweener) {
  tweener.Kill(false);
  tweener = {};
}

// An animation: its start state (a scale of kKeep leaves the scale alone)
// and the steps of each channel.
constexpr float kKeep = -1;
struct Animation {
  float x, y, alpha, scale;
  std::span<const Step> move, fade, scaling;
};
constexpr Animation kNormal{0, 100, 0, 1, kNormalMove, kNormalFade, {}};
constexpr Animation kCrit{0, 0, 0, 0, {}, kCritFade, kCritScale};
constexpr Animation kHeal{0, 200, 0, 1, kHealMove, kHealFade, {}};
constexpr Animation kState{0, 200, 0, kKeep, kStateMove, kStateFade, {}};

// The tweens an animation runs on: the owner's slots.
struct Slots {
  tween::Tweener* move;
  tween::Tweener* fade;
  // May be null for an owner without a scale slot; Play then skips scaling. The other two are not
  // checked.
  tween::Tweener* scale;
};

// Callers stop the old tweens first: Run overwrites a slot without killing the tween in it, and
// two chains would then drive the same object.
void Play(engine::Component& owner, ui::Object* ui, const Animation& animation, const Slots& slots,
          std::span<const Step> extraScale = {}) {
  if (ui == nullptr) return;
  // The tables hold only target values, so the start values must be in place before the tweens
  // begin.
  ui->SetPosition(animation.x, animation.y);
  ui->SetAlpha(animation.alpha);
  if (animation.scale != kKeep) ui->SetScale(animation.scale, animation.scale);
  const engine::Handle<engine::Component> self(&owner);
  if (!animation.move.empty()) Run(self, slots.move, *ui, animation.move);
  if (!animation.fade.empty()) Run(self, slots.fade, *ui, animation.fade);
  // The animation's own scale steps win and the extra ones only fill a gap, so two chains never
  // compete for the scale slot.
  const std::span<const Step> scaling = animation.scaling.empty() ? extraScale : animation.scaling;
  if (!scaling.empty() && slots.scale != nullptr) Run(self, slots.scale, *ui, scaling);
}

}  // namespace

// ---- HurtTextRender ----

void HurtTextRender::ApplyFields(const nlohmann::json& fields) {
  engine::Component::ApplyFields(fields);
  // A missing or non-boolean value leaves isSkill as it was.
  if (const auto skill = fields.find("isSkill"); fields.is_object() && skill != fields.end() && skill->is_boolean()) {
    isSkill = skill->get<bool>();
  }
}

void HurtTextRender::KillAnim() {
  Stop(MoveTweener);
  Stop(FadeTweener);
  Stop(ScaleTweener);
}

void HurtTextRender::SetText(int field, const std::string& sValue) {
  if (auto* text = Part<ui::TextField>("txt_" + std::to_string(field))) text->SetText(sValue);
}

void HurtTextRender::ShowRender(const std::string& poolName, int type, int isCrit, const std::string& sValue) {
  SetPoolName(poolName);
  // The pool name is set before this check, so a text with an unknown type still knows its pool.
  if (type < 0 || type > 5) return;
  if (ui::Component* content = UI()) content->SetBatching(true);
  const Slots slots{&MoveTweener, &FadeTweener, &ScaleTweener};
  // Empty for other texts, which makes Play skip the scale channel. Only the kNormal branches pass
  // it on; critical and heal texts never get the pop.
  const std::span<const Step> skillPop = isSkill ? std::span<const Step>(kSkillScale) : std::span<const Step>();
  if ((type == 0 || type == 5) && isCrit == 1) {
    KillAnim();
    Play(*this, UI(), kCrit, slots);
    SetText(0, sValue);
    SetPage("Ctrl_Crit", isCrit);
  } else if (type == 0 || type == 5) {
    if (type == 0) SetPage("Ctrl_Type", 0);  // type 5 keeps the look its page has
    KillAnim();
    Play(*this, UI(), kNormal, slots, skillPop);
    // Type 5 writes to txt_0 as well, since the fields end at txt_4.
    SetText(0, sValue);
    SetPage("Ctrl_Crit", isCrit);
  } else if (type == 1 || type == 4) {
    SetText(type, sValue);
    SetPage("Ctrl_Type", type);
    KillAnim();
    Play(*this, UI(), kNormal, slots, skillPop);
  } else {
    SetText(type, sValue);
    SetPage("Ctrl_Crit", isCrit);
    SetPage("Ctrl_Type", type);
    KillAnim();
    Play(*this, UI(), kHeal, slots);
  }
}

void HurtTextRender::OnDestroy() {
  // Done before the base teardown, so that no tween keeps driving the UI object for a component
  // that is gone.
  KillAnim();
  HudRender::OnDestroy();
}

// ---- StateTextRender ----

void StateTextRender::KillAnim() {
  Stop(MoveTweener);
  Stop(FadeTweener);
}

void StateTextRender::ShowRender(const std::string& poolName, const std::string& sValue) {
  SetPoolName(poolName);
  if (auto* text = Part<ui::TextField>("txt_0")) text->SetText(sValue);
  KillAnim();
  Play(*this, UI(), kState, {&MoveTweener, &FadeTweener, nullptr});
}

void StateTextRender::OnDestroy() {
  KillAnim();
  HudRender::OnDestroy();
}

// ---- SkillNameRender ----

void SkillNameRender::ShowRender(const std::string& poolName, const std::string& sValue, int iType,
                                 const std::string& iconPath) {
  SetPoolName(poolName);
  ui::Component* content = UI();
  if (content == nullptr) return;
  ui::Transition* show = content->GetTransition("show");
  ui::Transition* critical = content->GetTransition("critical");
  if (iType != 0) {
    if (auto* text = Part<ui::TextField>("txt_0")) text->SetText(sValue);
    if (auto* icon = content->GetChild<ui::Loader>("icon")) icon->SetIcon(iconPath);
    // The object is pooled and may still be playing the other transition from its last use, so
    // that one is stopped first.
    if (show) show->Stop();
    if (critical) critical->Play();
  } else {
    if (auto* text = Part<ui::TextField>("txt_1")) text->SetText(sValue);
    if (critical) critical->Stop();
    if (show) show->Play();
  }
  SetPage("Ctrl_Type", iType);
}

void RegisterHudTextComponents() {
  engine::ComponentClasses::Register<HurtTextRender>("HurtTextRender");
  engine::ComponentClasses::Register<StateTextRender>("StateTextRender");
  engine::ComponentClasses::Register<SkillNameRender>("SkillNameRender");
}
