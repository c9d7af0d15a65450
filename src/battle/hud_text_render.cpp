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

constexpr Step Set(Channel channel, float x, float y = 0) { return {channel, x, y, 0, Ease::Linear, 0, true}; }

// The animations, channel by channel; each step starts when the one before
// it completes.
constexpr Step kNormalMove[] = {{Channel::Move, 30, 0, 0.083f, Ease::OutQuart},
                                {Channel::Move, 45, -20, 0.417f, Ease::OutQuart},
                                Set(Channel::Move, 0, 0)};
constexpr Step kNormalFade[] = {{Channel::Fade, 1, 0, 0.083f, Ease::OutQuad},
                                {Channel::Fade, 0, 0, 0.125f, Ease::OutQuad, 0.292f},
                                Set(Channel::Fade, 0)};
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
  while (!steps.empty() && steps.front().set) {
    Jump(ui, steps.front());
    steps = steps.subspan(1);
  }
  if (steps.empty()) {
    *slot = {};
    return;
  }
  const Step& step = steps.front();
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

void Stop(tween::Tweener& tweener) {
  tweener.Kill(false);
  tweener = {};
}

}  // namespace

// ---- HudTextBase ----

ui::Panel* HudTextBase::Panel() {
  if (!m_panel) m_panel = GetObject().GetComponent<ui::Panel>();
  return m_panel.Get();
}

ui::Component* HudTextBase::UI() {
  ui::Panel* panel = Panel();
  return panel == nullptr ? nullptr : panel->Content();
}

ui::TextField* HudTextBase::Text(const std::string& name) {
  ui::Component* content = UI();
  return content == nullptr ? nullptr : content->GetChild<ui::TextField>(name);
}

ui::Controller* HudTextBase::Controller(const std::string& name) {
  ui::Component* content = UI();
  return content == nullptr ? nullptr : content->GetController(name);
}

void HudTextBase::OnDestroy() { m_panel = nullptr; }

// ---- HurtTextRender ----

void HurtTextRender::ApplyFields(const nlohmann::json& fields) {
  engine::Component::ApplyFields(fields);
  if (const auto skill = fields.find("isSkill"); fields.is_object() && skill != fields.end() && skill->is_boolean()) {
    isSkill = skill->get<bool>();
  }
}

void HurtTextRender::KillAnim() {
  Stop(MoveTweener);
  Stop(FadeTweener);
  Stop(ScaleTweener);
}

void HurtTextRender::SetPage(const char* controller, int page) {
  if (ui::Controller* c = Controller(controller)) c->SetSelectedIndex(page);
}

void HurtTextRender::ShowRender(const std::string& poolName, int type, int isCrit, const std::string& sValue) {
  SetPoolName(poolName);
  if (type < 0 || type > 5) return;
  if (ui::Component* content = UI()) content->SetBatching(true);
  auto setText = [&](int field) {
    if (ui::TextField* text = Text("txt_" + std::to_string(field))) text->SetText(sValue);
  };
  if ((type == 0 || type == 5) && isCrit == 1) {
    KillAnim();
    PlayCrit();
    setText(0);
    SetPage("Ctrl_Crit", isCrit);
  } else if (type == 0 || type == 5) {
    if (type == 0) SetPage("Ctrl_Type", 0);  // type 5 keeps the look its page has
    KillAnim();
    PlayNormal();
    setText(0);
    SetPage("Ctrl_Crit", isCrit);
  } else if (type == 1 || type == 4) {
    setText(type);
    SetPage("Ctrl_Type", type);
    KillAnim();
    PlayNormal();
  } else {
    setText(type);
    SetPage("Ctrl_Crit", isCrit);
    SetPage("Ctrl_Type", type);
    KillAnim();
    PlayHeal();
  }
}

void HurtTextRender::PlayNormal() {
  ui::Component* ui = UI();
  if (ui == nullptr) return;
  ui->SetPosition(0, 100);
  ui->SetAlpha(0);
  ui->SetScale(1, 1);
  const engine::Handle<engine::Component> self(this);
  Run(self, &MoveTweener, *ui, kNormalMove);
  Run(self, &FadeTweener, *ui, kNormalFade);
  if (isSkill) Run(self, &ScaleTweener, *ui, kSkillScale);
}

void HurtTextRender::PlayCrit() {
  ui::Component* ui = UI();
  if (ui == nullptr) return;
  ui->SetPosition(0, 0);
  ui->SetAlpha(0);
  ui->SetScale(0, 0);
  const engine::Handle<engine::Component> self(this);
  Run(self, &FadeTweener, *ui, kCritFade);
  Run(self, &ScaleTweener, *ui, kCritScale);
}

void HurtTextRender::PlayHeal() {
  ui::Component* ui = UI();
  if (ui == nullptr) return;
  ui->SetPosition(0, 200);
  ui->SetAlpha(0);
  ui->SetScale(1, 1);
  const engine::Handle<engine::Component> self(this);
  Run(self, &MoveTweener, *ui, kHealMove);
  Run(self, &FadeTweener, *ui, kHealFade);
}

void HurtTextRender::OnDestroy() {
  KillAnim();
  HudTextBase::OnDestroy();
}

// ---- StateTextRender ----

void StateTextRender::KillAnim() {
  Stop(MoveTweener);
  Stop(FadeTweener);
}

void StateTextRender::ShowRender(const std::string& poolName, const std::string& sValue) {
  SetPoolName(poolName);
  if (ui::TextField* text = Text("txt_0")) text->SetText(sValue);
  KillAnim();
  ui::Component* ui = UI();
  if (ui == nullptr) return;
  ui->SetPosition(0, 200);
  ui->SetAlpha(0);
  const engine::Handle<engine::Component> self(this);
  Run(self, &MoveTweener, *ui, kStateMove);
  Run(self, &FadeTweener, *ui, kStateFade);
}

void StateTextRender::OnDestroy() {
  KillAnim();
  HudTextBase::OnDestroy();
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
    if (ui::TextField* text = Text("txt_0")) text->SetText(sValue);
    if (auto* icon = content->GetChild<ui::Loader>("icon")) icon->SetIcon(iconPath);
    if (show) show->Stop();
    if (critical) critical->Play();
  } else {
    if (ui::TextField* text = Text("txt_1")) text->SetText(sValue);
    if (critical) critical->Stop();
    if (show) show->Play();
  }
  if (ui::Controller* type = Controller("Ctrl_Type")) type->SetSelectedIndex(iType);
}

void RegisterHudTextComponents() {
  engine::ComponentClasses::Register<HurtTextRender>("HurtTextRender");
  engine::ComponentClasses::Register<StateTextRender>("StateTextRender");
  engine::ComponentClasses::Register<SkillNameRender>("SkillNameRender");
}
