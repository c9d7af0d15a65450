/*
 * Drives a unit's floating HP bar and the two skill bars that hang under it. ShowRender pushes new
 * values into the UI through RefreshRenderInfo, starts a countdown and activates the object;
 * OnUpdate then holds it at the stored camera rotation until the time runs out. InitRender has to
 * come first, because it stores that rotation and decides whether MP is followed. The segmented
 * bar draws dividers and can drain as a countdown that carries on across deactivation, while the
 * pip bar only sets a list's count. HpRender::Clear hands both skill bars to their pools and
 * resets its own state.
 */
#include "battle/hp_render.h"

#include <algorithm>
#include <string>

#include "battle/battle_pause_ctrl.h"
#include "engine/engine.h"
#include "engine/object.h"
#include "engine/transform.h"
#include "framework/app_const.h"
#include "framework/facade.h"
#include "resources/object_pool_manager.h"
#include "ui/component.h"
#include "ui/panel.h"
#include "ui/toolkit.h"

namespace {

constexpr float kTrailSeconds = 0.5f;
constexpr float kMpSeconds = 0.3f;
// The divider of the segmented bar, from the battle's UI package.
constexpr const char* kLinePackage = "资源_战斗";
constexpr const char* kLineItem = "bg_xuetiao_11_03";
// Segments and pips a script may ask for; more would only build objects
// nobody can tell apart.
constexpr int kMaxSegments = 100;

// The maximum goes in before the value, so the value is not set against the old range. A null bar
// is skipped, which lets callers pass a part the content lacks.
void SetBar(ui::ProgressBar* bar, float max, float value) {
  if (bar == nullptr) return;
  bar->SetMax(max);
  bar->SetValue(value);
}

// Gives a skill bar's object back to the pool it came from.
void ReleaseToPool(const std::string& poolName, engine::Object& go) {
  auto* pools = dynamic_cast<Tarnwell::ObjectPoolManager*>(Facade::FindManager(Tarnwell::ManagerName::ObjectPool));
  if (pools != nullptr) {
    pools->Release(poolName, &go);
  } else {
    go.SetActive(false);
  }
}

}  // namespace

// ---- HpRender ----

void HpRender::InitRender(int campType, float curHp, float maxHp, float curMp, float maxMp, float shield, int uType,
                          int uAngerRcovery, engine::Transform* cameraTr) {
  // MP is followed for uType 2 always, and for uType 1 only with uAngerRcovery 1; otherwise
  // RefreshRenderInfo returns before it touches the MP bar.
  m_bUpdateMp = uType == 2 || (uAngerRcovery == 1 && uType == 1);
  m_CameraRotation = cameraTr != nullptr ? cameraTr->Rotation() : engine::Quaternion::Identity();
  SetPage("Ctrl_Camp", campType);
  RefreshRenderInfo(curHp, maxHp, curMp, maxMp, shield, false);
}

void HpRender::RefreshRenderInfo(float curHp, float maxHp, float curMp, float maxMp, float shield, bool bHpEase) {
  ui::ProgressBar* hp = Bar("Hp");
  if (shield > 0) {
    // HP and shield side by side: the bar's scale widens to hold both.
    const float withShield = curHp + shield;
    // With curHp 80, shield 50 and maxHp 100 the scale becomes 130: the shield bar is set to 130
    // and the HP bar to 80, so the difference shows as shield. With shield 10 the sum of 90 fits
    // and the scale stays 100.
    if (withShield > maxHp) maxHp = withShield;
    SetBar(Bar("Shield"), maxHp, withShield);
    SetPage("Ctrl_ShieldShow", 1);
  } else {
    // Has to run before the HP bar is set below, because the trail starts from the value the bar
    // still shows.
    if (curMp >= 0 && bHpEase) ToValueHp(hp != nullptr ? hp->Value() : curHp, curHp, maxHp);
    SetPage("Ctrl_ShieldShow", 0);
  }
  SetBar(hp, maxHp, curHp);
  if (!m_bUpdateMp) return;
  ui::ProgressBar* mp = Bar("Mp");
  // Slides only while the bar is already being shown. ShowRender sets m_fShowTime after this call,
  // so a bar that was hidden jumps straight to its MP.
  if (curMp >= 0 && m_fShowTime > 0) {
    ToValueMp(mp != nullptr ? mp->Value() : curMp, curMp);
  } else {
    SetBar(mp, maxMp, curMp);
  }
}

void HpRender::ToValueHp(float sValue, float eValue, float mValue) {
  ui::ProgressBar* ease = Bar("HpEase");
  ui::ProgressBar* easeBg = Bar("HpEaseBg");
  SetBar(ease, mValue, sValue);
  SetBar(easeBg, mValue, sValue);
  SetPage("Ctrl_ShowEase", 1);
  // One trail at a time: a second hit replaces the running tween, which would otherwise keep
  // writing to the same two bars.
  m_ToValueHpTweener.Kill(false);
  // The callbacks run on later frames, when the bars or this component may be gone, so they
  // capture handles and test them instead of raw pointers.
  const engine::Handle<ui::Object> easeAlive(ease), easeBgAlive(easeBg);
  const engine::Handle<HpRender> self(this);
  m_ToValueHpTweener = tween::Manager::Default()
                           .FromTo<float>(sValue, eValue, kTrailSeconds,
                                          [easeAlive, easeBgAlive](const float& value) {
                                            if (auto* bar = dynamic_cast<ui::ProgressBar*>(easeAlive.Get())) {
                                              bar->SetValue(value);
                                            }
                                            if (auto* bar = dynamic_cast<ui::ProgressBar*>(easeBgAlive.Get())) {
                                              bar->SetValue(value);
                                            }
                                          })
                           .SetTarget(tween::TargetOf(this))
                           .SetUpdate(tween::UpdateType::Unscaled)
                           .SetAliveCheck([self] { return static_cast<bool>(self); })
                           .OnComplete([self] {
                             if (self) self->SetPage("Ctrl_ShowEase", 0);
                           });
}

void HpRender::ToValueMp(float sValue, float eValue) {
  m_ToValueMpTweener.Kill(false);
  const engine::Handle<ui::Object> mpAlive(Bar("Mp"));
  const engine::Handle<HpRender> self(this);
  m_ToValueMpTweener = tween::Manager::Default()
                           .FromTo<float>(sValue, eValue, kMpSeconds,
                                          [mpAlive](const float& value) {
                                            if (auto* bar = dynamic_cast<ui::ProgressBar*>(mpAlive.Get())) {
                                              bar->SetValue(value);
                                            }
                                          })
                           .SetTarget(tween::TargetOf(this))
                           .SetUpdate(tween::UpdateType::Unscaled)
                           .SetAliveCheck([self] { return static_cast<bool>(self); });
}

void HpRender::ShowRender(float duration, float curHp, float maxHp, float curMp, float maxMp, float shield,
                          bool bHpEase) {
  // Written as a negation so that a NaN HP is turned away too.
  if (!(curHp > 0)) return;
  RefreshRenderInfo(curHp, maxHp, curMp, maxMp, shield, bHpEase);
  m_fShowTime = duration;
  GetTransform().SetRotation(m_CameraRotation);
  GetObject().SetActive(true);
}

void HpRender::HideRender() {
  m_fShowTime = 0;
  GetObject().SetActive(false);
}

void HpRender::OnUpdate() {
  if (m_fShowTime <= 0) return;
  GetTransform().SetRotation(m_CameraRotation);
  m_fShowTime -= GetEngine().GetTime().DeltaTime();
  if (m_fShowTime <= 0) HideRender();
}

engine::Transform* HpRender::OtherRoot() {
  auto* other = Part<ui::Object>("OtherRoot");
  // Once the part is found, Panel() is not null here, since Part looks it up through the same
  // panel.
  return other == nullptr ? nullptr : Panel()->DisplayTransform(*other);
}

void HpRender::SetBar1Parent(SkillBarRender* bar) {
  m_barRender1 = bar;
  if (bar == nullptr) return;
  engine::Transform* holder = OtherRoot();
  // Without an OtherRoot in the content the skill bar hangs on this object's own transform.
  bar->GetTransform().SetParent(holder != nullptr ? holder : &GetTransform(), false);
}

void HpRender::SetBar2Parent(SkillBar1Render* bar) {
  m_barRender2 = bar;
  if (bar == nullptr) return;
  engine::Transform* holder = OtherRoot();
  bar->GetTransform().SetParent(holder != nullptr ? holder : &GetTransform(), false);
}

void HpRender::KillTweens() {
  m_ToValueHpTweener.Kill(false);
  m_ToValueMpTweener.Kill(false);
  m_ToValueHpTweener = {};
  m_ToValueMpTweener = {};
}

void HpRender::Clear() {
  // The skill bars are cleared and released while their handles are still set; a bar destroyed in
  // the meantime gives null and is passed over.
  if (SkillBarRender* bar = m_barRender1.Get()) {
    bar->Clear();
    ReleaseToPool(bar->PoolName, bar->GetObject());
  }
  if (SkillBar1Render* bar = m_barRender2.Get()) {
    bar->Clear();
    ReleaseToPool(bar->PoolName, bar->GetObject());
  }
  m_bUpdateMp = false;
  CheckParent = false;
  KillTweens();
  HideRender();
  m_barRender1 = nullptr;
  m_barRender2 = nullptr;
  BarRender1CreatTag = kNone;
  BarRender2CreatTag = kNone;
  ++m_generation;
}

void HpRender::OnDestroy() {
  KillTweens();
  HudRender::OnDestroy();
}

// ---- SkillBarRender ----

ui::ProgressBar* SkillBarRender::Progress() { return dynamic_cast<ui::ProgressBar*>(UI()); }

void SkillBarRender::InitRender(int battleId, int uid, int showType, int gridNum, int cur, int max) {
  BattleId = battleId;
  UID = uid;
  SetPage("Ctrl_Type", showType);
  if (ui::ProgressBar* progress = Progress()) {
    progress->SetTouchable(false);
    SetBar(progress, static_cast<float>(gridNum), 0);
  }
  GetObject().SetActive(true);
  DisposeLines();
  const int segments = std::min(gridNum, kMaxSegments);
  // Dividers stand between segments, so there is one fewer: gridNum 4 gives indices 1 to 3, at a
  // quarter, half and three quarters of lineRoot's width. For 1 or less the loop does nothing.
  for (int index = 1; index < segments; ++index) CreateLine(index, gridNum);
  RefreshRender(static_cast<float>(cur), static_cast<float>(max));
}

void SkillBarRender::CreateLine(int index, int max) {
  auto* lineRoot = Part<ui::Component>("lineRoot");
  if (lineRoot == nullptr || max <= 0) return;
  std::unique_ptr<ui::Object> line = Panel()->GetToolkit().CreateObject(kLinePackage, kLineItem);
  if (!line) return;
  line->SetSize(line->Width(), lineRoot->Height());
  line->SetPosition(lineRoot->Width() / static_cast<float>(max) * static_cast<float>(index), 0);
  m_lines.emplace_back(&lineRoot->AddChild(std::move(line)));
}

void SkillBarRender::DisposeLines() {
  while (!m_lines.empty()) {
    ui::Object* line = m_lines.back().Get();
    m_lines.pop_back();
    if (line != nullptr && line->Parent() != nullptr) line->Parent()->RemoveChild(*line);
  }
}

void SkillBarRender::RefreshRender(float cur, float max) { SetBar(Progress(), max, cur); }

void SkillBarRender::HideRender(int hideType, float time) {
  if (hideType == 0) {
    m_HideTime = 0;
    SetBar(Progress(), 0, 0);
  } else if (time > 0) {
    // Another hideType with a time of 0 or less changes nothing, so a running countdown goes on.
    m_HideTime = time;
    SetBar(Progress(), time, time);
  }
}

void SkillBarRender::OnUpdate() {
  if (m_HideTime <= 0 || BattlePauseCtrl::Instance().CheckPause(BattleId, UID)) return;
  const engine::Time& time = GetEngine().GetTime();
  // Follows the game's speed: a 0.1 s frame at time scale 2 takes off 0.2 s. The clamp at 0 also
  // ends the countdown, through the test above.
  m_HideTime = std::max(0.0f, m_HideTime - time.UnscaledDeltaTime() * time.TimeScale());
  if (ui::ProgressBar* progress = Progress()) progress->SetValue(m_HideTime);
}

void SkillBarRender::OnDisable() {
  // Noted only while a countdown runs; 0 in m_SaveTime means OnEnable has nothing to catch up on.
  if (m_HideTime > 0) m_SaveTime = GetEngine().GetTime().RealtimeSinceStartupExact();
}

void SkillBarRender::OnEnable() {
  if (m_SaveTime <= 0) return;
  // Hidden, the countdown ran on in real time.
  const double away = GetEngine().GetTime().RealtimeSinceStartupExact() - m_SaveTime;
  m_SaveTime = 0;
  // With 5 s left and 3 s hidden, 2 s remain; after 7 s hidden it comes back at 0.
  m_HideTime = std::max(0.0f, m_HideTime - static_cast<float>(away));
  if (ui::ProgressBar* progress = Progress()) progress->SetValue(m_HideTime);
}

void SkillBarRender::Clear() {
  // Zeroed before the object is deactivated below, so OnDisable sees no countdown and saves no
  // time for the next use to subtract.
  m_HideTime = 0;
  m_SaveTime = 0;
  CheckParent = false;
  DisposeLines();
  GetObject().SetActive(false);
}

void SkillBarRender::OnDestroy() {
  HudRender::OnDestroy();
  m_lines.clear();
  m_HideTime = 0;
  m_SaveTime = 0;
}

// ---- SkillBar1Render ----

ui::List* SkillBar1Render::List() { return Part<ui::List>("list"); }

void SkillBar1Render::InitRender(int battleId, int uid, int num) {
  BattleId = battleId;
  UID = uid;
  GetObject().SetActive(true);
  RefreshRender(num);
}

void SkillBar1Render::RefreshRender(int num) {
  ui::List* list = List();
  if (list == nullptr) return;
  // The pips stand in a row, each its own width apart.
  list->SetItemRenderer([](int index, ui::Object& pip) { pip.SetX(static_cast<float>(index) * pip.Width()); });
  // A negative num gives an empty row, and anything above 100 shows 100.
  list->SetNumItems(std::clamp(num, 0, kMaxSegments));
}

void SkillBar1Render::HideRender() { RefreshRender(0); }

void SkillBar1Render::Clear() {
  CheckParent = false;
  GetObject().SetActive(false);
}

void RegisterHudBarComponents() {
  engine::ComponentClasses::Register<HpRender>("HpRender");
  engine::ComponentClasses::Register<SkillBarRender>("SkillBarRender");
  engine::ComponentClasses::Register<SkillBar1Render>("SkillBar1Render");
}
