/*
 * Binds the socket client, the two host components and the event ids to Lua and converts values
 * between the two sides. Script arguments become shared argument lists that keep the identity of a
 * single table, which is what lets a repeated request be recognised. In the other direction,
 * script functions are wrapped into the C++ callbacks that clientMinaApp holds, and a failed Lua
 * call is turned into a C++ exception. Bindings with a fixed signature are converted by the class
 * builder, while those with variable or optional arguments read the Lua stack themselves.
 */
#include "net/net_lua.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/component.h"
#include "lua/binding.h"
#include "lua/value.h"
#include "net/event_manager.h"
#include "net/http_data.h"
#include "net/http_lua.h"
#include "net/http_request.h"
#include "net/mina_client.h"
#include "net/mina_main.h"

namespace Mina {

namespace {

// Argument tables keep their identity: the loading cache recognises a
// request sent again with the very same (unchanged) table. Deep enough for
// any real argument table; a cycle ends at the limit instead of in a stack
// overflow.
constexpr lua::ReadOptions ARGUMENT_READ{.maxDepth = 32, .keepIdentity = true};

// The reference points into the table that value holds, so it lasts no longer than that holder.
// The callers below pass a temporary and use the result within the same expression, which keeps it
// alive long enough; storing the reference for later would not.
const ArgTable& RequireTable(const ArgValue& value, const char* what) {
  const auto* table = std::get_if<ArgTablePtr>(&value);
  if (!table || !*table) throw lua::Error(std::string(what) + " must be a table");
  return **table;
}

JsonPtr ReadJson(lua_State* L, int index) {
  // A missing argument and an explicit nil both give a null pointer, which the net-packet callback
  // turns back into nil.
  if (lua_isnoneornil(L, index)) return nullptr;
  return std::make_shared<const Json>(lua::Get<Json>(L, index));
}

void RequireCallSucceeded(bool succeeded) {
  // The binding has written the Lua error with its traceback; this makes it
  // a handler error of the bus as well, which goes on with the next call.
  if (!succeeded) throw std::runtime_error("the Lua function raised an error");
}

clientMinaApp::NetPacketCall NetPacketCallOf(lua::FunctionRef function) {
  // No function gives an empty callback, so setting nil from a script has the effect of the
  // matching Remove.
  if (!function) return nullptr;
  return [function](std::int32_t index, std::int32_t eventId, std::int32_t retCode, const JsonPtr& result) {
    // An absent payload is passed as an explicit nil, so the function gets four arguments either
    // way.
    RequireCallSucceeded(result ? function.Call(index, eventId, retCode, *result)
                                : function.Call(index, eventId, retCode, lua::Nil{}));
  };
}

clientMinaApp::ConnectStateCall ConnectStateCallOf(lua::FunctionRef function) {
  if (!function) return nullptr;
  return [function](bool success) { RequireCallSucceeded(function.Call(success)); };
}

// The wind-event function takes the event id and then each text as its own
// argument; a small Lua helper spreads the list.
clientMinaApp::WindEventCall WindEventCallOf(lua_State* L, lua::FunctionRef function) {
  if (!function) return nullptr;
  lua::State* state = lua::State::From(L);
  if (!state) throw lua::Error("no binding state");
  // Built once, when the callback is set, and kept by the closure next to the script's function.
  // For the event "id" with the texts "a" and "b" it calls f("id", "a", "b"); without texts it
  // calls f("id").
  auto spread = state->DoString<lua::FunctionRef>("return function(f, id, args) return f(id, unpack(args)) end",
                                                  "clientMinaApp.spread");
  if (!spread || !*spread) throw lua::Error("cannot build the wind-event call");
  return [function, spread = *spread](const std::string& eventId, const std::vector<std::string>& arguments) {
    RequireCallSucceeded(spread.Call(function, eventId, arguments));
  };
}

void RegisterMinaClient(lua::State& state) {
  // Scripts receive weak pointers, so a handle kept in Lua does not keep the client alive. Where a
  // binding reads the stack itself, a method finds its object at index 1 and its first argument at
  // 2, while a static function starts at 1.
  lua::ClassBuilder<MinaClient>(state, "MinaClient")
      .Static("New", [] { return std::weak_ptr<MinaClient>(MinaClient::Create()); })
      .StaticProperty("app", [] { return std::weak_ptr<MinaClient>(MinaClient::appShared()); })
      .StaticProperty(
          "netDatas", [] { return Json(MinaClient::netDatas); },
          [](const Json& values) {
            // Assigning replaces the whole list, and a value that is not an array leaves it empty.
            // The getter hands out a new Json, so a script that changes what it read must assign
            // it back.
            MinaClient::netDatas.clear();
            if (values.is_array()) MinaClient::netDatas.assign(values.begin(), values.end());
          })
      .Constant("MAX_READ", static_cast<double>(MinaClient::MAX_READ))
      .Method("ConnectServer", &MinaClient::ConnectServer)
      .Method("SendClientCall",
              [](MinaClient& client, lua_State* L) {
                // The list starts behind the two integers: client:SendClientCall(1, 2, "k", 5)
                // sends the list "k", 5, and a single table in that place is taken as the list
                // itself.
                client.SendClientCall(lua::Get<std::int32_t>(L, 2), lua::Get<std::int32_t>(L, 3), ReadArgList(L, 4));
              })
      .Method("IsConnecting", &MinaClient::IsConnecting)
      .Method("Close", &MinaClient::Close)
      .Method("OnDisconnected", &MinaClient::OnDisconnected)
      .Method("reset", &MinaClient::reset)
      .Method("destroy", &MinaClient::destroy)
      .Method("OnEnterGameStatus", &MinaClient::OnEnterGameStatus)
      .Method("onApplicationPauseEvent", &MinaClient::onApplicationPauseEvent)
      .Static("AnalyzeTableToJson",
              [](lua_State* L) { return AnalyzeTableToJson(RequireTable(ReadArgValue(L, 1), "the argument")); })
      .Static("CreateHTTPRequest",
              [](std::shared_ptr<Tarnwell::HttpData> data, lua::FunctionRef done) {
                return Tarnwell::CreateLuaHTTPRequest(std::move(data), std::move(done));
              })
      .Method("SaveRequestToCache",
              [](MinaClient& client, lua_State* L) {
                // One integer precedes the list here, so it starts at index 3 and not at 4 as in
                // SendClientCall.
                client.SaveRequestToCache(lua::Get<std::int32_t>(L, 2), ReadArgList(L, 3));
              })
      .Method("SendRequestToCache", &MinaClient::SendRequestToCache)
      .Method("ClearRequestCache", &MinaClient::ClearRequestCache)
      .Method("ClearMinaClientCache", &MinaClient::ClearMinaClientCache)
      .Method("SendClientCallLose", &MinaClient::SendClientCallLose)
      .Method("SendClientCallReConnect",
              [](MinaClient& client, lua_State* L) {
                // Takes the table itself rather than an argument list; anything else raises
                // lua::Error before the client is called.
                client.SendClientCallReConnect(RequireTable(ReadArgValue(L, 2), "the loading request table"));
              })
      .Method("RemoveLoadingIndex", &MinaClient::RemoveLoadingIndex)
      .Method("CheckCIsBack", &MinaClient::CheckCIsBack)
      .Method("SetSetLoadingNetEventMap", &MinaClient::SetSetLoadingNetEventMap)
      .Method("RemoveLoadingAll", &MinaClient::RemoveLoadingAll);
}

void RegisterBridge(lua::State& state) {
  lua::ClassBuilder<MinaMain>(state, "MinaMain")
      .Inherits<engine::Component>()
      .Method("initMinaClient", &MinaMain::initMinaClient)
      .Method("Update", &MinaMain::Update);
  lua::ClassBuilder<clientMinaApp>(state, "clientMinaApp")
      .Inherits<MinaMain>()
      .Method("onResourceInitFinish", &clientMinaApp::onResourceInitFinish)
      .Method("onConnectStatus", &clientMinaApp::onConnectStatus)
      .Method("onEventBackFromServer",
              [](clientMinaApp& app, lua_State* L) {
                // The payload may be left out. For a successful batch reply that means a logged
                // error and no event, for other replies an event with a null payload.
                app.onEventBackFromServer(lua::Get<std::int32_t>(L, 2), lua::Get<std::int32_t>(L, 3),
                                          lua::Get<std::int32_t>(L, 4), ReadJson(L, 5));
              })
      .Method("fireServerEvent",
              [](clientMinaApp& app, lua_State* L) {
                // Goes straight to delivery: a batch payload sent this way is not split into its
                // members.
                app.fireServerEvent(lua::Get<std::int32_t>(L, 2), lua::Get<std::int32_t>(L, 3),
                                    lua::Get<std::int32_t>(L, 4), ReadJson(L, 5));
              })
      .Method("onWindEventToLua",
              [](clientMinaApp& app, lua_State* L) {
                // Accepts one table or separate values, of which only the strings reach the
                // callback.
                app.onWindEventToLua(lua::Get<std::string>(L, 2), ReadArgList(L, 3));
              })
      .Method("SetNetPacketCall",
              [](clientMinaApp& app, lua::FunctionRef f) { app.SetNetPacketCall(NetPacketCallOf(std::move(f))); })
      .Method("SetWindEventCall", [](clientMinaApp& app, lua_State* L,
                                     lua::FunctionRef f) { app.SetWindEventCall(WindEventCallOf(L, std::move(f))); })
      .Method("SetConnectStateCall",
              [](clientMinaApp& app, lua::FunctionRef f) { app.SetConnectStateCall(ConnectStateCallOf(std::move(f))); })
      .Method("RemoveNetPacketCall", &clientMinaApp::RemoveNetPacketCall)
      .Method("RemoveWindEventCall", &clientMinaApp::RemoveWindEventCall)
      .Method("RemoveConnectStateCall", &clientMinaApp::RemoveConnectStateCall);
}

// The quoted names are what scripts see and are independent of the C++ enumerators: renaming one
// in C++ leaves the Lua name alone, and a new enumerator stays unknown to scripts until it gets a
// line here.
void RegisterNetEventId(lua::State& state) {
  lua::RegisterEnum(state, "NetEventID",
                    {{"LoginIn_Client_0", NetEventID::LoginIn_Client_0},
                     {"ReLogin", NetEventID::ReLogin},
                     {"CreateRole", NetEventID::CreateRole},
                     {"LoginIn_Client_1", NetEventID::LoginIn_Client_1},
                     {"ProtoID_Login", NetEventID::ProtoID_Login},
                     {"ProtoID_MatchingFight", NetEventID::ProtoID_MatchingFight},
                     {"ProtoID_DnfFight", NetEventID::ProtoID_DnfFight},
                     {"ProtoID_RefreshPos", NetEventID::ProtoID_RefreshPos},
                     {"ProtoID_EnterRoom", NetEventID::ProtoID_EnterRoom},
                     {"ProtoID_StartFight", NetEventID::ProtoID_StartFight},
                     {"ProtoID_HeroMoveTo", NetEventID::ProtoID_HeroMoveTo},
                     {"ProtoID_SetReadyState", NetEventID::ProtoID_SetReadyState},
                     {"ProtoID_StartNewTurn", NetEventID::ProtoID_StartNewTurn},
                     {"ProtoID_FightEnd", NetEventID::ProtoID_FightEnd},
                     {"ProtoID_GetCurrentRoom", NetEventID::ProtoID_GetCurrentRoom},
                     {"ProtoID_GetRoomInfo", NetEventID::ProtoID_GetRoomInfo},
                     {"ProtoID_CancleReady", NetEventID::ProtoID_CancleReady},
                     {"ProtoID_HeroActionEnd", NetEventID::ProtoID_HeroActionEnd},
                     {"ProtoID_RefreshModelInfo", NetEventID::ProtoID_RefreshModelInfo},
                     {"ProtoID_SetAutoFight", NetEventID::ProtoID_SetAutoFight}});
}

}  // namespace

// ReadArgList reads through this as well, so the depth limit and the kept identity hold for single
// values and lists alike.
ArgValue ReadArgValue(lua_State* L, int index) { return lua::ReadValue(L, index, ARGUMENT_READ); }

ArgListPtr ReadArgList(lua_State* L, int first) {
  const int top = lua_gettop(L);
  if (top == first && lua_isnil(L, first)) return std::make_shared<const ArgList>();  // "no arguments"
  // Only a table standing alone is the list. With anything behind it, as in ({...}, 5), it becomes
  // the first element of a two-element list.
  if (top == first && lua_istable(L, first)) {
    // The list lives inside the table it was read from, so the same table
    // gives the same list.
    const auto table = std::get<ArgTablePtr>(ReadArgValue(L, first));
    // This shared_ptr shares ownership of the table but points at its array part: nothing is
    // copied, and the table lives as long as the list does. A copy of the array would be a new
    // object on each call, and the same list could no longer be recognised by its pointer.
    return ArgListPtr(table, &table->array);
  }
  ArgList list;
  // With first at 4 and top at 6 this takes three values, nils included. With no argument at all,
  // top is first - 1 and the list stays empty.
  for (int index = first; index <= top; ++index) list.push_back(ReadArgValue(L, index));
  return std::make_shared<const ArgList>(std::move(list));
}

// Needs no running client, since the bound functions look it up or create it only when a script
// uses them.
void RegisterNetLua(lua::State& state) {
  RegisterMinaClient(state);
  RegisterBridge(state);
  RegisterNetEventId(state);
}

}  // namespace Mina
