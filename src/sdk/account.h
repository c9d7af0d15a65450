#pragma once

// The account service of the native SDK: login, account facts, user centre,
// sharing, parameters. Outcomes come back through the library's callbacks on
// its own thread; they are carried to the main thread (SDKSyncEvent) and only
// there handed to the callbacks set here.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "sdk/core_library.h"
#include "sdk/error.h"

namespace Vrox {

class Account {
 public:
  static constexpr const char* VROXCoreDLL = CoreDLLName::VROXCoreDLL;

  using ErrorCallback = std::function<void(const std::optional<Error>&)>;
  using NotifyCallback = std::function<void()>;
  using CodeCallback = std::function<void(int)>;

  // Initialises the native account (CAccountInit) and registers the seven
  // native callbacks (CAccountSetCallback), in that order.
  explicit Account(CoreLibrary& library = CoreLibrary::Shared());

  // Script callbacks; each may be empty and may be replaced at any time.
  const ErrorCallback& DidLoginFinishedCallback() const { return m_didLoginFinished; }
  void SetDidLoginFinishedCallback(ErrorCallback cb) { m_didLoginFinished = std::move(cb); }
  const NotifyCallback& DidLoginCancelCallback() const { return m_didLoginCancel; }
  void SetDidLoginCancelCallback(NotifyCallback cb) { m_didLoginCancel = std::move(cb); }
  const CodeCallback& DidLogoutFinishedCallback() const { return m_didLogoutFinished; }
  void SetDidLogoutFinishedCallback(CodeCallback cb) { m_didLogoutFinished = std::move(cb); }
  const ErrorCallback& DidBindingFinishedCallback() const { return m_didBindingFinished; }
  void SetDidBindingFinishedCallback(ErrorCallback cb) { m_didBindingFinished = std::move(cb); }
  const CodeCallback& DidInitFinishedCallback() const { return m_didInitFinished; }
  void SetDidInitFinishedCallback(CodeCallback cb) { m_didInitFinished = std::move(cb); }
  const CodeCallback& DidCommentFinishedCallback() const { return m_didCommentFinished; }
  void SetDidCommentFinishedCallback(CodeCallback cb) { m_didCommentFinished = std::move(cb); }
  const CodeCallback& DidShareFinishedCallback() const { return m_didShareFinished; }
  void SetDidShareFinishedCallback(CodeCallback cb) { m_didShareFinished = std::move(cb); }

  void Prepare();
  void Clean();
  bool IsDefault();
  bool HasUserCenter();
  bool HasServiceCenter();
  bool HasExitWindow();
  void GotoUserCenter();
  void GotoServiceCenter();

  std::string Name();
  std::string Id();
  std::string SessionId();
  std::string Gender();
  std::string Locale();
  std::string Email();
  std::string ProfileImage();
  std::string ChannelId();
  std::string ChannelName();
  std::string AppId();
  std::string AppKey();

  void Login();
  void Logout();
  void SwtichAccount();
  void GotoBBS();
  void GotoComment();
  void GotoEnterAPPCetner();
  void ShowDealView();
  void BindingAccount();
  void UseSDKExitWindow();
  void ShowToolbar(bool visible);
  void ShowToolbar(bool visible, int place);

  std::string GetOtherInfo(const std::string& key);
  void SetOtherInfo(const std::string& key, const std::string& value);
  void CallFuntionBegin();
  void AddFunctionParam(const std::string& key, const std::string& value);
  void CallFunction(const std::string& functionName);
  void CallFunctionEnd();
  void SetSyncParam(const std::string& key, const std::string& value);
  std::string GetSyncParam(const std::string& key);
  std::map<std::string, std::string> GetAllSyncParam();
  void CleanSyncParam();

  // Main thread: hands one event to its script callback (skipped when none is
  // set). An exception from the callback is logged as a warning.
  void Operate(const std::optional<Error>& error, int logoutFrom, int eventType);

  // The native callbacks registered with the library; any thread. Each logs
  // its line and posts an SDKSyncEvent.
  static void CAccountDidLoginFinished(int errorCode, const char* error);
  static void CAccountDidLoginCancel();
  static void CAccountDidLogoutFinished(int from);
  static void CAccountDidBindingFinished(const char* result, int code);
  static void CAccountDidInitFinished(int code);
  static void CAccountDidCommentFinished(int code);
  static void CAccountDidShareFinished(int code);

  // The error a login outcome carries: none only for code 0 without a
  // meaningful text (absent, empty or ending in a space).
  static std::optional<Error> LoginError(int errorCode, const char* error);
  // The error of a binding outcome: none for code 0.
  static std::optional<Error> BindingError(const char* result, int code);

 private:
  void Invoke(int eventType, int logoutFrom, const std::optional<Error>& error);

  CoreLibrary& m_library;
  ErrorCallback m_didLoginFinished;
  NotifyCallback m_didLoginCancel;
  CodeCallback m_didLogoutFinished;
  ErrorCallback m_didBindingFinished;
  CodeCallback m_didInitFinished;
  CodeCallback m_didCommentFinished;
  CodeCallback m_didShareFinished;
};

}  // namespace Vrox
