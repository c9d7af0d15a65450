#pragma once

// The update screen: a progress window with an inline prompt, a prompt
// window, and an error-detail window, built with the UI toolkit from the
// package "游戏更新" (and its resource package "资源_游戏更新"). Every visible
// text comes from the caller (tips of the tips catalogue). The windows are
// made on first use and live until OnDestroy. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {
class Button;
class Component;
class ProgressBar;
class TextField;
class Toolkit;
class Window;
}  // namespace ui

namespace Tarnwell {

class StartUpWndManager {
 public:
  using Action = std::function<void()>;
  // Looks up a tip of the tips catalogue.
  using TipText = std::function<std::string(const std::string& key)>;

  static constexpr std::string_view RES_PACKAGE_PATH = "Assets/ResSource/VELL/Res_Update/Res_Update";
  static constexpr std::string_view PACKAGE_PATH = "Assets/ResSource/VELL/Update/Update";
  static constexpr std::string_view RES_PACKAGE_NAME = "资源_游戏更新";
  static constexpr std::string_view PACKAGE_NAME = "游戏更新";
  static constexpr std::string_view UPDATE_COMPONENT = "资源更新界面";
  static constexpr std::string_view TIP_COMPONENT = "更新提示界面";
  static constexpr std::string_view ERROR_COMPONENT = "错误信息界面";
  static constexpr std::string_view CONFIRM_COMPONENT = "更新确认界面";
  static constexpr std::string_view BACKGROUND = "LocalRes/bg_denglu_01.png";
  static constexpr int SORTING_ORDER = 9999;

  StartUpWndManager(ui::Toolkit& toolkit, TipText tips);
  ~StartUpWndManager();
  StartUpWndManager(const StartUpWndManager&) = delete;
  StartUpWndManager& operator=(const StartUpWndManager&) = delete;

  void OnInit();
  void OnDestroy();

  // Shows the update window with an empty bar and no prompt.
  void StartUpdateLoading();
  // The bar at `percent` (0..100) with its text: `text` (tip "doing_update"
  // when none) followed directly by `extra`.
  void UpdateLoadingProgress(int percent, std::optional<std::string> text = std::nullopt,
                             std::optional<std::string> extra = std::nullopt);
  // The prompt inside the update window; buttonType 1 adds a cancel button.
  void SetUpdateLoadingTip(const std::string& text, const std::string& buttonText, Action confirm, int buttonType = 0,
                           const std::string& cancelText = {}, Action cancel = {});
  void OnHideLoadingTip();
  void ShowTipWnd(const std::string& text, const std::string& buttonText, Action confirm,
                  const std::string& errorText = {}, int buttonType = 0, const std::string& cancelText = {},
                  Action cancel = {});
  void OnHideTip();
  void ShowErrorWnd(const std::string& text);
  void OnHideErrorWnd();
  void HideWnd();

  // What is shown (null before first use).
  ui::Window* UpdateWindow() const { return updateWnd.get(); }
  ui::Window* TipWindow() const { return tipWnd.get(); }
  ui::Window* ErrorWindow() const { return errorWnd.get(); }
  ui::ProgressBar* ProgressValue() const { return progressValue; }
  ui::TextField* TxtTipsValue() const { return txtTipsValue; }

 private:
  std::unique_ptr<ui::Window> MakeWindow(std::string_view component) const;
  void SetText(ui::Window& window, std::string_view path, const std::string& text) const;
  void SetController(ui::Window& window, std::string_view name, int page) const;
  ui::Button* ButtonOf(ui::Window& window, std::string_view name) const;

  ui::Toolkit& toolkit_;
  TipText tips_;
  std::unique_ptr<ui::Window> updateWnd;
  ui::ProgressBar* progressValue = nullptr;
  ui::TextField* txtTipsValue = nullptr;
  std::unique_ptr<ui::Window> tipWnd;
  std::unique_ptr<ui::Window> updateTipWnd;  // never opened by the update; closed with the others
  std::unique_ptr<ui::Window> errorWnd;
};

}  // namespace Tarnwell
