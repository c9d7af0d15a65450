/*
 * Brings up the managers from a fixed table and passes socket messages on to the scripts.
 * StartUpCommand adds the debug view, registers SocketCommand and then walks kManagers, the same
 * table from which ManagerOrder takes its names. SocketCommand unpacks the (key, value) body and
 * tries one value type after another until one matches.
 */
#include "startup/commands.h"

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/log.h"
#include "audio/sound_manager.h"
#include "net/byte_buffer.h"
#include "net/network_manager.h"
#include "net/url_manager.h"
#include "resources/object_pool_manager.h"
#include "scripthost/delegate_dispose_manager.h"
#include "scripthost/loom_manager.h"
#include "scripthost/lua_manager.h"
#include "scripthost/thread_manager.h"
#include "scripthost/timer_manager.h"
#include "scripthost/util.h"
#include "framework/app_const.h"
#include "startup/app_view.h"
#include "startup/app_facade.h"
#include "startup/game_manager.h"
#include "startup/level_manager.h"
#include "startup/placeholders.h"
#include "util/alarm_clock.h"
#include "video/video_manager.h"

namespace {

using Tarnwell::ManagerName;
namespace Placeholder = Tarnwell::Placeholder;

constexpr std::string_view kGlobalGenerator = "GlobalGenerator";

}  // namespace

namespace {

// One manager of the start-up: its registry name and how it is added.
struct ManagerSlot {
  std::string_view name;
  // A plain function pointer lets managers of different types share one constexpr table; AddAs
  // supplies a function for each type.
  engine::Component* (*add)(AppFacade& facade, std::string_view name);
};

template <class T>
engine::Component* AddAs(AppFacade& facade, std::string_view name) {
  return facade.AddManager<T>(name);
}

// In the order they are added. Classes of subsystems still to come are the
// placeholders of placeholders.h.
constexpr ManagerSlot kManagers[] = {
    {ManagerName::Level, &AddAs<Tarnwell::LevelManager>},
    {ManagerName::Url, &AddAs<Tarnwell::UrlManager>},
    {ManagerName::Lua, &AddAs<Tarnwell::LuaManager>},
    {ManagerName::Sound, &AddAs<Tarnwell::SoundManager>},
    {ManagerName::Timer, &AddAs<Tarnwell::TimerManager>},
    {ManagerName::Network, &AddAs<Tarnwell::NetworkManager>},
    {ManagerName::Resource, &AddAs<Placeholder::ResourceManager>},
    {ManagerName::Thread, &AddAs<Tarnwell::ThreadManager>},
    {ManagerName::ObjectPool, &AddAs<Tarnwell::ObjectPoolManager>},
    {ManagerName::Game, &AddAs<Tarnwell::GameManager>},
    {ManagerName::AlarmClock, &AddAs<Tarnwell::AlarmClockManager>},
    {ManagerName::Video, &AddAs<Tarnwell::VideoManager>},
    {ManagerName::Debug, &AddAs<Tarnwell::DebugManager>},
    {ManagerName::DelegateDispose, &AddAs<Tarnwell::DelegateDisposeManager>},
    // The main-thread dispatcher is otherwise added on first use through
    // InstanceManager.Loom; HTTP requests need it before any script asks
    // for it, and the network layer cannot reach the registry itself.
    {ManagerName::Loom, &AddAs<LoomManager>},
};

}  // namespace

const std::vector<std::string_view>& StartUpCommand::ManagerOrder() {
  // Built once, on the first call. The views point at constants that last as long as the program,
  // so callers may keep them.
  static const std::vector<std::string_view> order = [] {
    std::vector<std::string_view> names;
    for (const ManagerSlot& slot : kManagers) names.push_back(slot.name);
    return names;
  }();
  return order;
}

void StartUpCommand::Execute(const IMessage&) {
  // A failed check leaves the start-up undone: no view, command or manager is added.
  if (!Tarnwell::Util::CheckEnvironment()) return;
  engine::Engine* engine = engine::Engine::Current();
  if (engine != nullptr) {
    // The debug view is optional: without an engine or without this object the managers are still
    // added.
    if (engine::Object* generator = engine->Find(kGlobalGenerator)) generator->AddComponent<AppView>();
  }
  AppFacade& facade = AppFacade::Instance();
  // Registered before the managers are added, so a socket message sent while they come up already
  // has its command.
  facade.RegisterCommand<SocketCommand>(std::string(Tarnwell::NotiConst::DISPATCH_MESSAGE));
  for (const ManagerSlot& slot : kManagers) slot.add(facade, slot.name);
}

namespace {

// Calls Network.OnSocket(key, value) when the value has one of the types a
// script can take.
template <class V>
bool CallOnSocketWith(int key, const std::any& value) {
  // any_cast gives null unless the stored type is exactly V and converts nothing: a stored int is
  // not taken for a double.
  const V* typed = std::any_cast<V>(&value);
  if (typed == nullptr) return false;
  Tarnwell::Util::CallMethod("Network", "OnSocket", key, *typed);
  return true;
}

}  // namespace

void SocketCommand::Execute(const IMessage& message) {
  const std::any& body = message.Body();
  // An empty body is dropped silently, while a body of another type is logged as a warning.
  if (!body.has_value()) return;
  const auto* pair = std::any_cast<SocketMessageBody>(&body);
  if (pair == nullptr) {
    engine::Log::Warning("SocketCommand: the message body is not a (key, value) pair");
    return;
  }
  const auto& [key, value] = *pair;
  if (!value.has_value()) {
    // A key without a value is a valid message; the scripts then get the key alone.
    Tarnwell::Util::CallMethod("Network", "OnSocket", key);
    return;
  }
  // The chain stops at the first match, so OnSocket is called at most once. As the types must
  // match exactly, the order of the tries does not change the result; a float or a 64-bit integer
  // matches none of them and ends in the warning.
  if (CallOnSocketWith<std::shared_ptr<Tarnwell::ByteBuffer>>(key, value) ||
      CallOnSocketWith<std::string>(key, value) || CallOnSocketWith<double>(key, value) ||
      CallOnSocketWith<int>(key, value) || CallOnSocketWith<bool>(key, value) ||
      CallOnSocketWith<nlohmann::json>(key, value)) {
    return;
  }
  engine::Log::Warning(std::string("SocketCommand: a value of type ") + value.type().name() +
                       " cannot be handed to the scripts");
}
