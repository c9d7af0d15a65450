/*
 * Shows a splash or a notice from one UI package and reports back through a stored callback. Both
 * paths load the package, build a window if needed and show it. The splash runs the callback at
 * once, the notice when its transition ends. Failures also run the callback, so the start-up is
 * never held up by missing content.
 */
#include "startup/health_tips_view.h"

#include <string>

#include "engine/log.h"
#include "ui/toolkit.h"

namespace Tarnwell {
namespace {

ui::Toolkit& Toolkit() { return ui::Toolkit::Default(); }

}  // namespace

HealthTipsView::HealthTipsView() = default;

HealthTipsView::~HealthTipsView() = default;

void HealthTipsView::StartHealth(std::function<void()> action, bool isSplash) {
  callback = std::move(action);
  if (isSplash) {
    StartSplash();
  } else {
    ShowNotice(/*reuseWindow=*/true);
  }
}

// Leaves the stored action as it is, so the one given to the last StartHealth, if any, runs for
// this notice too.
void HealthTipsView::StartHealthTips() { ShowNotice(/*reuseWindow=*/false); }

void HealthTipsView::StartSplash() {
  // Without the package there is nothing to show, but the start-up goes on.
  if (Toolkit().AddPackage(PACKAGE_PATH) != nullptr && (healthTipsWnd || BuildWindow(SPLASH_COMPONENT))) {
    viewAni = healthTipsWnd->ContentPane()->GetTransition(TRANSITION);
    healthTipsWnd->Show();
  }
  RunCallback();
}

void HealthTipsView::ShowNotice(bool reuseWindow) {
  if (!reuseWindow) CloseWindow();
  if (Toolkit().AddPackage(PACKAGE_PATH) == nullptr || (!healthTipsWnd && !BuildWindow(NOTICE_COMPONENT))) {
    RunCallback();
    return;
  }
  ui::Component& content = *healthTipsWnd->ContentPane();
  txtHealthTips = content.GetChild<ui::TextField>(TEXT_FIELD);
  // A notice without the text field is still shown, with whatever text the package gives it.
  if (txtHealthTips != nullptr) txtHealthTips->SetText(std::string(NOTICE_TEXT));
  healthTipsWnd->Show();
  viewAni = content.GetTransition(TRANSITION);
  if (viewAni == nullptr) {
    // Nothing to wait for: whoever waits on the notice should not wait forever.
    engine::Log::Warning("HealthTipsView: the notice has no transition \"" + std::string(TRANSITION) + "\"");
    RunCallback();
    return;
  }
  // The transition can outlive this component, so the callback holds a handle and does nothing
  // once the component is gone.
  const engine::Handle<HealthTipsView> self(this);
  viewAni->Play([self] {
    if (self) self->RunCallback();
  });
}

bool HealthTipsView::BuildWindow(std::string_view componentName) {
  std::unique_ptr<ui::Component> content = Toolkit().Create<ui::Component>(PACKAGE_NAME, componentName);
  if (!content) {
    engine::Log::Error("HealthTipsView: the package \"" + std::string(PACKAGE_NAME) + "\" has no component \"" +
                       std::string(componentName) + "\"");
    return false;
  }
  healthTipsWnd = std::make_unique<ui::Window>(Toolkit());
  healthTipsWnd->SetContentPane(std::move(content));
  healthTipsWnd->SetPivot(0.5f, 0.5f, /*asAnchor=*/true);
  healthTipsWnd->MakeFullScreen();
  healthTipsWnd->Center();
  return true;
}

void HealthTipsView::CloseWindow() {
  if (!healthTipsWnd) return;
  healthTipsWnd->Hide();
  healthTipsWnd.reset();
  // Both pointers refer to objects inside the window's content and must not be kept after the
  // window is released.
  txtHealthTips = nullptr;
  viewAni = nullptr;
}

void HealthTipsView::RunCallback() {
  // Runs a copy, since the action may call StartHealth and replace the stored one. An empty action
  // is skipped.
  if (const std::function<void()> action = callback) action();
}

void HealthTipsView::OnDestroy() {
  // The window goes first because its content comes from the package.
  CloseWindow();
  Toolkit().RemovePackage(PACKAGE_NAME);
}

}  // namespace Tarnwell
