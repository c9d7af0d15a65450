// The framework core for the scripts: the facade and its manager registry,
// the controller, messages, the name constants and InstanceManager.
//
// A script registers a command as a function: each time the command runs,
// the function is called with the message (a copy the script owns). Message
// bodies cross as plain values: text, numbers, booleans and tables.

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lua/binding.h"
#include "scripthost/loom_manager.h"
#include "scripthost/lua_manager.h"
#include "scripthost/script_call.h"
#include "net/url_manager.h"
#include "framework/app_const.h"
#include "framework/controller.h"
#include "framework/facade.h"
#include "startup/instance_manager.h"
#include "framework/message.h"
#include "startup/app_facade.h"
#include "startup/startup_lua.h"

namespace Tarnwell {
namespace {

using ComponentHandle = engine::Handle<engine::Component>;

// Wraps the managers handed to scripts, so a script holds a Handle and not a raw component
// pointer.
ComponentHandle AsHandle(engine::Component* component) { return ComponentHandle(component); }

// A body as the scripts hand it over.
std::any BodyFromScript(const std::optional<nlohmann::json>& value) {
  // A left-out argument and an explicit null both become an empty body, so a command cannot tell
  // the two apart.
  if (!value || value->is_null()) return {};
  if (value->is_string()) return value->get<std::string>();
  if (value->is_boolean()) return value->get<bool>();
  // Each number is stored as a double, whole ones included: a script's 3 arrives as 3.0, and a
  // native command that tries std::any_cast<int> on it finds no int.
  if (value->is_number()) return value->get<double>();
  // What is left, such as a table, stays a json value, so a native command has to cast the body to
  // nlohmann::json to read it.
  return *value;
}

// A body as the scripts see it; a value of a native type they cannot hold
// reads as its text form.
nlohmann::json BodyToScript(const std::any& body) {
  // An empty body reads as null, which BodyFromScript turns back into an empty body. The casts
  // below take a pointer, so a type that does not match gives null and the next type is tried.
  if (!body.has_value()) return nullptr;
  if (const auto* text = std::any_cast<std::string>(&body)) return *text;
  if (const auto* number = std::any_cast<double>(&body)) return *number;
  if (const auto* number = std::any_cast<float>(&body)) return *number;
  if (const auto* number = std::any_cast<int>(&body)) return *number;
  if (const auto* flag = std::any_cast<bool>(&body)) return *flag;
  if (const auto* json = std::any_cast<nlohmann::json>(&body)) return *json;
  // The casts match exact types only, so a body holding a long or a const char* passes all of them
  // and ends here, although a similar type is listed above.
  return BodyText(body);
}

// A command whose Execute is a script function.
class ScriptCommand final : public ICommand {
 public:
  explicit ScriptCommand(lua::FunctionRef function) : m_function(std::move(function)) {}
  // The script gets a newly built Message, so setting Body or Type on it leaves the message passed
  // to Execute as it was.
  void Execute(const IMessage& message) override {
    CallWhileOpen(m_function, Message(message.Name(), message.Body(), message.Type()));
  }

 private:
  lua::FunctionRef m_function;
};

// The function is checked here, so a missing one raises the error in the script call that
// registers it and not later when the command runs. The factory keeps the function and copies the
// reference into each ScriptCommand it makes, so the command objects share one script function and
// any state it holds.
CommandFactory ScriptCommandClass(lua::FunctionRef function) {
  if (!function) throw lua::Error("a command needs a function");
  return
      [function = std::move(function)] { return std::unique_ptr<ICommand>(std::make_unique<ScriptCommand>(function)); };
}

// New is chosen by its argument count. New and the Body setter convert through BodyFromScript, the
// Body getter through BodyToScript. A table read from Body is a separate value: changing a field
// in it does not change the message until the table is assigned to Body again.
void BindMessage(lua::State& state) {
  lua::ClassBuilder<Message>(state, "Message")
      .Static(
          "New", [](const std::string& name) { return Message(name); },
          [](const std::string& name, std::optional<nlohmann::json> body) {
            return Message(name, BodyFromScript(body));
          },
          [](const std::string& name, std::optional<nlohmann::json> body, const std::string& type) {
            return Message(name, BodyFromScript(body), type);
          })
      .Property("Name", [](const Message& m) { return m.Name(); })
      .Property(
          "Body", [](const Message& m) { return BodyToScript(m.Body()); },
          [](Message& m, std::optional<nlohmann::json> body) { m.SetBody(BodyFromScript(body)); })
      .Property(
          "Type", [](const Message& m) { return m.Type(); },
          [](Message& m, const std::string& type) { m.SetType(type); })
      .Method("ToString", [](const Message& m) { return m.ToString(); });
}

void BindController(lua::State& state) {
  lua::ClassBuilder<Controller>(state, "Controller")
      .StaticProperty("Instance", [] { return &Controller::Instance(); })
      .Method("ExecuteCommand", [](Controller& c, const Message& message) { c.ExecuteCommand(message); })
      .Method("RegisterCommand",
              [](Controller& c, const std::string& name, lua::FunctionRef command) {
                // The factory is built before the controller is called, so an invalid function
                // throws without touching what is registered under the name.
                c.RegisterCommand(name, ScriptCommandClass(std::move(command)));
              })
      .Method("HasCommand", [](Controller& c, const std::string& name) { return c.HasCommand(name); })
      .Method("RemoveCommand", [](Controller& c, const std::string& name) { c.RemoveCommand(name); });
}

// Commands go in as factories from ScriptCommandClass and managers come out as handles. AddManager
// has two forms, told apart by whether the last argument is a component or a class name.
void BindFacade(lua::State& state) {
  lua::ClassBuilder<Facade>(state, "Facade")
      .Method("RegisterCommand",
              [](Facade& f, const std::string& name, lua::FunctionRef command) {
                f.RegisterCommand(name, ScriptCommandClass(std::move(command)));
              })
      .Method("RemoveCommand", [](Facade& f, const std::string& name) { f.RemoveCommand(name); })
      .Method("HasCommand", [](Facade& f, const std::string& name) { return f.HasCommand(name); })
      .Method("RegisterMultiCommand",
              [](Facade& f, lua::FunctionRef command, const std::vector<std::string>& names) {
                // One factory serves the whole list. It is made before the loop, so an invalid
                // function throws before the first name is registered and never leaves the list
                // half done.
                const CommandFactory factory = ScriptCommandClass(std::move(command));
                for (const std::string& name : names) f.RegisterCommand(name, factory);
              })
      .Method("RemoveMultiCommand",
              [](Facade& f, const std::vector<std::string>& names) { f.RemoveMultiCommand(names); })
      .Method("SendMessageCommand",
              [](Facade& f, const std::string& name, std::optional<nlohmann::json> body) {
                f.SendMessageCommand(name, BodyFromScript(body));
              })
      // By a ready component, or by the class name of one to add to the
      // host object; either way a name already registered keeps its manager.
      .Method(
          "AddManager",
          [](Facade& f, const std::string& name, engine::Component* component) {
            if (component == nullptr) throw lua::Error("AddManager needs a component");
            f.AddManager(name, component);
            // Read back from the registry because the name may already have had a manager. The
            // handle then refers to that earlier one, not to the component passed in.
            return AsHandle(Facade::FindManager(name));
          },
          [](Facade& f, const std::string& name, const std::string& className) {
            // This test has to come before AddComponent. Otherwise a call with a taken name would
            // attach a second component to the host that the registry does not hold.
            if (engine::Component* known = Facade::FindManager(name)) return AsHandle(known);
            engine::Object* host = Facade::AppGameManager();
            if (host == nullptr) throw lua::Error("there is no host object \"GameManager\"");
            // The component is attached to the host first and registered after, so an unknown
            // class name throws with the registry unchanged.
            engine::Component* added = host->AddComponent(className);
            if (added == nullptr) throw lua::Error("no component class \"" + className + "\"");
            f.AddManager(name, added);
            return AsHandle(Facade::FindManager(name));
          })
      .Method("GetManager", [](Facade&, const std::string& name) { return AsHandle(Facade::FindManager(name)); })
      .Method("ContainManager", [](Facade& f, const std::string& name) { return f.ContainManager(name); })
      .Method("RemoveManager", [](Facade& f, const std::string& name) { f.RemoveManager(name); })
      .StaticProperty("AppGameManager", [] { return engine::Handle<engine::Object>(Facade::AppGameManager()); });

  // Scripts reach the Facade methods bound above through AppFacade.Instance; Facade itself is
  // bound without an Instance property.
  lua::ClassBuilder<AppFacade>(state, "AppFacade")
      .Inherits<Facade>()
      .StaticProperty("Instance", [] { return &AppFacade::Instance(); })
      .Method("StartUp", &AppFacade::StartUp);
}

// Makes an owned string from a constant. The conversion is explicit because a std::string_view
// does not turn into a std::string by itself.
template <class V>
std::string Text(V value) {
  return std::string(value);
}

// The values come from the C++ constants, so scripts and native code use the same text for a
// manager or message. A constant added on the C++ side reaches the scripts only once it is also
// listed here.
void BindNames(lua::State& state) {
  using N = ManagerName;
  lua::ClassBuilder<ManagerName>(state, "ManagerName")
      .Constant("Level", Text(N::Level))
      .Constant("Lua", Text(N::Lua))
      .Constant("Game", Text(N::Game))
      .Constant("Timer", Text(N::Timer))
      .Constant("Sound", Text(N::Sound))
      .Constant("Panel", Text(N::Panel))
      .Constant("Network", Text(N::Network))
      .Constant("Resource", Text(N::Resource))
      .Constant("Thread", Text(N::Thread))
      .Constant("ObjectPool", Text(N::ObjectPool))
      .Constant("Video", Text(N::Video))
      .Constant("Loom", Text(N::Loom))
      .Constant("Url", Text(N::Url))
      .Constant("BattleObjectManager", Text(N::BattleObjectManager))
      .Constant("AlarmClock", Text(N::AlarmClock))
      .Constant("DelegateDispose", Text(N::DelegateDispose));

  using M = NotiConst;
  lua::ClassBuilder<NotiConst>(state, "NotiConst")
      .Constant("START_UP", Text(M::START_UP))
      .Constant("DISPATCH_MESSAGE", Text(M::DISPATCH_MESSAGE))
      .Constant("UPDATE_MESSAGE", Text(M::UPDATE_MESSAGE))
      .Constant("UPDATE_EXTRACT", Text(M::UPDATE_EXTRACT))
      .Constant("UPDATE_DOWNLOAD", Text(M::UPDATE_DOWNLOAD))
      .Constant("UPDATE_PROGRESS", Text(M::UPDATE_PROGRESS));

  // osDir and the two switches are handed over as values at binding time, while the four
  // directories are bound by address as static properties.
  lua::ClassBuilder<LuaConst>(state, "LuaConst")
      .Constant("osDir", Text(LuaConst::osDir))
      .Constant("openLuaSocket", LuaConst::openLuaSocket)
      .Constant("openLuaDebugger", LuaConst::openLuaDebugger)
      .StaticProperty("luaDir", &LuaConst::luaDir)
      .StaticProperty("toluaDir", &LuaConst::toluaDir)
      .StaticProperty("luaResDir", &LuaConst::luaResDir)
      .StaticProperty("zbsDir", &LuaConst::zbsDir);
}

// Bound as functions because a call can do more than look up: it may add the missing manager to
// the host. With no host, the handle is built from a null pointer.
void BindInstanceManager(lua::State& state) {
  lua::ClassBuilder<InstanceManager>(state, "InstanceManager")
      .Static("Loom", [] { return AsHandle(InstanceManager::Loom()); })
      .Static("Url", [] { return AsHandle(InstanceManager::Url()); })
      .Static("Lua", [] { return AsHandle(InstanceManager::Lua()); });
}

}  // namespace

// Everything is bound into the state passed in, so another Lua state needs its own call.
void RegisterFrameworkLua(lua::State& state) {
  BindMessage(state);
  BindController(state);
  BindFacade(state);
  BindNames(state);
  BindInstanceManager(state);
}

}  // namespace Tarnwell
