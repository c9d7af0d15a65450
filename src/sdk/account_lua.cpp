// SDKCenter, Account, Error, SDKSyncEvent and SDKHelper for the scripts.
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "lua/binding.h"
#include "sdk/account.h"
#include "sdk/sdk_center.h"
#include "sdk/sdk_helper.h"
#include "sdk/sdk_lua.h"
#include "sdk/sdk_sync_event.h"

namespace Vrox {
namespace {

// A script callback failed; its message and traceback already went to the
// state's error sink. Account::Operate turns this into its warning line.
std::runtime_error ScriptFailure() {
  return std::runtime_error("the script callback raised an error (reported with its traceback)");
}

// Script callbacks kept by Account. Named types, so a property getter can find
// the function again inside the std::function.
struct LuaErrorCallback {
  // RefOf reads this field back when a script reads the property, so the function stays reachable
  // after the wrapper has been stored inside a std::function.
  lua::FunctionRef ref;
  void operator()(const std::optional<Error>& error) const {
    // A false result from Call becomes a C++ exception, because std::function returns void here
    // and Account::Operate reports a failed callback only when something is thrown.
    if (!ref.Call(error)) throw ScriptFailure();
  }
};
struct LuaNotifyCallback {
  lua::FunctionRef ref;
  void operator()() const {
    if (!ref.Call()) throw ScriptFailure();
  }
};
struct LuaCodeCallback {
  lua::FunctionRef ref;
  void operator()(int code) const {
    if (!ref.Call(code)) throw ScriptFailure();
  }
};

template <class Wrapper, class Callback>
lua::FunctionRef RefOf(const Callback& callback) {
  // target() gives a pointer only when the std::function holds exactly this Wrapper type. An empty
  // callback or one set from C++ gives null, which turns into an empty FunctionRef. The getter
  // must therefore name the same Wrapper that the setter stored.
  const Wrapper* wrapper = callback.template target<Wrapper>();
  return wrapper ? wrapper->ref : lua::FunctionRef();
}

template <class Wrapper, class Callback>
Callback Wrap(lua::FunctionRef ref) {
  // An empty ref has to become an empty std::function. A Wrapper around an empty ref would still
  // make the std::function test as set, so Account::Operate would call it instead of skipping the
  // event.
  if (!ref) return Callback();
  return Wrapper{std::move(ref)};
}

std::optional<Error> OptionalError(const Error* error) { return error ? std::optional<Error>(*error) : std::nullopt; }

nlohmann::json ToJson(const std::map<std::string, std::string>& pairs) {
  // Starts as an explicit object, so an empty map gives {} and not JSON null, which is what a
  // default-constructed json would be.
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [key, value] : pairs) object[key] = value;
  return object;
}

// Non-text values of a script table are written in their JSON form.
std::map<std::string, std::string> FromJson(const nlohmann::json& table) {
  std::map<std::string, std::string> pairs;
  // The check comes before items() because that also walks arrays, using the positions as keys:
  // ["a"] would otherwise produce the pair "0" = "a". Anything but an object gives an empty map.
  if (!table.is_object()) return pairs;
  // Strings go through get() because dump() would put quotes around them. A table with name = "x",
  // level = 7 and vip = true gives "x", "7" and "true".
  for (const auto& [key, value] : table.items())
    pairs[key] = value.is_string() ? value.get<std::string>() : value.dump();
  return pairs;
}

// A callback property: reads back the script function, or nil when none (or a
// native one) is set; writing nil clears it.
template <class Wrapper, class Callback>
void CallbackProperty(lua::ClassBuilder<Account>& builder, const char* name, const Callback& (Account::*get)() const,
                      void (Account::*set)(Callback)) {
  builder.Property(
      name, [get](const Account& a) { return RefOf<Wrapper>((a.*get)()); },
      [set](Account& a, lua::FunctionRef ref) { (a.*set)(Wrap<Wrapper, Callback>(std::move(ref))); });
}

void RegisterAccountCallbacks(lua::ClassBuilder<Account>& builder) {
  CallbackProperty<LuaErrorCallback>(builder, "DidLoginFinishedCallback", &Account::DidLoginFinishedCallback,
                                     &Account::SetDidLoginFinishedCallback);
  CallbackProperty<LuaNotifyCallback>(builder, "DidLoginCancelCallback", &Account::DidLoginCancelCallback,
                                      &Account::SetDidLoginCancelCallback);
  CallbackProperty<LuaCodeCallback>(builder, "DidLogoutFinishedCallback", &Account::DidLogoutFinishedCallback,
                                    &Account::SetDidLogoutFinishedCallback);
  CallbackProperty<LuaErrorCallback>(builder, "DidBindingFinishedCallback", &Account::DidBindingFinishedCallback,
                                     &Account::SetDidBindingFinishedCallback);
  CallbackProperty<LuaCodeCallback>(builder, "DidInitFinishedCallback", &Account::DidInitFinishedCallback,
                                    &Account::SetDidInitFinishedCallback);
  CallbackProperty<LuaCodeCallback>(builder, "DidCommentFinishedCallback", &Account::DidCommentFinishedCallback,
                                    &Account::SetDidCommentFinishedCallback);
  CallbackProperty<LuaCodeCallback>(builder, "DidShareFinishedCallback", &Account::DidShareFinishedCallback,
                                    &Account::SetDidShareFinishedCallback);
}

void RegisterError(lua::State& state) {
  // Description goes through lambdas. The getter has no declared return type, so it returns the
  // text by value, and the script's copy is not tied to the Error object.
  lua::ClassBuilder<Error>(state, "Error")
      .Constructor<>()
      .Property("Domain", &Error::Domain, &Error::SetDomain)
      .Property("Code", &Error::Code, &Error::SetCode)
      .Property("NativeCode", &Error::NativeCode, &Error::SetNativeCode)
      .Property(
          "Description", [](const Error& e) { return e.Description(); },
          [](Error& e, const std::string& text) { e.SetDescription(text); });
}

void RegisterAccount(lua::State& state) {
  // One builder carries both the callback properties and the methods below, so they end up on the
  // same script class. No constructor is registered; scripts get the object from
  // SDKCenter.GetAccount.
  lua::ClassBuilder<Account> builder(state, "Account");
  RegisterAccountCallbacks(builder);
  // The quoted names are what scripts look up, so changing one, such as SwtichAccount, breaks the
  // scripts that use it. The account facts from Name to AppKey are given a getter and no setter.
  // ShowToolbar has two C++ overloads, so each is picked by its parameter types; a bare
  // &Account::ShowToolbar would be ambiguous.
  builder.Constant("VROXCoreDLL", std::string(Account::VROXCoreDLL))
      .Method("Prepare", &Account::Prepare)
      .Method("Clean", &Account::Clean)
      .Method("IsDefault", &Account::IsDefault)
      .Method("HasUserCenter", &Account::HasUserCenter)
      .Method("HasServiceCenter", &Account::HasServiceCenter)
      .Method("HasExitWindow", &Account::HasExitWindow)
      .Method("GotoUserCenter", &Account::GotoUserCenter)
      .Method("GotoServiceCenter", &Account::GotoServiceCenter)
      .Property("Name", &Account::Name)
      .Property("Id", &Account::Id)
      .Property("SessionId", &Account::SessionId)
      .Property("Gender", &Account::Gender)
      .Property("Locale", &Account::Locale)
      .Property("Email", &Account::Email)
      .Property("ProfileImage", &Account::ProfileImage)
      .Property("ChannelId", &Account::ChannelId)
      .Property("ChannelName", &Account::ChannelName)
      .Property("AppId", &Account::AppId)
      .Property("AppKey", &Account::AppKey)
      .Method("Login", &Account::Login)
      .Method("Logout", &Account::Logout)
      .Method("SwtichAccount", &Account::SwtichAccount)
      .Method("GotoBBS", &Account::GotoBBS)
      .Method("GotoComment", &Account::GotoComment)
      .Method("GotoEnterAPPCetner", &Account::GotoEnterAPPCetner)
      .Method("ShowDealView", &Account::ShowDealView)
      .Method("BindingAccount", &Account::BindingAccount)
      .Method("UseSDKExitWindow", &Account::UseSDKExitWindow)
      .Method("ShowToolbar", lua::Overload<bool, int>(&Account::ShowToolbar),
              lua::Overload<bool>(&Account::ShowToolbar))
      .Method("GetOtherInfo", &Account::GetOtherInfo)
      .Method("SetOtherInfo", &Account::SetOtherInfo)
      .Method("CallFuntionBegin", &Account::CallFuntionBegin)
      .Method("AddFunctionParam", &Account::AddFunctionParam)
      .Method("CallFunction", &Account::CallFunction)
      .Method("CallFunctionEnd", &Account::CallFunctionEnd)
      .Method("SetSyncParam", &Account::SetSyncParam)
      .Method("GetSyncParam", &Account::GetSyncParam)
      .Method("GetAllSyncParam", [](Account& a) { return ToJson(a.GetAllSyncParam()); })
      .Method("CleanSyncParam", &Account::CleanSyncParam)
      .Method("Operate", [](Account& a, const Error* error, int logoutFrom, int eventType) {
        // Runs the script callback directly, within this call, whereas SDKSyncEvent.Post takes the
        // same three arguments and posts them as an event. A script calling this is expected to be
        // on the main thread, as Operate requires.
        a.Operate(OptionalError(error), logoutFrom, eventType);
      });
}

void RegisterSDKCenter(lua::State& state) {
  // The lambdas return addresses, so the binding receives pointers to the objects SDKCenter refers
  // to and not copies of them. State set through the Account a script gets here, such as its
  // callbacks, is thus the state that C++ code sees through GetAccount.
  lua::ClassBuilder<SDKCenter>(state, "SDKCenter")
      .Static("GetInstance", [] { return &SDKCenter::GetInstance(); })
      .Static("GetAccount", [] { return &SDKCenter::GetAccount(); })
      .Static("GetGameAnalysis", &SDKCenter::GetGameAnalysis)
      .Static("SetGameAnalysis", &SDKCenter::SetGameAnalysis)
      .Static("GetDevice", [] { return &SDKCenter::GetDevice(); });
}

void RegisterSDKSyncEvent(lua::State& state) {
  // These values are the eventType argument of SDKSyncEvent.Post and Account.Operate. The first
  // seven have a matching callback property on Account; those from DidJoinRoom onwards have none
  // there.
  lua::ClassBuilder<SDKSyncEvent>(state, "SDKSyncEvent")
      .Constant("DidLoginFinished", SDKSyncEvent::DidLoginFinished)
      .Constant("DidLoginCancel", SDKSyncEvent::DidLoginCancel)
      .Constant("DidLogoutFinished", SDKSyncEvent::DidLogoutFinished)
      .Constant("DidBindingFinished", SDKSyncEvent::DidBindingFinished)
      .Constant("DidInitFinished", SDKSyncEvent::DidInitFinished)
      .Constant("DidCommentFinished", SDKSyncEvent::DidCommentFinished)
      .Constant("DidShareFinished", SDKSyncEvent::DidShareFinished)
      .Constant("DidJoinRoom", SDKSyncEvent::DidJoinRoom)
      .Constant("DidStatusUpdate", SDKSyncEvent::DidStatusUpdate)
      .Constant("DidQuitRoom", SDKSyncEvent::DidQuitRoom)
      .Constant("DidUpdloadFile", SDKSyncEvent::DidUpdloadFile)
      .Constant("DidDownloadFile", SDKSyncEvent::DidDownloadFile)
      .Constant("DidPlayRecordedFile", SDKSyncEvent::DidPlayRecordedFile)
      .Constant("DidApplyMessageKey", SDKSyncEvent::DidApplyMessageKey)
      .Constant("DidSpeechToText", SDKSyncEvent::DidSpeechToText)
      .Constant("DidStreamSpeechToText", SDKSyncEvent::DidStreamSpeechToText)
      .Static("Post", [](const Error* error, int logoutFrom, int eventType) {
        SDKSyncEvent::Post(OptionalError(error), logoutFrom, eventType);
      });
}

void RegisterSDKHelper(lua::State& state) {
  // Registered without members, so to a script it is an opaque handle that is filled and read
  // through the SDKHelper functions below. The handles are made as shared_ptr, so ownership
  // travels with the value and no release function is offered.
  lua::ClassBuilder<NativeDictionary>(state, "NativeDictionary");
  using Dictionary = std::shared_ptr<NativeDictionary>;
  lua::ClassBuilder<SDKHelper>(state, "SDKHelper")
      .Constant("VROXCoreDLL", std::string(SDKHelper::VROXCoreDLL))
      .Static("DictionaryMake", [] { return std::make_shared<NativeDictionary>(SDKHelper::DictionaryMake()); })
      .Static("DictionaryAdd",
              [](NativeDictionary* dictionary, const std::string& key, const std::string& value) {
                // A null dictionary is ignored here, while ParseDictionary answers it with an
                // empty object, so neither function dereferences a null handle.
                if (dictionary) SDKHelper::DictionaryAdd(*dictionary, key, value);
              })
      .Static("ParseDictionary",
              [](const NativeDictionary* dictionary) {
                return dictionary ? ToJson(SDKHelper::ParseDictionary(*dictionary)) : nlohmann::json::object();
              })
      .Static("ToDictionary",
              [](const nlohmann::json& table) -> Dictionary {
                // The table passes through FromJson first, so value types are lost on the way in:
                // a number 7 is handed over as the text "7", and ParseDictionary can only give
                // back text.
                return std::make_shared<NativeDictionary>(SDKHelper::ToDictionary(FromJson(table)));
              })
      .Static("ExitGame", &SDKHelper::ExitGame);
}

}  // namespace

void RegisterAccountLua(lua::State& state) {
  RegisterError(state);
  RegisterAccount(state);
  RegisterSDKCenter(state);
  RegisterSDKSyncEvent(state);
  RegisterSDKHelper(state);
}

// Entry point that adds the whole SDK group to one Lua state; the device and file-utility classes
// come from their own register functions.
void RegisterSdkLua(lua::State& state) {
  RegisterAccountLua(state);
  RegisterDeviceLua(state);
  RegisterFileUtilsLua(state);
}

}  // namespace Vrox
