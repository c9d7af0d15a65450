#include "sdk/account.h"

#include <exception>
#include <string>

#include "engine/log.h"
#include "sdk/engine_device.h"
#include "sdk/sdk_helper.h"
#include "sdk/sdk_sync_event.h"

namespace Vrox {
namespace {

// Constructing a std::string from a null pointer is undefined, so a null text from the library
// becomes "".
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// Keeps every C++ exception on this side of the library's callback.
template <class Body>
void Guard(const char* callback, Body&& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("===-VROX.Account ") + callback + " failed: " + e.what());
  } catch (...) {
    engine::Log::Error(std::string("===-VROX.Account ") + callback + " failed");
  }
}

// What Operate writes for each event: the callback's name and the prefix of
// the warning when the callback fails.
struct EventNames {
  int type;
  const char* callback;
  const char* failurePrefix;
};

constexpr EventNames kEvents[] = {
    {SDKSyncEvent::DidLoginFinished, "DidLoginFinishedCallback",
     "===-VROX.Account Operate CAccountDidLoginFinishedError: "},
    {SDKSyncEvent::DidLoginCancel, "DidLoginCancelCallback", "===-=VROX.Account Operate CAccountDidLoginCancel: "},
    {SDKSyncEvent::DidLogoutFinished, "DidLogoutFinishedCallback",
     "===-VROX.Account Operate CAccountDidLogoutFinishedError: "},
    {SDKSyncEvent::DidBindingFinished, "DidBindingFinishedCallback",
     "===-VROX.Account Operate CAccountDidBindingFinished: "},
    {SDKSyncEvent::DidInitFinished, "DidInitFinishedCallback", "===-VROX.Account Operate CAccountDidInitFinished: "},
    {SDKSyncEvent::DidCommentFinished, "DidCommentFinishedCallback",
     "===-VROX.Account Operate CAccountDidCommentFinished: "},
    {SDKSyncEvent::DidShareFinished, "DidShareFinishedCallback", "===-VROX.Account Operate CAccountDidShareFinished: "},
};

const EventNames* NamesOf(int eventType) {
  for (const EventNames& names : kEvents)
    if (names.type == eventType) return &names;
  return nullptr;
}

std::string FromAndType(int logoutFrom, int eventType) {
  return "logoutFrom=" + std::to_string(logoutFrom) + " eventType=" + std::to_string(eventType);
}

}  // namespace

Account::Account(CoreLibrary& library) : m_library(library) {
  // The folders are handed over before the first library call below. Without an engine device this
  // step is skipped and the library is used unconfigured.
  if (const engine::Device* device = EngineDevice())
    m_library.Configure(device->DataPath(), device->PersistentDataPath());
  VROX_VOID(m_library, CAccountInit);
  // A plain C callback carries no object pointer, so these are static functions that reach the
  // account by way of the posted event. They are passed by position, in the order login, cancel,
  // logout, binding, init, comment, share.
  VROX_VOID(m_library, CAccountSetCallback, &CAccountDidLoginFinished, &CAccountDidLoginCancel,
            &CAccountDidLogoutFinished, &CAccountDidBindingFinished, &CAccountDidInitFinished,
            &CAccountDidCommentFinished, &CAccountDidShareFinished);
}

void Account::Prepare() { VROX_VOID(m_library, CAccountPrepare); }
void Account::Clean() { VROX_VOID(m_library, CAccountClean); }
bool Account::IsDefault() { return VROX_BOOL(m_library, CAccountIsDefault); }
bool Account::HasUserCenter() { return VROX_BOOL(m_library, CAccountHasUserCenter); }
bool Account::HasServiceCenter() { return VROX_BOOL(m_library, CAccountHasServiceCenter); }
bool Account::HasExitWindow() { return VROX_BOOL(m_library, CAccountHasExitWindow); }
void Account::GotoUserCenter() { VROX_VOID(m_library, CAccountGotoUserCenter); }
void Account::GotoServiceCenter() { VROX_VOID(m_library, CAccountGotoServiceCenter); }

std::string Account::Name() { return VROX_STRING(m_library, CAccountGetName); }
std::string Account::Id() { return VROX_STRING(m_library, CAccountGetId); }
std::string Account::SessionId() { return VROX_STRING(m_library, CAccountGetSessionId); }
std::string Account::Gender() { return VROX_STRING(m_library, CAccountGetGender); }
std::string Account::Locale() { return VROX_STRING(m_library, CAccountGetLocale); }
std::string Account::Email() { return VROX_STRING(m_library, CAccountGetEmail); }
std::string Account::ProfileImage() { return VROX_STRING(m_library, CAccountGetProfileImage); }
std::string Account::ChannelId() { return VROX_STRING(m_library, CAccountGetChannelId); }
std::string Account::ChannelName() { return VROX_STRING(m_library, CAccountGetChannelName); }
std::string Account::AppId() { return VROX_STRING(m_library, CAccountGetAppId); }
std::string Account::AppKey() { return VROX_STRING(m_library, CAccountGetAppKey); }

void Account::Login() { VROX_VOID(m_library, CAccountLogin); }
void Account::Logout() { VROX_VOID(m_library, CAccountLogout); }
void Account::SwtichAccount() { VROX_VOID(m_library, CAccountSwtichAccount); }
void Account::GotoBBS() { VROX_VOID(m_library, CAccountGotoBBS); }
void Account::GotoComment() { VROX_VOID(m_library, CAccountGotoComment); }
void Account::GotoEnterAPPCetner() { VROX_VOID(m_library, CAccountGotoEnterAPPCetner); }
void Account::ShowDealView() { VROX_VOID(m_library, CAccountShowDealView); }
void Account::BindingAccount() { VROX_VOID(m_library, CAccountBindingAccount); }
void Account::UseSDKExitWindow() { VROX_VOID(m_library, CAccountUseSDKExitWindow); }
// The library takes the flag as an integer, 1 for visible and 0 for hidden. The overload with a
// place calls a different library function instead of passing a default place.
void Account::ShowToolbar(bool visible) { VROX_VOID(m_library, CAccountShowToolbar, visible ? 1 : 0); }
void Account::ShowToolbar(bool visible, int place) {
  VROX_VOID(m_library, CAccountShowToolbarWithPlace, visible ? 1 : 0, place);
}

// c_str() lends the library a pointer into the caller's string, and a text with an embedded zero
// ends there for the library.
std::string Account::GetOtherInfo(const std::string& key) {
  return VROX_STRING(m_library, CAccountGetOtherInfo, key.c_str());
}
void Account::SetOtherInfo(const std::string& key, const std::string& value) {
  VROX_VOID(m_library, CAccountSetOtherInfo, key.c_str(), value.c_str());
}
// This call and the three after it each forward straight to the library. The parameters are not
// collected on this side, so nothing here checks the order in which a caller uses them.
void Account::CallFuntionBegin() { VROX_VOID(m_library, CAccountCallFuntionBegin); }
void Account::AddFunctionParam(const std::string& key, const std::string& value) {
  VROX_VOID(m_library, CAccountAddFunctionParam, key.c_str(), value.c_str());
}
void Account::CallFunction(const std::string& functionName) {
  VROX_VOID(m_library, CAccountCallFunction, functionName.c_str());
}
void Account::CallFunctionEnd() { VROX_VOID(m_library, CAccountCallFunctionEnd); }
void Account::SetSyncParam(const std::string& key, const std::string& value) {
  VROX_VOID(m_library, CAccountSetSyncParam, key.c_str(), value.c_str());
}
std::string Account::GetSyncParam(const std::string& key) {
  return VROX_STRING(m_library, CAccountGetSyncParam, key.c_str());
}

std::map<std::string, std::string> Account::GetAllSyncParam() {
  engine::Log::Warning("===-GetAllSyncParam 11111");
  engine::Log::Warning("GetAllSyncParam 2222");
  NativeDictionary all(m_library, VROX_CALL(m_library, CAccountGetAllSyncParam, VroxDictionary{}));
  // The map is built while the native dictionary is still in scope, and it owns its strings, so
  // the result does not depend on the dictionary afterwards.
  return SDKHelper::ParseDictionary(all);
}

void Account::CleanSyncParam() { VROX_VOID(m_library, CAccountCleanSyncParam); }

// Runs the callback for one event. The event is logged even when its type is unknown, in which
// case nothing else happens. An exception from the callback is logged with the event's own prefix
// and goes no further, so the caller cannot tell from here that a callback failed.
void Account::Operate(const std::optional<Error>& error, int logoutFrom, int eventType) {
  engine::Log::Info("===-VROX.Account Operate " + FromAndType(logoutFrom, eventType));
  const EventNames* names = NamesOf(eventType);
  if (!names) return;
  try {
    Invoke(eventType, logoutFrom, error);
  } catch (const std::exception& e) {
    engine::Log::Warning(std::string(names->failurePrefix) + e.what());
  } catch (...) {
    engine::Log::Warning(std::string(names->failurePrefix) + "unknown error");
  }
}

void Account::Invoke(int eventType, int logoutFrom, const std::optional<Error>& error) {
  const EventNames* names = NamesOf(eventType);
  // Called only once a callback is known to be set, so this log line means that the callback is
  // about to run. It dereferences names, which is why each case below needs a row in kEvents.
  auto announce = [&] {
    engine::Log::Info(std::string("===-VROX.Account Operate account.") + names->callback + " " +
                      FromAndType(logoutFrom, eventType));
  };
  // Copies, so a callback that replaces itself does not destroy the running function.
  auto callWithError = [&](ErrorCallback callback) {
    if (!callback) return;
    announce();
    callback(error);
  };
  auto callWithCode = [&](CodeCallback callback) {
    if (!callback) return;
    announce();
    callback(logoutFrom);
  };
  // Login and binding report an error, the cancel reports nothing, and the others report a number.
  // That number travels in logoutFrom whatever the event is: an init that finishes with code 2 is
  // posted as (none, 2, DidInitFinished) and ends as callback(2).
  switch (eventType) {
    case SDKSyncEvent::DidLoginFinished: return callWithError(m_didLoginFinished);
    case SDKSyncEvent::DidBindingFinished: return callWithError(m_didBindingFinished);
    case SDKSyncEvent::DidLogoutFinished: return callWithCode(m_didLogoutFinished);
    case SDKSyncEvent::DidInitFinished: return callWithCode(m_didInitFinished);
    case SDKSyncEvent::DidCommentFinished: return callWithCode(m_didCommentFinished);
    case SDKSyncEvent::DidShareFinished: return callWithCode(m_didShareFinished);
    case SDKSyncEvent::DidLoginCancel: {
      // Copied for the same reason as the parameters of the two lambdas above.
      NotifyCallback callback = m_didLoginCancel;
      if (!callback) return;
      announce();
      callback();
      return;
    }
    default: return;
  }
}

// Decides whether a login failed. Code 0 counts as success unless a text comes with it that does
// not end in a blank: (0, null) and (0, "ok ") give no error, (0, "denied") gives one. Any other
// code is an error, even with an empty text.
std::optional<Error> Account::LoginError(int errorCode, const char* error) {
  std::string text = Text(error);
  // The empty test must come first, because back() on an empty string is undefined.
  bool meaningfulText = !text.empty() && text.back() != ' ';
  if (errorCode == 0 && !meaningfulText) return std::nullopt;
  return Error::FromNative(errorCode, text);
}

// Here the code alone decides, unlike in LoginError: with code 0 the text is ignored, whatever it
// holds.
std::optional<Error> Account::BindingError(const char* result, int code) {
  if (code == 0) return std::nullopt;
  return Error::FromNative(code, Text(result));
}

void Account::CAccountDidLoginFinished(int errorCode, const char* error) {
  Guard(__func__, [&] {
    engine::Log::Info("===-VROX.Account CAccountDidLoginFinished errorCode=" + std::to_string(errorCode) + Text(error));
    SDKSyncEvent::Post(LoginError(errorCode, error), 0, SDKSyncEvent::DidLoginFinished);
  });
}

void Account::CAccountDidLoginCancel() {
  Guard(__func__, [] {
    engine::Log::Info("===-VROX.Account CAccountDidLoginCancel");
    SDKSyncEvent::Post(std::nullopt, 0, SDKSyncEvent::DidLoginCancel);
  });
}

void Account::CAccountDidLogoutFinished(int from) {
  Guard(__func__, [&] {
    engine::Log::Info("===-VROX.Account CAccountDidLogoutFinished from=" + std::to_string(from));
    // A logout carries no error; from goes in the middle argument and reaches the logout callback
    // as its code.
    SDKSyncEvent::Post(std::nullopt, from, SDKSyncEvent::DidLogoutFinished);
  });
}

void Account::CAccountDidBindingFinished(const char* result, int code) {
  Guard(__func__, [&] {
    engine::Log::Info("===-VROX.Account CAccountDidBindingFinished code=" + std::to_string(code) + Text(result));
    SDKSyncEvent::Post(BindingError(result, code), 0, SDKSyncEvent::DidBindingFinished);
  });
}

void Account::CAccountDidInitFinished(int code) {
  Guard(__func__, [&] {
    engine::Log::Info("===-VROX.Account CAccountDidInitFinished code=" + std::to_string(code));
    // A nonzero code is not turned into an Error here, nor in the comment and share callbacks
    // below. It is passed on as it came, and the receiver has to judge it.
    SDKSyncEvent::Post(std::nullopt, code, SDKSyncEvent::DidInitFinished);
  });
}

void Account::CAccountDidCommentFinished(int code) {
  Guard(__func__, [&] {
    engine::Log::Info("===-VROX.Account CAccountDidCommentFinished code=" + std::to_string(code));
    SDKSyncEvent::Post(std::nullopt, code, SDKSyncEvent::DidCommentFinished);
  });
}

void Account::CAccountDidShareFinished(int code) {
  Guard(__func__, [&] {
    engine::Log::Info("===-VROX.Account CAccountDidShareFinished code=" + std::to_string(code));
    SDKSyncEvent::Post(std::nullopt, code, SDKSyncEvent::DidShareFinished);
  });
}

}  // namespace Vrox
