#pragma once

// The floating texts over battle units: damage and heal numbers, state
// words and skill-name banners. Each lives on a pooled object that also
// carries a world-space UI panel; the component finds its parts in the
// panel's content the first time it is shown and plays the text's own
// appear-and-fade animation, in real time, on the toolkit's tweens.
//
// The panel's content names its parts: text fields "txt_0" ... "txt_4",
// controllers "Ctrl_Type" and "Ctrl_Crit" (hurt texts); "txt_0" (state
// texts); "txt_0", "txt_1", the loader "icon", the transitions "show" and
// "critical" and the controller "Ctrl_Type" (skill names).

#include <string>

#include "battle/hud_render.h"
#include "tween/tween.h"

// What the text components share: the pool they go back to.
class HudTextBase : public HudRender {
 public:
  // The pool the text was last shown from, which it goes back to.
  const std::string& PoolName() const { return m_poolName; }

 protected:
  void SetPoolName(const std::string& poolName) { m_poolName = poolName; }

 private:
  std::string m_poolName;
};

class HurtTextRender : public HudTextBase {
 public:
  // type 0 damage, 5 damage of another look, 1 and 4 other numbers, 2 and 3
  // heals; isCrit 1 plays the critical pop (for types 0 and 5 only). A type
  // outside 0 to 5 changes nothing but the pool name.
  void ShowRender(const std::string& poolName, int type, int isCrit, const std::string& sValue);
  // Stops the running animation where it is.
  void KillAnim();

  // A skill's text adds a scale pop to the normal animation (template field "isSkill").
  bool isSkill = false;
  tween::Tweener MoveTweener, FadeTweener, ScaleTweener;

  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  void OnDestroy() override;

 private:
  void SetText(int field, const std::string& sValue);
};

class StateTextRender : public HudTextBase {
 public:
  void ShowRender(const std::string& poolName, const std::string& sValue);
  void KillAnim();
  tween::Tweener MoveTweener, FadeTweener;

 protected:
  void OnDestroy() override;
};

class SkillNameRender : public HudTextBase {
 public:
  // iType 0 shows the plain banner with sValue in "txt_1"; any other the
  // critical one with sValue in "txt_0" and the icon at iconPath.
  void ShowRender(const std::string& poolName, const std::string& sValue, int iType, const std::string& iconPath);
};

// Makes the text components addable by their class names.
void RegisterHudTextComponents();
