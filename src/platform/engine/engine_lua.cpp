/*
 * Exposes the engine to Lua scripts by registering its classes, one enum and the log on a given
 * lua::State. Each Register function describes one area through a ClassBuilder chain, and
 * RegisterEngineLua runs them in order. Instance methods work on the object the script passes in,
 * while static entries for objects, time and settings, and the instantiating of a template asset,
 * look up the running engine at the moment of the call. Objects, transforms and components cross
 * into Lua as Handle values, because the engine owns them and may destroy them while a script
 * still holds one.
 */
#include "engine/engine_lua.h"

#include <optional>
#include <string>

#include "engine/asset_types.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/presentation_lua.h"
#include "engine/renderer.h"
#include "lua/binding.h"

namespace engine {
namespace {

// Looked up afresh on each call, so the bindings are not tied to the engine that was alive when
// they were registered. With engines A and then B alive, scripts reach B; once B is gone they
// reach A again.
Engine& CurrentEngine() {
  Engine* engine = Engine::Current();
  // Thrown as lua::Error rather than dereferencing null, since a script can outlive the engine or
  // run before one exists.
  if (!engine) throw lua::Error("no engine is running");
  return *engine;
}

// The references point into the engine itself, so use them within the one call and don't store
// them: the next call may find another engine, or none.
Time& CurrentTime() { return CurrentEngine().GetTime(); }
Settings& CurrentSettings() { return CurrentEngine().GetSettings(); }

// The arithmetic methods wrap C++ operators in lambdas, as an overloaded operator has no plain
// name to bind. They take their operands as const and return the result, so a script must use the
// returned vector: v:Add(w) leaves v as it was. Near falls back to a tolerance of 1e-4 when the
// script gives none.
void RegisterVector3(lua::State& state) {
  lua::ClassBuilder<Vector3>(state, "Vector3")
      .Constructor<>()
      .Constructor<float, float, float>()
      .Field("x", &Vector3::x)
      .Field("y", &Vector3::y)
      .Field("z", &Vector3::z)
      .Method("Length", &Vector3::Length)
      .Method("Normalized", &Vector3::Normalized)
      .Method("Add", [](const Vector3& a, const Vector3& b) { return a + b; })
      .Method("Sub", [](const Vector3& a, const Vector3& b) { return a - b; })
      .Method("Mul", [](const Vector3& a, float s) { return a * s; })
      .Static("Distance", &Vector3::Distance)
      .Static("Dot", &Vector3::Dot)
      .Static("Cross", &Vector3::Cross)
      .Static("Lerp", &Vector3::Lerp)
      .Static("Angle", &Vector3::Angle)
      .Static("Near", [](const Vector3& a, const Vector3& b,
                         std::optional<float> epsilon) { return Near(a, b, epsilon.value_or(1e-4f)); })
      .Static("RotateAboutY", &RotateAboutY)
      .Static("Zero", [] { return Vector3::Zero(); })
      .Static("One", [] { return Vector3::One(); });
}

// A component counts as of the class it was registered under and of the
// engine's base classes scripts name: "Component" and "Renderer".
bool IsOfClass(const Component& c, const std::string& className) {
  // An exact match on the registered name comes first and is enough for most queries. "Component"
  // needs no cast, as the argument is one already.
  if (c.ClassName() == className || className == "Component") return true;
  // The cast is what lets a class derived from Renderer but registered under its own name answer
  // to "Renderer". Another base class that scripts should be able to ask for needs its own case
  // here; until then its name matches only components registered under exactly that name.
  return className == "Renderer" && dynamic_cast<const Renderer*>(&c) != nullptr;
}

// ActiveSelf can only be read as a property; scripts change it through SetActive. InstanceId goes
// out as a double, which holds whole numbers exactly up to 2^53. Destroy is deferred: the object
// goes at the end of the frame, though Find stops returning it before that.
void RegisterObject(lua::State& state) {
  lua::ClassBuilder<Object>(state, "Object")
      .Static("Find",
              [](const std::string& nameOrPath, std::optional<bool> includeInactive) {
                // Inactive objects are skipped unless the script passes true as the second
                // argument.
                return Handle<Object>(CurrentEngine().Find(nameOrPath, includeInactive.value_or(false)));
              })
      .Static("Create",
              [](const std::string& name, Handle<Transform> parent) {
                // A null parent makes the new object a root.
                return Handle<Object>(CurrentEngine().CreateObject(name, parent.Get()));
              })
      .Property(
          "Name", [](const Object& o) { return o.Name(); }, [](Object& o, const std::string& name) { o.SetName(name); })
      .Property("ActiveSelf", &Object::ActiveSelf)
      .Property("ActiveInHierarchy", &Object::ActiveInHierarchy)
      .Property("Layer", &Object::Layer, &Object::SetLayer)
      .Property(
          "tag", [](const Object& o) { return o.Tag(); }, [](Object& o, const std::string& tag) { o.SetTag(tag); })
      .Method("CompareTag", [](const Object& o, const std::string& tag) { return o.CompareTag(tag); })
      .Method("GetComponentsInChildren",
              [](const Object& o, const std::string& className, std::optional<bool> includeInactive) {
                // The C++ lookup needs a type at compile time, but a script only has a name, so
                // every Component is fetched and then filtered by IsOfClass. The order of the
                // fetch is kept, and no match gives an empty list, not an error.
                std::vector<Handle<Component>> found;
                for (Component* c : o.GetComponentsInChildren<Component>(includeInactive.value_or(false))) {
                  if (IsOfClass(*c, className)) found.emplace_back(c);
                }
                return found;
              })
      .Property("Transform", [](Object& o) { return Handle<Transform>(&o.GetTransform()); })
      .Property("SurvivesSceneLoads", &Object::SurvivesSceneLoads, &Object::SetSurvivesSceneLoads)
      .Property("InstanceId", [](const Object& o) { return static_cast<double>(o.InstanceId()); })
      .Method("SetActive", &Object::SetActive)
      .Method("GetComponent",
              [](Object& o, const std::string& className) { return Handle<Component>(o.GetComponent(className)); })
      .Method("AddComponent",
              [](Object& o, const std::string& className) { return Handle<Component>(o.AddComponent(className)); })
      .Method("SendMessage", [](Object& o, const std::string& name) { return o.SendMessage(name); })
      .Method("Destroy", &Object::Destroy);
}

// Writable properties pair a getter with a setter; those with a getter alone, such as LossyScale,
// Forward and ChildCount, are derived and can't be assigned. Translate moves in the transform's
// own space unless the script names another.
void RegisterTransform(lua::State& state) {
  lua::ClassBuilder<Transform>(state, "Transform")
      .Property("Object", [](Transform& t) { return Handle<Object>(&t.GetObject()); })
      .Property("Position", &Transform::Position, &Transform::SetPosition)
      .Property("LocalPosition", &Transform::LocalPosition, &Transform::SetLocalPosition)
      .Property("EulerAngles", &Transform::EulerAngles, &Transform::SetEulerAngles)
      .Property("LocalEulerAngles", &Transform::LocalEulerAngles, &Transform::SetLocalEulerAngles)
      .Property("LocalScale", &Transform::LocalScale, &Transform::SetLocalScale)
      .Property("LossyScale", &Transform::LossyScale)
      .Property("Forward", &Transform::Forward)
      .Property("ChildCount", &Transform::ChildCount)
      .Property(
          "Parent", [](const Transform& t) { return Handle<Transform>(t.Parent()); },
          [](Transform& t, Handle<Transform> parent) { t.SetParent(parent.Get()); })
      .Method("SetParent",
              [](Transform& t, Handle<Transform> parent, std::optional<bool> keepWorld) {
                // Left out, keepWorld counts as true. Assigning the Parent property passes no such
                // flag and so uses the C++ default of SetParent.
                return t.SetParent(parent.Get(), keepWorld.value_or(true));
              })
      .Method("Find", [](const Transform& t, const std::string& path) { return Handle<Transform>(t.Find(path)); })
      .Method("FindDeep",
              [](const Transform& t, const std::string& name) { return Handle<Transform>(t.FindDeep(name)); })
      .Method("GetChild", [](const Transform& t, int index) { return Handle<Transform>(t.GetChild(index)); })
      .Method("LookAt", [](Transform& t, const Vector3& target) { t.LookAt(target); })
      .Method("Translate", [](Transform& t, const Vector3& offset,
                              std::optional<Space> space) { t.Translate(offset, space.value_or(Space::Self)); })
      .Method("RotateAround", &Transform::RotateAround)
      .Method("TransformPoint", &Transform::TransformPoint)
      .Method("InverseTransformPoint", &Transform::InverseTransformPoint);
}

// Enabled is the component's own switch and can be set. IsActiveAndEnabled also depends on the
// object's state, so it is read-only. ClassName is the same registered name that IsOfClass
// compares.
void RegisterComponent(lua::State& state) {
  lua::ClassBuilder<Component>(state, "Component")
      .Property("Object", [](Component& c) { return Handle<Object>(&c.GetObject()); })
      .Property("Transform", [](Component& c) { return Handle<Transform>(&c.GetTransform()); })
      .Property("ClassName", [](const Component& c) { return c.ClassName(); })
      .Property("Enabled", &Component::Enabled, &Component::SetEnabled)
      .Property("IsActiveAndEnabled", &Component::IsActiveAndEnabled)
      .Method("Destroy", &Component::Destroy);
}

// Only FixedDeltaTime and TimeScale have setters; the rest is advanced by the frame loop. With
// TimeScale at 0.5, a frame of 1/60 s moves scaled time by 1/120 s and unscaled time by the full
// 1/60 s. FrameCount is converted to double for Lua, exact up to 2^53.
void RegisterTime(lua::State& state) {
  lua::ClassBuilder<Time>(state, "Time")
      .StaticProperty("Time", [] { return CurrentTime().GetTime(); })
      .StaticProperty("DeltaTime", [] { return CurrentTime().DeltaTime(); })
      .StaticProperty("UnscaledTime", [] { return CurrentTime().UnscaledTime(); })
      .StaticProperty("UnscaledDeltaTime", [] { return CurrentTime().UnscaledDeltaTime(); })
      .StaticProperty("RealtimeSinceStartup", [] { return CurrentTime().RealtimeSinceStartup(); })
      .StaticProperty("FrameCount", [] { return static_cast<double>(CurrentTime().FrameCount()); })
      .StaticProperty("FixedTime", [] { return CurrentTime().FixedTime(); })
      .StaticProperty(
          "FixedDeltaTime", [] { return CurrentTime().FixedDeltaTime(); },
          [](float seconds) { CurrentTime().SetFixedDeltaTime(seconds); })
      .StaticProperty(
          "TimeScale", [] { return CurrentTime().TimeScale(); },
          [](float scale) { CurrentTime().SetTimeScale(scale); });
}

// A getter's fallback is optional, so GetInt on a key that isn't stored gives 0 when the script
// names no other value. Changed settings are written at the end of the frame anyway; Save is for a
// script that can't wait that long, and its result is passed back.
void RegisterSettings(lua::State& state) {
  lua::ClassBuilder<Settings>(state, "Settings")
      .Static("GetInt", [](const std::string& key,
                           std::optional<int> fallback) { return CurrentSettings().GetInt(key, fallback.value_or(0)); })
      .Static("GetFloat",
              [](const std::string& key, std::optional<float> fallback) {
                return CurrentSettings().GetFloat(key, fallback.value_or(0));
              })
      .Static("GetString",
              [](const std::string& key, std::optional<std::string> fallback) {
                return CurrentSettings().GetString(key, fallback.value_or(""));
              })
      .Static("SetInt", [](const std::string& key, int value) { CurrentSettings().SetInt(key, value); })
      .Static("SetFloat", [](const std::string& key, float value) { CurrentSettings().SetFloat(key, value); })
      .Static("SetString",
              [](const std::string& key, const std::string& value) { CurrentSettings().SetString(key, value); })
      .Static("HasKey", [](const std::string& key) { return CurrentSettings().HasKey(key); })
      .Static("DeleteKey", [](const std::string& key) { CurrentSettings().DeleteKey(key); })
      .Static("DeleteAll", [] { CurrentSettings().DeleteAll(); })
      .Static("Save", [] { return CurrentSettings().Save(); });
}

// What a bundle's assets load as; the asset package hands them to scripts.
void RegisterAssetObjects(lua::State& state) {
  // VideoClip and PostProcessProfile are listed as types, but this function builds no class for
  // them.
  lua::RegisterEnum(state, "AssetType",
                    {{"Any", AssetType::Any},
                     {"Text", AssetType::Text},
                     {"Template", AssetType::Template},
                     {"Scene", AssetType::Scene},
                     {"Texture", AssetType::Texture},
                     {"AudioClip", AssetType::AudioClip},
                     {"VideoClip", AssetType::VideoClip},
                     {"PostProcessProfile", AssetType::PostProcessProfile}});
  // Registered ahead of the classes below, which name it in Inherits and take Name and Type from
  // it.
  lua::ClassBuilder<AssetObject>(state, "AssetObject")
      .Property("Name", [](const AssetObject& a) { return a.Name(); })
      .Property("Type", [](const AssetObject& a) { return a.Type(); });
  // Both properties build a std::string with its own length, and Lua strings may contain zero
  // bytes, so binary content fits in Bytes.
  lua::ClassBuilder<TextAsset>(state, "TextAsset")
      .Inherits<AssetObject>()
      .Property("Text", [](const TextAsset& a) { return std::string(a.Text()); })
      .Property("Bytes", [](const TextAsset& a) { return std::string(a.Bytes()); });
  // Builds the objects in the current engine, under the given parent or as a root when that is
  // null.
  lua::ClassBuilder<TemplateAsset>(state, "TemplateAsset")
      .Inherits<AssetObject>()
      .Method("Instantiate", [](const TemplateAsset& a, Handle<Transform> parent) {
        return Handle<Object>(CurrentEngine().Instantiate(a.GetTemplate(), parent.Get()));
      });
  // Adds nothing to the base: a script can read a scene asset's name and type, but can't
  // instantiate it as it can a template.
  lua::ClassBuilder<SceneAsset>(state, "SceneAsset").Inherits<AssetObject>();
  lua::ClassBuilder<Texture>(state, "Texture")
      .Inherits<AssetObject>()
      .Property("Width", &Texture::Width)
      .Property("Height", &Texture::Height);
  // Samples is converted to double, like the other counts handed to Lua.
  lua::ClassBuilder<AudioClip>(state, "AudioClip")
      .Inherits<AssetObject>()
      .Property("Length", &AudioClip::Length)
      .Property("Channels", &AudioClip::Channels)
      .Property("Frequency", &AudioClip::Frequency)
      .Property("Samples", [](const AudioClip& a) { return static_cast<double>(a.Samples()); });
}

// These go straight to the static log without CurrentEngine, so scripts can log even when no
// engine is running.
void RegisterLog(lua::State& state) {
  lua::ClassBuilder<Log>(state, "Log")
      .Static("Info", [](const std::string& text) { Log::Info(text); })
      .Static("Warning", [](const std::string& text) { Log::Warning(text); })
      .Static("Error", [](const std::string& text) { Log::Error(text); });
}

}  // namespace

// Call it once the state exists and before running scripts that use these names. The functions
// registered from here look up the engine only when called, so registering them doesn't need one.
// The asset classes come before the last three calls, so AssetObject and AudioClip are already
// known when those run.
void RegisterEngineLua(lua::State& state) {
  RegisterVector3(state);
  RegisterObject(state);
  RegisterTransform(state);
  RegisterComponent(state);
  RegisterTime(state);
  RegisterSettings(state);
  RegisterLog(state);
  RegisterAssetObjects(state);
  RegisterAudioLua(state);
  RegisterPresentationLua(state);
  RegisterVideoLua(state);
}

}  // namespace engine
