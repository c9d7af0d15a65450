#pragma once

// The healthy-gaming splash and notice, shown with the UI toolkit from the
// package "Assets/ResSource/VELL/HealthTips/HealthTips" (named "健康游戏公告").
//
//  - Splash (`StartHealth(action, true)`): the component "Splash" in a
//    centred, full-screen window; the action runs at once.
//  - Notice (`StartHealth(action, false)`, `StartHealthTips()`): the
//    component "HealthTips" with the five-line advice in its text field
//    "txtHealthTips"; its transition "ani_health_tips" plays and the action
//    runs when it ends (at once when the package has no such transition).
//
// Destroying the component closes its window and removes the package.
// Main thread only.

#include <functional>
#include <memory>
#include <string_view>

#include "engine/component.h"

namespace ui {
class TextField;
class Toolkit;
class Transition;
class Window;
}  // namespace ui

namespace Tarnwell {

class HealthTipsView : public engine::Component {
 public:
  static constexpr std::string_view PACKAGE_PATH = "Assets/ResSource/VELL/HealthTips/HealthTips";
  static constexpr std::string_view PACKAGE_NAME = "健康游戏公告";
  static constexpr std::string_view SPLASH_COMPONENT = "Splash";
  static constexpr std::string_view NOTICE_COMPONENT = "HealthTips";
  static constexpr std::string_view TEXT_FIELD = "txtHealthTips";
  static constexpr std::string_view TRANSITION = "ani_health_tips";
  static constexpr std::string_view NOTICE_TEXT =
      "健康游戏忠告\n抵制不良游戏，拒绝盗版游戏\n注意自我保护，谨防受骗上当\n适度游戏益脑，沉迷游戏伤身\n"
      "合理安排时间，享受健康生活";

  HealthTipsView();
  ~HealthTipsView() override;

  void StartHealth(std::function<void()> action, bool isSplash);
  // Closes any open window and shows the notice in a new one.
  void StartHealthTips();

  // The open window, its text field and transition (null when absent).
  ui::Window* OpenWindow() const { return healthTipsWnd.get(); }
  ui::TextField* TipsText() const { return txtHealthTips; }
  ui::Transition* TipsTransition() const { return viewAni; }

 protected:
  void OnDestroy() override;

 private:
  void StartSplash();
  void ShowNotice(bool reuseWindow);
  // Builds the window on the package component; false when it cannot.
  bool BuildWindow(std::string_view componentName);
  void CloseWindow();
  void RunCallback();

  std::unique_ptr<ui::Window> healthTipsWnd;
  ui::TextField* txtHealthTips = nullptr;
  ui::Transition* viewAni = nullptr;
  std::function<void()> callback;
};

}  // namespace Tarnwell
