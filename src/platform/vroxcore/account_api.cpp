// Account entry points. Results that a real SDK learns from its servers come
// from the rehearsal file, and every outcome arrives through the registered
// callbacks on the library thread.
#include <cstdlib>
#include <string>

#include "vroxcore/library.h"

using namespace vroxcore;

namespace {

// Turns a C string from the caller into an owned one; null reads as empty, so a null key and an
// empty key name the same entry.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// Reads one field of the state under the lock and hands it out as a string.
template <class Read>
char* StringResult(const char* entryPoint, Read read) {
  // The null pointer is the fallback result handed to Guarded, cast so that its type matches the
  // char* of the lambda.
  return Guarded(entryPoint, static_cast<char*>(nullptr), [&] {
    Library& library = TheLibrary();
    std::string value;
    {
      std::lock_guard lock(library.mutex);
      // `read` runs with the mutex held, so it must not lock it again or call another entry point.
      // It returns its value by copy, which lets CopyOut work after the lock is released.
      value = read(library);
    }
    return CopyOut(value);
  });
}

// Account facts a server gives only to a logged-in player.
template <class Read>
char* SessionResult(const char* entryPoint, Read read) {
  // The login check and the read happen under the same lock, so a logout cannot slip in between
  // them. Without a login the result is an empty string.
  return StringResult(entryPoint, [&](Library& library) {
    return library.loggedIn ? read(library.config.account) : std::string();
  });
}

// Reads one feature flag under the lock and reports it as 1 or 0, with 0 also given to Guarded as
// the fallback.
template <class Read>
int BoolResult(const char* entryPoint, Read read) {
  return Guarded(entryPoint, 0, [&] {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    return read(library.config.features) ? 1 : 0;
  });
}

void ScheduleLogin() {
  Library& library = TheLibrary();
  LoginRehearsal login;
  {
    std::lock_guard lock(library.mutex);
    // Copies the whole rehearsal, so the outcome, delay and error text belong together and the
    // delayed callback does not depend on later changes to the config.
    login = library.config.login;
  }
  // A cancelled login leaves loggedIn as it was; a player already logged in stays so.
  if (login.outcome == LoginOutcome::Cancel) {
    Fire(login.delayMs, [](const Callbacks& c) {
      if (c.loginCancel) c.loginCancel();
    });
    return;
  }
  bool success = login.outcome == LoginOutcome::Success;
  Fire(login.delayMs, [login, success](const Callbacks& c) {
    Library& library = TheLibrary();
    {
      std::lock_guard lock(library.mutex);
      // The state changes when the outcome is delivered, not when login is called, so account
      // facts stay empty during the delay. A failed login also clears an earlier one. The lock
      // ends before the client is called, so its callback can ask for the name or id at once.
      library.loggedIn = success;
    }
    int code = success ? 0 : login.errorCode;
    // Text is passed only for a failure that has one; otherwise the client gets null. The pointer
    // belongs to the captured copy and is good only during the callback, so a client that needs it
    // longer must copy it.
    const char* text = !success && login.hasErrorText ? login.errorText.c_str() : nullptr;
    if (c.loginFinished) c.loginFinished(code, text);
  });
}

// Unlike login, logout takes effect at once and only its callback waits for the delay. `from` is
// passed through to that callback unchanged.
void ScheduleLogout(int from) {
  Library& library = TheLibrary();
  int delay;
  {
    std::lock_guard lock(library.mutex);
    library.loggedIn = false;
    delay = library.config.logoutDelayMs;
  }
  Fire(delay, [from](const Callbacks& c) {
    if (c.logoutFinished) c.logoutFinished(from);
  });
}

// The code a function call reports: its "code" parameter when it is a number,
// otherwise the rehearsed one.
int CodeParam(const Library& library, int rehearsed) {
  for (const auto& [key, value] : library.functionParams) {
    if (key != "code") continue;
    char* end = nullptr;
    long parsed = std::strtol(value.c_str(), &end, 10);
    // The whole value must be a number: "12" gives 12, while "12x" and an empty value are passed
    // over. The search then goes on, so with several "code" entries the first numeric one counts.
    if (end != value.c_str() && *end == '\0') return static_cast<int>(parsed);
  }
  return rehearsed;
}

}  // namespace

extern "C" {

// Only sets a flag. Nothing is announced here, even if callbacks are already registered; that
// waits for the next CAccountSetCallback.
VROX_API void CAccountInit(void) {
  Guarded(__func__, [] {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    library.initialised = true;
  });
}

// Initialisation finishes once someone listens: the init-finished callback is
// announced on the first registration after CAccountInit.
VROX_API void CAccountSetCallback(VroxLoginFinishedFn loginFinished, VroxLoginCancelFn loginCancel,
                                  VroxLogoutFinishedFn logoutFinished, VroxBindingFinishedFn bindingFinished,
                                  VroxInitFinishedFn initFinished, VroxCommentFinishedFn commentFinished,
                                  VroxShareFinishedFn shareFinished) {
  Guarded(__func__, [&] {
    Library& library = TheLibrary();
    int code = 0, delay = 0;
    bool announce = false;
    {
      std::lock_guard lock(library.mutex);
      library.callbacks = {loginFinished, loginCancel,     logoutFinished, bindingFinished,
                           initFinished,  commentFinished, shareFinished};
      announce = library.initialised && !library.initAnnounced;
      library.initAnnounced = library.initAnnounced || announce;
      code = library.config.initCode;
      delay = library.config.initDelayMs;
    }
    if (announce)
      Fire(delay, [code](const Callbacks& c) {
        if (c.initFinished) c.initFinished(code);
      });
  });
}

VROX_API void CAccountPrepare(void) {
  Guarded(__func__, [] {});
}

// Ends the session without a logout callback. The callbacks, the parameters and the initialised
// flag stay as they are.
VROX_API void CAccountClean(void) {
  Guarded(__func__, [] {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    library.loggedIn = false;
  });
}

VROX_API int CAccountIsDefault(void) {
  return BoolResult(__func__, [](const Features& f) { return f.isDefault; });
}
VROX_API int CAccountHasUserCenter(void) {
  return BoolResult(__func__, [](const Features& f) { return f.userCenter; });
}
VROX_API int CAccountHasServiceCenter(void) {
  return BoolResult(__func__, [](const Features& f) { return f.serviceCenter; });
}
VROX_API int CAccountHasExitWindow(void) {
  return BoolResult(__func__, [](const Features& f) { return f.exitWindow; });
}

VROX_API void CAccountGotoUserCenter(void) {
  Guarded(__func__, [] {});
}
VROX_API void CAccountGotoServiceCenter(void) {
  Guarded(__func__, [] {});
}

// This getter and the five after it answer only during a login; a client should read them from the
// login-finished callback onwards.
VROX_API char* CAccountGetName(void) {
  return SessionResult(__func__, [](const AccountFacts& a) { return a.name; });
}
VROX_API char* CAccountGetId(void) {
  return SessionResult(__func__, [](const AccountFacts& a) { return a.id; });
}
VROX_API char* CAccountGetSessionId(void) {
  return SessionResult(__func__, [](const AccountFacts& a) { return a.sessionId; });
}
VROX_API char* CAccountGetGender(void) {
  return SessionResult(__func__, [](const AccountFacts& a) { return a.gender; });
}
VROX_API char* CAccountGetEmail(void) {
  return SessionResult(__func__, [](const AccountFacts& a) { return a.email; });
}
VROX_API char* CAccountGetProfileImage(void) {
  return SessionResult(__func__, [](const AccountFacts& a) { return a.profileImage; });
}
// From here to CAccountGetAppKey the values do not depend on a login and can be read at any time.
VROX_API char* CAccountGetLocale(void) {
  return StringResult(__func__, [](const Library& l) { return l.config.account.locale; });
}
VROX_API char* CAccountGetChannelId(void) {
  return StringResult(__func__, [](const Library& l) { return l.config.account.channelId; });
}
VROX_API char* CAccountGetChannelName(void) {
  return StringResult(__func__, [](const Library& l) { return l.config.account.channelName; });
}
VROX_API char* CAccountGetAppId(void) {
  return StringResult(__func__, [](const Library& l) { return l.config.account.appId; });
}
VROX_API char* CAccountGetAppKey(void) {
  return StringResult(__func__, [](const Library& l) { return l.config.account.appKey; });
}

VROX_API void CAccountLogin(void) {
  Guarded(__func__, [] { ScheduleLogin(); });
}

VROX_API void CAccountLogout(void) {
  Guarded(__func__, [] {
    Library& library = TheLibrary();
    int from;
    {
      std::lock_guard lock(library.mutex);
      // The origin code is read under its own lock, which must be released before ScheduleLogout
      // takes the mutex itself.
      from = library.config.logoutFrom;
    }
    ScheduleLogout(from);
  });
}

// A logout followed by a fresh login. The session ends at once, then the two outcomes are
// scheduled separately, each with its own delay; the logout reports switchFrom instead of
// logoutFrom, so a client can tell the two cases apart when the codes differ.
VROX_API void CAccountSwtichAccount(void) {
  Guarded(__func__, [] {
    Library& library = TheLibrary();
    int from;
    {
      std::lock_guard lock(library.mutex);
      from = library.config.switchFrom;
    }
    ScheduleLogout(from);
    ScheduleLogin();
  });
}

VROX_API void CAccountGotoBBS(void) {
  Guarded(__func__, [] {});
}

VROX_API void CAccountGotoComment(void) {
  Guarded(__func__, [] {
    Library& library = TheLibrary();
    int code;
    {
      std::lock_guard lock(library.mutex);
      code = library.config.commentCode;
    }
    // The code was copied out under the lock, so the callback needs no access to the shared state.
    Fire(0, [code](const Callbacks& c) {
      if (c.commentFinished) c.commentFinished(code);
    });
  });
}

VROX_API void CAccountGotoEnterAPPCetner(void) {
  Guarded(__func__, [] {});
}
VROX_API void CAccountShowDealView(void) {
  Guarded(__func__, [] {});
}

VROX_API void CAccountBindingAccount(void) {
  Guarded(__func__, [] {
    Library& library = TheLibrary();
    int code, delay;
    std::string result;
    {
      std::lock_guard lock(library.mutex);
      code = library.config.bindingCode;
      delay = library.config.bindingDelayMs;
      result = library.config.bindingResult;
    }
    // Captures the result text by value, because the local string is gone by the time the callback
    // runs. The client's pointer lasts only for the duration of the call.
    Fire(delay, [code, result](const Callbacks& c) {
      if (c.bindingFinished) c.bindingFinished(result.c_str(), code);
    });
  });
}

VROX_API void CAccountUseSDKExitWindow(void) {
  Guarded(__func__, [] {});
}

VROX_API void CAccountShowToolbar(int visible) {
  Guarded(__func__, [&] {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    // Any nonzero value counts as visible. The place set by CAccountShowToolbarWithPlace is kept.
    library.toolbarVisible = visible != 0;
  });
}

VROX_API void CAccountShowToolbarWithPlace(int visible, int place) {
  Guarded(__func__, [&] {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    library.toolbarVisible = visible != 0;
    library.toolbarPlace = place;
  });
}

VROX_API char* CAccountGetOtherInfo(const char* key) {
  return StringResult(__func__, [&](const Library& l) {
    // Uses find, so asking for an unknown key does not create an entry. An unknown key and one
    // stored with an empty value both give an empty string.
    auto it = l.otherInfo.find(Text(key));
    return it == l.otherInfo.end() ? std::string() : it->second;
  });
}

VROX_API void CAccountSetOtherInfo(const char* key, const char* value) {
  Guarded(__func__, [&] {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    // Setting a key again overwrites its value; a null value stores an empty string rather than
    // removing the entry.
    library.otherInfo[Text(key)] = Text(value);
  });
}

// Starts a function call: Begin, then the parameters, then CAccountCallFunction, then End.
// Clearing here keeps parameters of an earlier call without an End from leaking into this one. The
// list is shared by the whole library, so calls from two threads would mix their parameters.
VROX_API void CAccountCallFuntionBegin(void) {
  Guarded(__func__, [] {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    library.functionParams.clear();
  });
}

VROX_API void CAccountAddFunctionParam(const char* key, const char* value) {
  Guarded(__func__, [&] {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    // Parameters form a list, so a repeated key adds another entry instead of replacing the first.
    library.functionParams.emplace_back(Text(key), Text(value));
  });
}

// "Share" and "Comment" report through their callbacks; other names are accepted
// and do nothing here.
VROX_API void CAccountCallFunction(const char* functionName) {
  Guarded(__func__, [&] {
    Library& library = TheLibrary();
    std::string name = Text(functionName);
    int code;
    {
      std::lock_guard lock(library.mutex);
      if (name == "Share")
        code = CodeParam(library, library.config.shareCode);
      else if (name == "Comment")
        code = CodeParam(library, library.config.commentCode);
      else
        return;
    }
    bool share = name == "Share";
    Fire(0, [code, share](const Callbacks& c) {
      if (share && c.shareFinished) c.shareFinished(code);
      if (!share && c.commentFinished) c.commentFinished(code);
    });
  });
}

VROX_API void CAccountCallFunctionEnd(void) {
  Guarded(__func__, [] {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    library.functionParams.clear();
  });
}

VROX_API void CAccountSetSyncParam(const char* key, const char* value) {
  Guarded(__func__, [&] {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    library.syncParams[Text(key)] = Text(value);
  });
}

VROX_API char* CAccountGetSyncParam(const char* key) {
  return StringResult(__func__, [&](const Library& l) {
    // Reads without inserting, so an unknown key does not turn up later in
    // CAccountGetAllSyncParam.
    auto it = l.syncParams.find(Text(key));
    return it == l.syncParams.end() ? std::string() : it->second;
  });
}

VROX_API VroxDictionary CAccountGetAllSyncParam(void) {
  return Guarded(__func__, static_cast<VroxDictionary>(nullptr), [] {
    Library& library = TheLibrary();
    Pairs pairs;
    {
      std::lock_guard lock(library.mutex);
      // Takes a snapshot under the lock; later changes to the parameters do not reach the
      // dictionary. It is built after the lock is released, from the copied pairs.
      pairs.assign(library.syncParams.begin(), library.syncParams.end());
    }
    return library.dictionaries.Make(std::move(pairs));
  });
}

VROX_API void CAccountCleanSyncParam(void) {
  Guarded(__func__, [] {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    library.syncParams.clear();
  });
}

}  // extern "C"
