#pragma once

// What the scripts see of the web requests, URL lists, latency probe and
// framework socket. `RegisterHttpLua` binds every class below in one call; it
// also points NetworkManager's script port at this state. The engine's
// classes (engine::RegisterEngineLua) must be registered first: the managers
// here are components.

#include <memory>

namespace lua {
class State;
class FunctionRef;
}  // namespace lua

namespace Tarnwell {

class HttpData;
class HTTPRequest;

void RegisterHttpLua(lua::State& state);

// A request whose completion calls the Lua function once with the response
// and then releases it (MinaClient.CreateHTTPRequest, and HTTPRequest.New).
std::shared_ptr<HTTPRequest> CreateLuaHTTPRequest(std::shared_ptr<HttpData> data, lua::FunctionRef done);

// The parts, each in the *_lua.cpp beside its class.
void RegisterHttpRequestLua(lua::State& state);
void RegisterUrlManagerLua(lua::State& state);
void RegisterByteBufferLua(lua::State& state);
void RegisterPingMgrLua(lua::State& state);
void RegisterNetworkManagerLua(lua::State& state);

}  // namespace Tarnwell
