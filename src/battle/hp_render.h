#pragma once

// The bars over battle units: the HP bar (HP with a trailing damage segment,
// MP, and a shield segment that widens the bar's scale), and the two skill
// bars hung under it, a segmented bar that can drain as a countdown and a
// row of pips. Each lives on a pooled object with a world-space UI panel
// whose content names its parts:
//   HP bar: "OtherRoot" (holds the skill bars), progress bars "HpEase",
//     "HpEaseBg", "Hp", "Mp", "Shield", controllers "Ctrl_Camp",
//     "Ctrl_ShieldShow" and "Ctrl_ShowEase";
//   segmented bar: the content itself is the progress bar, with a child
//     "lineRoot" for the dividers and a controller "Ctrl_Type";
//   pip bar: the list "list".
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "battle/hud_render.h"
#include "engine/math.h"
#include "engine/tracked.h"
#include "tween/tween.h"

namespace engine {
class Transform;
}
namespace ui {
class Component;
class Controller;
class List;
class Object;
class Panel;
class ProgressBar;
}  // namespace ui

class SkillBarRender;
class SkillBar1Render;

class HpRender : public HudRender {
 public:
  // A skill bar slot: none, being fetched, ready.
  enum Tag { kNone = 0, kFetching = 1, kReady = 2 };

  void InitRender(int campType, float curHp, float maxHp, float curMp, float maxMp, float shield, int uType,
                  int uAngerRcovery, engine::Transform* cameraTr);
  // Nothing at all for curHp not above 0: a dead unit's bar is not shown.
  void ShowRender(float duration, float curHp, float maxHp, float curMp, float maxMp, float shield, bool bHpEase);
  void HideRender();
  void RefreshRenderInfo(float curHp, float maxHp, float curMp, float maxMp, float shield, bool bHpEase);
  // The damage trail slides from sValue to eValue (of mValue) in 0.5 s of real time.
  void ToValueHp(float sValue, float eValue, float mValue);
  void ToValueMp(float sValue, float eValue);
  void SetBar1Parent(SkillBarRender* bar);
  void SetBar2Parent(SkillBar1Render* bar);
  // Hands the skill bars back to their pools and hides the bar.
  void Clear();

  SkillBarRender* BarRender1() const { return m_barRender1.Get(); }
  SkillBar1Render* BarRender2() const { return m_barRender2.Get(); }
  int BarRender1CreatTag = kNone;
  int BarRender2CreatTag = kNone;
  // Counts Clear calls, so a skill bar fetched for an earlier life of the
  // bar is recognised when it arrives.
  std::uint64_t Generation() const { return m_generation; }
  float ShowTime() const { return m_fShowTime; }
  bool UpdatesMp() const { return m_bUpdateMp; }
  bool CheckParent = false;

 protected:
  void OnUpdate() override;
  void OnDestroy() override;

 private:
  ui::ProgressBar* Bar(const std::string& name) { return Part<ui::ProgressBar>(name); }
  // The transform that displays "OtherRoot", where the skill bars hang.
  engine::Transform* OtherRoot();
  void KillTweens();

  engine::Handle<SkillBarRender> m_barRender1;
  engine::Handle<SkillBar1Render> m_barRender2;
  tween::Tweener m_ToValueHpTweener, m_ToValueMpTweener;
  engine::Quaternion m_CameraRotation = engine::Quaternion::Identity();
  float m_fShowTime = 0;
  bool m_bUpdateMp = false;
  std::uint64_t m_generation = 0;
};

class SkillBarRender : public HudRender {
 public:
  void InitRender(int battleId, int uid, int showType, int gridNum, int cur, int max);
  void CreateLine(int index, int max);
  void RefreshRender(float cur, float max);
  // hideType 0 empties the bar; another with time > 0 drains it from time to
  // 0 in game time, holding while the unit is paused.
  void HideRender(int hideType, float time);
  void Clear();

  int UID = 0;
  int BattleId = 0;
  bool CheckParent = false;
  std::string PoolName;
  float HideTime() const { return m_HideTime; }
  std::size_t Lines() const { return m_lines.size(); }

 protected:
  void OnUpdate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  ui::ProgressBar* Progress();
  void DisposeLines();

  std::vector<engine::Handle<ui::Object>> m_lines;
  float m_HideTime = 0;
  double m_SaveTime = 0;
};

class SkillBar1Render : public HudRender {
 public:
  void InitRender(int battleId, int uid, int num);
  void RefreshRender(int num);
  void HideRender();
  void Clear();

  int UID = 0;
  int BattleId = 0;
  bool CheckParent = false;
  std::string PoolName;

 private:
  ui::List* List();
};

// Makes the bar components addable by their class names.
void RegisterHudBarComponents();
