/*
 * Builds the update screen's windows on first use and refills them on later calls. The public
 * methods get a window from MakeWindow and reach its parts through SetText, SetController and
 * ButtonOf, which tolerate a part the package lacks. OnInit has to add the packages before a
 * window can be made, and OnDestroy drops the windows before the packages. Button handlers capture
 * the manager itself, so it must outlive any click.
 */
#include "startup/start_up_wnd_manager.h"

#include <cmath>

#include "engine/log.h"
#include "ui/component.h"
#include "ui/toolkit.h"
#include "ui/window.h"

namespace Tarnwell {

namespace {

// A background taller than this is scaled up to keep covering the screen.
constexpr float kTallScreen = 2400;
constexpr float kBackgroundDesignHeight = 1600;

}  // namespace

// The toolkit is kept by reference and must outlive the manager. The tip lookup must be callable,
// since it is invoked without a test.
StartUpWndManager::StartUpWndManager(ui::Toolkit& toolkit, TipText tips) : toolkit_(toolkit), tips_(std::move(tips)) {}

// Defined here because the header only forward-declares ui::Window, and unique_ptr needs the
// complete type to delete it.
StartUpWndManager::~StartUpWndManager() = default;

void StartUpWndManager::OnInit() {
  toolkit_.AddPackage(RES_PACKAGE_PATH);
  toolkit_.AddPackage(PACKAGE_PATH);
}

// Windows go first, while their packages are still loaded; the packages then leave in the reverse
// of the order OnInit added them.
void StartUpWndManager::OnDestroy() {
  for (auto* window : {&updateWnd, &tipWnd, &updateTipWnd, &errorWnd}) {
    if (*window) (*window)->Hide();
    window->reset();
  }
  // Both pointers lead into the update window's content, which was released with the window above.
  progressValue = nullptr;
  txtTipsValue = nullptr;
  toolkit_.RemovePackage(PACKAGE_NAME);
  toolkit_.RemovePackage(RES_PACKAGE_NAME);
}

// Returns null when the package lacks the component. The caller then leaves its member empty, so
// the next call tries again.
std::unique_ptr<ui::Window> StartUpWndManager::MakeWindow(std::string_view component) const {
  std::unique_ptr<ui::Component> content = toolkit_.Create<ui::Component>(PACKAGE_NAME, component);
  if (!content) {
    engine::Log::Error("StartUpWndManager: the package \"" + std::string(PACKAGE_NAME) + "\" has no component \"" +
                       std::string(component) + "\"");
    return nullptr;
  }
  auto window = std::make_unique<ui::Window>(toolkit_);
  window->SetContentPane(std::move(content));
  window->SetPivot(0.5f, 0.5f, /*asAnchor=*/true);
  window->MakeFullScreen();
  window->Center();
  window->SetSortingOrder(SORTING_ORDER);
  return window;
}

// A path that leads nowhere, or to something other than a text field, is skipped silently.
void StartUpWndManager::SetText(ui::Window& window, std::string_view path, const std::string& text) const {
  if (auto* field = dynamic_cast<ui::TextField*>(window.ContentPane()->GetChildByPath(path))) field->SetText(text);
}

void StartUpWndManager::SetController(ui::Window& window, std::string_view name, int page) const {
  if (ui::Controller* controller = window.ContentPane()->GetController(name)) controller->SetSelectedIndex(page);
}

ui::Button* StartUpWndManager::ButtonOf(ui::Window& window, std::string_view name) const {
  return window.ContentPane()->GetChild<ui::Button>(name);
}

void StartUpWndManager::StartUpdateLoading() {
  if (!updateWnd) {
    updateWnd = MakeWindow(UPDATE_COMPONENT);
    if (!updateWnd) return;
    ui::Component& content = *updateWnd->ContentPane();
    if (auto* background = content.GetChild<ui::Loader>("bgImg")) {
      background->SetUrl(std::string(BACKGROUND));
      const float height = toolkit_.GetRoot().Height();
      if (height > kTallScreen) {
        // Rounded up to two decimals so the image never falls short: a height of 2500 gives
        // 1.5625, raised to 1.57, which covers 2512. Exactly 2400 stays unscaled. This is worked
        // out only when the window is made.
        const float scale = std::ceil(height / kBackgroundDesignHeight * 100) / 100;
        background->SetScale(scale, scale);
      }
    }
  }
  ui::Component& content = *updateWnd->ContentPane();
  progressValue = content.GetChild<ui::ProgressBar>("pb");
  // The text field sits inside the bar, so without a bar there is no text either, and
  // UpdateLoadingProgress tests each pointer before using it.
  txtTipsValue = progressValue ? progressValue->GetChild<ui::TextField>("title1") : nullptr;
  if (progressValue) progressValue->SetValue(0);
  SetController(*updateWnd, "Ctrl_Tip", 0);
  updateWnd->Show();
}

void StartUpWndManager::UpdateLoadingProgress(int percent, std::optional<std::string> text,
                                              std::optional<std::string> extra) {
  // Only a missing text falls back to the tip; an empty one is shown as empty. With no text and "
  // 3/8" as extra, the tip is followed by " 3/8".
  std::string shown = text ? *text : tips_("doing_update");
  if (extra && !extra->empty()) shown += *extra;
  if (txtTipsValue) txtTipsValue->SetText(shown);
  if (progressValue) progressValue->SetValue(static_cast<float>(percent));
}

void StartUpWndManager::SetUpdateLoadingTip(const std::string& text, const std::string& buttonText, Action confirm,
                                            int buttonType, const std::string& cancelText, Action cancel) {
  engine::Log::Info("===--SetUpdateLoadingTip " + text);
  // Only a missing window is started here, because StartUpdateLoading would set the bar of an
  // existing one back to 0.
  if (!updateWnd) StartUpdateLoading();
  if (!updateWnd) return;
  ui::Window& window = *updateWnd;
  SetController(window, "Ctrl_Tip", 1);
  SetText(window, "Txt_Title", tips_("tips"));
  SetText(window, "Txt_Tip", text);
  for (std::string_view name : {"Btn_Sure", "Btn_Sure1"}) {
    if (ui::Button* button = ButtonOf(window, name)) {
      button->SetTitle(buttonText);
      // The prompt is closed before the action runs, so an action that opens another prompt keeps
      // it on screen.
      button->OnClick([this, confirm] {
        if (updateWnd) SetController(*updateWnd, "Ctrl_Tip", 0);
        if (confirm) confirm();
      });
    }
  }
  // For type 0 the cancel button is left untouched; the page set below is what reflects the type.
  if (buttonType > 0) {
    if (ui::Button* button = ButtonOf(window, "Btn_Cancel")) {
      button->SetTitle(cancelText);
      button->OnClick([cancel] {
        if (cancel) cancel();
      });
    }
  }
  SetController(window, "Ctrl_BtnType", buttonType);
}

void StartUpWndManager::OnHideLoadingTip() {
  if (updateWnd) SetController(*updateWnd, "Ctrl_Tip", 0);
}

void StartUpWndManager::ShowTipWnd(const std::string& text, const std::string& buttonText, Action confirm,
                                   const std::string& errorText, int buttonType, const std::string& cancelText,
                                   Action cancel) {
  engine::Log::Info("===--ShowTipWnd " + text);
  if (!tipWnd) {
    tipWnd = MakeWindow(TIP_COMPONENT);
    if (!tipWnd) return;
    // This title is set once, as it doesn't depend on the arguments; the texts and handlers below
    // are set on each call.
    SetText(*tipWnd, "Txt_Title", tips_("tips"));
  }
  ui::Window& window = *tipWnd;
  SetText(window, "Txt_Tip", text);
  for (std::string_view name : {"Btn_Sure", "Btn_Sure1"}) {
    if (ui::Button* button = ButtonOf(window, name)) {
      button->SetTitle(buttonText);
      // Hiding comes before the action, so a new prompt opened by the action stays visible.
      button->OnClick([this, confirm] {
        OnHideTip();
        if (confirm) confirm();
      });
    }
  }
  if (ui::Button* detail = ButtonOf(window, "Btn_Tip")) {
    // The handler holds its own copy of the error text, since the click comes after this call has
    // returned.
    detail->OnClick([this, errorText] { ShowErrorWnd(errorText); });
  }
  if (buttonType > 0) {
    if (ui::Button* button = ButtonOf(window, "Btn_Cancel")) {
      button->SetTitle(cancelText);
      button->OnClick([cancel] {
        if (cancel) cancel();
      });
    }
  }
  SetController(window, "Ctrl_ExistError", errorText.empty() ? 0 : 1);
  SetController(window, "Ctrl_BtnType", buttonType);
  window.Show();
}

void StartUpWndManager::OnHideTip() {
  if (tipWnd) tipWnd->Hide();
}

void StartUpWndManager::ShowErrorWnd(const std::string& text) {
  if (!errorWnd) {
    errorWnd = MakeWindow(ERROR_COMPONENT);
    if (!errorWnd) return;
    SetText(*errorWnd, "Txt_Title", tips_("error_title"));
    if (ui::Button* button = ButtonOf(*errorWnd, "Btn_Sure")) {
      button->SetTitle(tips_("sure"));
      button->OnClick([this] { OnHideErrorWnd(); });
    }
  }
  // The dotted path reaches a field nested in a child component. It is refreshed on each call,
  // while title and button are set up once.
  SetText(*errorWnd, "Com_Error.Txt_Content", text);
  errorWnd->Show();
}

void StartUpWndManager::OnHideErrorWnd() {
  if (errorWnd) errorWnd->Hide();
}

void StartUpWndManager::HideWnd() {
  engine::Log::Warning("Hide");
  if (updateWnd) updateWnd->Hide();
}

}  // namespace Tarnwell
