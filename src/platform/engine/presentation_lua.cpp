/*
 * Binds the engine's presentation types to Lua classes, enums and static functions.
 * RegisterPresentationLua runs one helper per topic on the same Lua state, value types first and
 * the components that use them afterwards. Most bindings go straight to a member or method;
 * lambdas fill in omitted arguments, wrap component pointers in handles or adapt a type. Bindings
 * that need the engine, such as Screen, Input, Debug and Physics, look it up when a script calls
 * them, so registration itself does not need one running.
 */
#include "engine/presentation_lua.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/input.h"
#include "engine/presentation.h"
#include "lua/binding.h"

namespace engine {
namespace {

// Gives static bindings their engine, since a script call such as Screen.width brings no object to
// find it from. Without a current engine it throws lua::Error instead of returning null, so
// callers can use the reference unchecked.
Engine& CurrentEngine() {
  Engine* engine = Engine::Current();
  if (!engine) throw lua::Error("no engine is running");
  return *engine;
}

// Plain data types that the later helpers use as fields, arguments and results. They are bound
// without a base class.
void RegisterValues(lua::State& state) {
  // Arithmetic is offered as named methods that return a new vector and leave both operands as
  // they were: (1, 2) Add (3, 4) gives (4, 6).
  lua::ClassBuilder<Vector2>(state, "Vector2")
      .Constructor<>()
      .Constructor<float, float>()
      .Field("x", &Vector2::x)
      .Field("y", &Vector2::y)
      .Method("Add", [](const Vector2& a, const Vector2& b) { return a + b; })
      .Method("Sub", [](const Vector2& a, const Vector2& b) { return a - b; })
      .Method("Mul", [](const Vector2& a, float s) { return a * s; })
      .Static("Zero", [] { return Vector2{}; })
      .Static("One", [] {
        // Built anew for each call, so a script that changes the result does not alter what the
        // next call gets.
        return Vector2{1, 1};
      });
  // Carries four numbers without arithmetic; materials take it in SetVector.
  lua::ClassBuilder<Vector4>(state, "Vector4")
      .Constructor<>()
      .Constructor<float, float, float, float>()
      .Field("x", &Vector4::x)
      .Field("y", &Vector4::y)
      .Field("z", &Vector4::z)
      .Field("w", &Vector4::w);
  // The named colours are getters that return a fresh value, so writing to a field of one leaves
  // the preset unchanged. They have no setter.
  lua::ClassBuilder<Color>(state, "Color")
      .Constructor<>()
      .Constructor<float, float, float>()
      .Constructor<float, float, float, float>()
      .Field("r", &Color::r)
      .Field("g", &Color::g)
      .Field("b", &Color::b)
      .Field("a", &Color::a)
      .Static("Lerp", &Color::Lerp)
      .StaticProperty("white", [] { return Color::White(); })
      .StaticProperty("black", [] { return Color::Black(); })
      .StaticProperty("clear", [] { return Color::Clear(); })
      .StaticProperty("red",
                      [] {
                        // The fourth component is alpha, so the three primary colours are opaque.
                        return Color{1, 0, 0, 1};
                      })
      .StaticProperty("green",
                      [] {
                        return Color{0, 1, 0, 1};
                      })
      .StaticProperty("blue", [] {
        return Color{0, 0, 1, 1};
      });
  // Stored as a corner plus a size, not as two corners: x 10 with width 20 reaches to 30.
  lua::ClassBuilder<Rect>(state, "Rect")
      .Constructor<>()
      .Constructor<float, float, float, float>()
      .Field("x", &Rect::x)
      .Field("y", &Rect::y)
      .Field("width", &Rect::width)
      .Field("height", &Rect::height)
      .Method("Contains", [](const Rect& r, const Vector2& p) { return r.Contains(p); });
  // Has just the empty constructor here, so a script that builds its own ray sets origin and
  // direction afterwards. Camera's ScreenPointToRay and ViewportPointToRay are the other source,
  // and Physics.Raycast takes the result.
  lua::ClassBuilder<Ray>(state, "Ray")
      .Constructor<>()
      .Field("origin", &Ray::origin)
      .Field("direction", &Ray::direction)
      .Method("GetPoint", &Ray::GetPoint);
  // No constructor is bound; scripts get one from a renderer's `bounds`. The corners are computed
  // from the box and have no setter, so a change goes through center or size.
  lua::ClassBuilder<Bounds>(state, "Bounds")
      .Field("center", &Bounds::center)
      .Field("size", &Bounds::size)
      .Property("min", &Bounds::Min)
      .Property("max", &Bounds::Max);
  // A free-standing enum, unlike ClearFlags and Type below, which are nested in the class that
  // uses them.
  lua::RegisterEnum(state, "Space", {{"World", Space::World}, {"Self", Space::Self}});
}

// Binds the camera along with the texture it can draw into and the screen it draws to otherwise.
// RenderTexture comes first because Camera's targetTexture property uses it.
void RegisterCamera(lua::State& state) {
  lua::ClassBuilder<RenderTexture>(state, "RenderTexture")
      .Static("New",
              [](int width, int height, std::optional<int> depth) {
                // An omitted depth becomes 24, so New(256, 128) equals New(256, 128, 24). The
                // texture is created under a shared_ptr, which lets the script own it jointly with
                // other holders.
                return std::make_shared<RenderTexture>(width, height, depth.value_or(24));
              })
      .Property("width", &RenderTexture::Width)
      .Property("height", &RenderTexture::Height)
      .Property("depth", &RenderTexture::Depth)
      .Method("GetPixel", &RenderTexture::GetPixel)
      .Method("EncodeToPNG", [](const RenderTexture& t) {
        // The encoded picture needs a name here: begin() and end() must come from the same string,
        // and two separate EncodeToPng calls would give iterators into two different ones. It
        // leaves as bytes because PNG data is binary, not text.
        const std::string png = t.EncodeToPng();
        return lua::Bytes(png.begin(), png.end());
      });
  // Fields are written directly into the camera, while aspect and targetTexture go through
  // setters. The pixel sizes are derived from PixelRect at each read and cannot be assigned; a
  // script changes `rect` or the target instead.
  lua::ClassBuilder<Camera>(state, "Camera")
      .Inherits<Component>()
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("rect", &Camera::rect)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Field("clearFlags", &Camera::clearFlags)
      .Field("depth", &Camera::depth)
      .Property("aspect", &Camera::Aspect, &Camera::SetAspect)
      .Property("targetTexture", &Camera::TargetTexture, &Camera::SetTargetTexture)
      .Property("pixelWidth", [](const Camera& c) { return c.PixelRect().width; })
      .Property("pixelHeight", [](const Camera& c) { return c.PixelRect().height; })
      .Property("pixelRect", &Camera::PixelRect)
      .Method("ResetAspect", &Camera::ResetAspect)
      .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
      .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
      .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint)
      .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
      .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint)
      .Method("ScreenPointToRay", &Camera::ScreenPointToRay)
      .Method("ViewportPointToRay", &Camera::ViewportPointToRay)
      .Method("Render", &Camera::Render)
      .StaticProperty("main", [] { return Handle<Camera>(Camera::Main(CurrentEngine())); })
      .StaticProperty("allCameras",
                      [] {
                        // A list of handles, the same type that `main` returns, instead of raw
                        // pointers. With no cameras it is an empty list, so a script can loop over
                        // it without a nil check.
                        std::vector<Handle<Camera>> all;
                        for (Camera* c : Camera::AllCameras(CurrentEngine())) all.emplace_back(c);
                        return all;
                      })
      .Enum("ClearFlags", {{"SolidColor", CameraClearFlags::SolidColor},
                           {"Depth", CameraClearFlags::Depth},
                           {"Nothing", CameraClearFlags::Nothing}});
  // Has no instances. Each read asks the running engine again, so a script sees the present values
  // rather than those from registration, and gets an error when no engine runs.
  lua::ClassBuilder<Screen>(state, "Screen")
      .StaticProperty("width", [] { return Screen::Width(CurrentEngine()); })
      .StaticProperty("height", [] { return Screen::Height(CurrentEngine()); })
      .StaticProperty("safeArea", [] { return Screen::SafeArea(CurrentEngine()); });
}

// Binds materials first, then the Renderer base, then the renderer kinds that inherit its
// properties. Keep a base ahead of the classes that name it in Inherits.
void RegisterRenderers(lua::State& state) {
  // mainTextureOffset is a shorthand for the offset stored under "_MainTex", so it and
  // GetTextureOffset("_MainTex") read the same value. A material made without a name is called
  // "New Material".
  lua::ClassBuilder<Material>(state, "Material")
      .Static("New",
              [](std::optional<std::string> name) { return std::make_shared<Material>(name.value_or("New Material")); })
      .Property(
          "name", [](const Material& m) { return m.Name(); },
          [](Material& m, const std::string& name) { m.SetName(name); })
      .Property("color", &Material::MainColor, &Material::SetMainColor)
      .Property(
          "mainTextureOffset", [](const Material& m) { return m.GetTextureOffset("_MainTex"); },
          [](Material& m, const Vector2& v) { m.SetTextureOffset("_MainTex", v); })
      .Method("GetFloat", [](const Material& m, const std::string& p) { return m.GetFloat(p); })
      .Method("SetFloat", [](Material& m, const std::string& p, float v) { m.SetFloat(p, v); })
      .Method("GetColor", [](const Material& m, const std::string& p) { return m.GetColor(p); })
      .Method("SetColor", [](Material& m, const std::string& p, const Color& v) { m.SetColor(p, v); })
      .Method("GetVector", [](const Material& m, const std::string& p) { return m.GetVector(p); })
      .Method("SetVector", [](Material& m, const std::string& p, const Vector4& v) { m.SetVector(p, v); })
      .Method("GetTextureOffset", [](const Material& m, const std::string& p) { return m.GetTextureOffset(p); })
      .Method("SetTextureOffset", [](Material& m, const std::string& p, const Vector2& v) { m.SetTextureOffset(p, v); })
      .Method("HasProperty", [](const Material& m, const std::string& p) { return m.HasProperty(p); })
      .Method("EnableKeyword", [](Material& m, const std::string& k) { m.EnableKeyword(k); })
      .Method("DisableKeyword", [](Material& m, const std::string& k) { m.DisableKeyword(k); })
      .Method("IsKeywordEnabled", [](const Material& m, const std::string& k) { return m.IsKeywordEnabled(k); });
  // `material` is the first entry of `materials`, not a separate slot. Both setters end in
  // SetMaterials with a complete list, and neither passes a null material on for the entries it
  // handles itself.
  lua::ClassBuilder<Renderer>(state, "Renderer")
      .Inherits<Component>()
      .Property("sortingOrder", &Renderer::SortingOrder, &Renderer::SetSortingOrder)
      .Property(
          "material",
          [](Renderer& r) {
            // Called for its effect on the renderer, with the result dropped. The next line takes
            // front(), which is undefined on an empty vector, so the list must have an entry by
            // then.
            r.GetMaterial();
            return r.Materials().front();
          },
          [](Renderer& r, std::shared_ptr<Material> m) {
            // Edits a copy so that the later slots survive: with {A, B}, assigning C gives {C, B}.
            std::vector<std::shared_ptr<Material>> list = r.Materials();
            // Adds a null slot to an empty list so that front() is valid; the next line fills it
            // at once.
            if (list.empty()) list.emplace_back();
            // Assigning nil installs a new default material rather than a null one.
            list.front() = m ? std::move(m) : std::make_shared<Material>();
            r.SetMaterials(std::move(list));
          })
      .Property(
          "materials", [](const Renderer& r) { return r.Materials(); },
          [](Renderer& r, std::vector<std::shared_ptr<Material>> list) {
            // Nil entries are removed and the later ones move up: {A, nil, B} becomes {A, B}, so B
            // changes its index. A list of nothing but nils becomes empty.
            std::erase(list, nullptr);
            r.SetMaterials(std::move(list));
          })
      .Property("bounds", &Renderer::GetBounds)
      .Field("lightmapIndex", &Renderer::lightmapIndex)
      .Field("lightmapScaleOffset", &Renderer::lightmapScaleOffset)
      .Property("isVisible", [](const Renderer& r) {
        // Asks whether the renderer could be drawn, not whether a camera sees it: no view or layer
        // is tested, so an object behind the camera still counts. An inactive parent makes it
        // false through ActiveInHierarchy.
        return r.Enabled() && r.GetObject().ActiveInHierarchy() && r.Proxy().shape != ProxyShape::None;
      });
  // This and the next two add no members of their own; scripts use what Renderer gives them.
  lua::ClassBuilder<MeshRenderer>(state, "MeshRenderer").Inherits<Renderer>();
  lua::ClassBuilder<SkinnedMeshRenderer>(state, "SkinnedMeshRenderer").Inherits<Renderer>();
  lua::ClassBuilder<ParticleSystemRenderer>(state, "ParticleSystemRenderer").Inherits<Renderer>();
  // widthMultiplier has no storage of its own. It reads startWidth and writes both ends: with
  // widths 1 and 3 it reads 1, and setting it to 2 makes both 2, which drops the taper.
  // SetPositions takes its list by value and moves it into the renderer.
  lua::ClassBuilder<LineRenderer>(state, "LineRenderer")
      .Inherits<Renderer>()
      .Property("positionCount", &LineRenderer::PositionCount, &LineRenderer::SetPositionCount)
      .Method("SetPosition", &LineRenderer::SetPosition)
      .Method("GetPosition", &LineRenderer::GetPosition)
      .Method("SetPositions", [](LineRenderer& l, std::vector<Vector3> points) { l.SetPositions(std::move(points)); })
      .Method("GetPositions", [](const LineRenderer& l) { return l.Positions(); })
      .Field("startWidth", &LineRenderer::startWidth)
      .Field("endWidth", &LineRenderer::endWidth)
      .Field("startColor", &LineRenderer::startColor)
      .Field("endColor", &LineRenderer::endColor)
      .Field("useWorldSpace", &LineRenderer::useWorldSpace)
      .Field("loop", &LineRenderer::loop)
      .Property(
          "widthMultiplier", [](const LineRenderer& l) { return l.startWidth; },
          [](LineRenderer& l, float w) { l.startWidth = l.endWidth = w; });
}

// Binds the particle system's controls, state and settings. The renderer half was bound in
// RegisterRenderers, which runs earlier.
void RegisterParticles(lua::State& state) {
  // Left-out arguments mean "with children" for the four control methods and "do not clear" for
  // Stop, so Stop() equals Stop(true, false). Since `main` hands back the same system,
  // p.main.duration and p.duration are one field, and writing either changes both.
  lua::ClassBuilder<ParticleSystem>(state, "ParticleSystem")
      .Inherits<Component>()
      .Method("Play", [](ParticleSystem& p, std::optional<bool> withChildren) { p.Play(withChildren.value_or(true)); })
      .Method("Stop", [](ParticleSystem& p, std::optional<bool> withChildren,
                         std::optional<bool> clear) { p.Stop(withChildren.value_or(true), clear.value_or(false)); })
      .Method("Pause",
              [](ParticleSystem& p, std::optional<bool> withChildren) { p.Pause(withChildren.value_or(true)); })
      .Method("Clear",
              [](ParticleSystem& p, std::optional<bool> withChildren) { p.Clear(withChildren.value_or(true)); })
      .Method("Simulate", &ParticleSystem::Simulate)
      .Property("isPlaying", &ParticleSystem::IsPlaying)
      .Property("isPaused", &ParticleSystem::IsPaused)
      .Property("isStopped", &ParticleSystem::IsStopped)
      .Property("isEmitting", &ParticleSystem::IsEmitting)
      .Property("time", &ParticleSystem::Time)
      .Property("particleCount", &ParticleSystem::ParticleCount)
      // The engine groups the settings under `main`; here they are the system's own.
      .Property("main", [](ParticleSystem& p) { return Handle<ParticleSystem>(&p); })
      .Field("duration", &ParticleSystem::duration)
      .Field("loop", &ParticleSystem::loop)
      .Field("startDelay", &ParticleSystem::startDelay)
      .Field("playOnAwake", &ParticleSystem::playOnAwake)
      .Field("simulationSpeed", &ParticleSystem::simulationSpeed)
      .Field("useUnscaledTime", &ParticleSystem::useUnscaledTime)
      .Field("startLifetime", &ParticleSystem::startLifetime)
      .Field("startSpeed", &ParticleSystem::startSpeed)
      .Field("startSize", &ParticleSystem::startSize)
      .Field("startColor", &ParticleSystem::startColor)
      .Field("rateOverTime", &ParticleSystem::rateOverTime)
      .Property("renderer", [](ParticleSystem& p) {
        // Looked up on the same object at each read, so a renderer added or removed later is
        // noticed. An object without one gives an empty handle.
        return Handle<ParticleSystemRenderer>(p.GetObject().GetComponent<ParticleSystemRenderer>());
      });
}

// Binds the animator with its state description and update modes, then curves and their keys.
// Keyframe precedes AnimationCurve, whose methods take and return keys.
void RegisterAnimation(lua::State& state) {
  // Registered ahead of Animator, whose updateMode property takes these values.
  lua::RegisterEnum(state, "AnimatorUpdateMode",
                    {{"Normal", AnimatorUpdateMode::Normal},
                     {"AnimatePhysics", AnimatorUpdateMode::AnimatePhysics},
                     {"UnscaledTime", AnimatorUpdateMode::UnscaledTime}});
  // Describes a layer's state as GetCurrentAnimatorStateInfo reports it. Name checks go through
  // IsName, though the name itself is readable too.
  lua::ClassBuilder<AnimatorStateInfo>(state, "AnimatorStateInfo")
      .Field("name", &AnimatorStateInfo::name)
      .Field("normalizedTime", &AnimatorStateInfo::normalizedTime)
      .Field("length", &AnimatorStateInfo::length)
      .Field("loop", &AnimatorStateInfo::loop)
      .Field("speed", &AnimatorStateInfo::speed)
      .Method("IsName", [](const AnimatorStateInfo& s, const std::string& name) { return s.IsName(name); });
  // Scripts address states and parameters by name, and layers by number. Update is bound to
  // Advance, which lets a script step the animator by hand.
  lua::ClassBuilder<Animator>(state, "Animator")
      .Inherits<Component>()
      .Method("Play",
              [](Animator& a, const std::string& state, std::optional<int> layer, std::optional<float> time) {
                // An omitted layer is passed as -1 and an omitted time as kNoTime. Explicit zeros
                // are kept: Play("Run") passes -1 and kNoTime, but Play("Run", 0, 0) passes 0 and
                // 0.
                return a.Play(state, layer.value_or(-1), time.value_or(Animator::kNoTime));
              })
      .Method("HasState", [](const Animator& a, int layer, const std::string& s) { return a.HasState(layer, s); })
      .Method("SetFloat", [](Animator& a, const std::string& n, float v) { a.SetFloat(n, v); })
      .Method("SetInteger", [](Animator& a, const std::string& n, int v) { a.SetInteger(n, v); })
      .Method("SetBool", [](Animator& a, const std::string& n, bool v) { a.SetBool(n, v); })
      .Method("SetTrigger", [](Animator& a, const std::string& n) { a.SetTrigger(n); })
      .Method("ResetTrigger", [](Animator& a, const std::string& n) { a.ResetTrigger(n); })
      .Method("GetFloat", [](const Animator& a, const std::string& n) { return a.GetFloat(n); })
      .Method("GetInteger", [](const Animator& a, const std::string& n) { return a.GetInteger(n); })
      .Method("GetBool", [](const Animator& a, const std::string& n) { return a.GetBool(n); })
      .Method("GetCurrentAnimatorStateInfo", [](const Animator& a, int layer) { return a.CurrentState(layer); })
      .Method("GetLayerName", &Animator::LayerName)
      .Method("Update", &Animator::Advance)
      .Property("layerCount", &Animator::LayerCount)
      .Property("speed", &Animator::Speed, &Animator::SetSpeed)
      .Property("updateMode", &Animator::UpdateMode, &Animator::SetUpdateMode);
  // Two numbers are time and value; four add the incoming and outgoing tangents.
  lua::ClassBuilder<Keyframe>(state, "Keyframe")
      .Constructor<>()
      .Constructor<float, float>()
      .Constructor<float, float, float, float>()
      .Field("time", &Keyframe::time)
      .Field("value", &Keyframe::value)
      .Field("inTangent", &Keyframe::inTangent)
      .Field("outTangent", &Keyframe::outTangent);
  // AddKey has two forms, one for a ready Keyframe and one for a bare time and value; the
  // arguments decide which runs. Linear is a static function that builds a curve, so it needs no
  // existing one.
  lua::ClassBuilder<AnimationCurve>(state, "AnimationCurve")
      .Constructor<>()
      .Static("Linear", &AnimationCurve::Linear)
      .Method("Evaluate", &AnimationCurve::Evaluate)
      .Method(
          "AddKey", [](AnimationCurve& c, const Keyframe& k) { return c.AddKey(k); },
          [](AnimationCurve& c, float time, float value) {
            // Both tangents are zero: AddKey(1, 5) adds the value 5 at time 1 with a flat slope on
            // either side. For other slopes a script passes a Keyframe.
            return c.AddKey({time, value, 0, 0});
          })
      .Property("keys", [](const AnimationCurve& c) { return c.Keys(); })
      .Property("length", &AnimationCurve::Length);
}

// Queues lines in the engine's DebugDraw. They show up when DrawCamera runs with its debugLines
// option on.
void RegisterDebug(lua::State& state) {
  // The Lua name is Debug, although the C++ type is DebugDraw. Both functions are static and reach
  // the one DebugDraw of the current engine.
  lua::ClassBuilder<DebugDraw>(state, "Debug")
      .Static("DrawLine",
              [](const Vector3& from, const Vector3& to, std::optional<Color> color, std::optional<float> duration) {
                // Colour and duration may be left out and then become white and 0.
                CurrentEngine().GetDebugDraw().DrawLine(from, to, color.value_or(Color::White()), duration.value_or(0));
              })
      .Static("DrawRay", [](const Vector3& start, const Vector3& direction, std::optional<Color> color,
                            std::optional<float> duration) {
        // The second argument is a direction, where DrawLine takes an end point.
        CurrentEngine().GetDebugDraw().DrawRay(start, direction, color.value_or(Color::White()), duration.value_or(0));
      });
}

// Binds the navigation agent, with its position readable but not assignable.
void RegisterNavigation(lua::State& state) {
  // Assigning `destination` and calling SetDestination run the same C++ method, so they act alike.
  // `position` has no setter; a script shifts the agent with Move or gives it a destination.
  lua::ClassBuilder<NavMeshAgent>(state, "NavMeshAgent")
      .Inherits<Component>()
      .Property("position", &NavMeshAgent::Position)
      .Property("destination", &NavMeshAgent::Destination, &NavMeshAgent::SetDestination)
      .Property("speed", &NavMeshAgent::Speed, &NavMeshAgent::SetSpeed)
      .Method("Move", &NavMeshAgent::Move)
      .Method("SetDestination", &NavMeshAgent::SetDestination);
}

// Binds the collider base, its two shapes and the ray query, in that order, so that Raycast's
// result type is known before the function that returns it.
void RegisterPhysics(lua::State& state) {
  // Holds what both shapes share; each shape adds just its own measure, a size or a radius.
  lua::ClassBuilder<Collider>(state, "Collider")
      .Inherits<Component>()
      .Field("isTrigger", &Collider::isTrigger)
      .Field("center", &Collider::center);
  lua::ClassBuilder<BoxCollider>(state, "BoxCollider").Inherits<Collider>().Field("size", &BoxCollider::size);
  lua::ClassBuilder<SphereCollider>(state, "SphereCollider")
      .Inherits<Collider>()
      .Field("radius", &SphereCollider::radius);
  // The collider is wrapped in a handle on reading, as other components are when they reach a
  // script.
  lua::ClassBuilder<RaycastHit>(state, "RaycastHit")
      .Field("point", &RaycastHit::point)
      .Field("distance", &RaycastHit::distance)
      .Property("collider", [](const RaycastHit& hit) { return Handle<Collider>(hit.collider); });
  // nil when nothing is hit.
  lua::ClassBuilder<Physics>(state, "Physics")
      .Static("Raycast", [](const Ray& ray, std::optional<float> maxDistance, std::optional<int> layerMask) {
        // Without a distance the ray reaches 1e30 units, in effect no limit while still a finite
        // float. Without a mask the search uses kDefaultRaycastLayers, and a mask of 0 is passed
        // on as given.
        return Physics::Raycast(CurrentEngine(), ray, maxDistance.value_or(1e30f),
                                layerMask.value_or(kDefaultRaycastLayers));
      });
}

// The pointer as a script reads it, and the feed tools and tests script.
void RegisterInput(lua::State& state) {
  // Captures nothing and is copied into each callback below, so the engine is found at call time
  // and a later engine is picked up. The explicit Input& matters: a deduced return type would drop
  // the reference, and PressButton would then act on a temporary copy.
  auto input = []() -> Input& { return CurrentEngine().GetInput(); };
  // The first five entries read the pointer state; the last four, from SetMousePosition to Scroll,
  // change it on the same Input object.
  lua::ClassBuilder<Input>(state, "Input")
      .StaticProperty("mousePosition", [input] { return input().MousePosition(); })
      .Static("GetMouseButton", [input](int button) { return input().GetMouseButton(button); })
      .Static("GetMouseButtonDown", [input](int button) { return input().GetMouseButtonDown(button); })
      .Static("GetMouseButtonUp", [input](int button) { return input().GetMouseButtonUp(button); })
      .Static("GetAxis", [input](const std::string& name) { return input().GetAxis(name); })
      .Static("SetMousePosition",
              [input](float x, float y) {
                // The position has three components and a pointer has no depth, so z is 0.
                input().SetMousePosition({x, y, 0});
              })
      .Static("PressButton", [input](int button) { input().PressButton(button); })
      .Static("ReleaseButton", [input](int button) { input().ReleaseButton(button); })
      .Static("Scroll", [input](float axis) { input().Scroll(axis); });
  // AddEntry takes the Lua function as a std::function and moves it into the trigger, so the
  // trigger holds it from then on. Fire lets a script raise an event without moving the pointer.
  lua::ClassBuilder<EventTrigger>(state, "EventTrigger")
      .Inherits<Component>()
      .Field("rect", &EventTrigger::rect)
      .Method("AddEntry", [](EventTrigger& t, EventTriggerType type,
                             std::function<void()> callback) { t.AddEntry(type, std::move(callback)); })
      .Method("Fire", &EventTrigger::Fire)
      .Property("pointerInside", &EventTrigger::PointerInside)
      .Enum("Type", {{"PointerEnter", EventTriggerType::PointerEnter}, {"PointerExit", EventTriggerType::PointerExit}});
}

}  // namespace

// Call once per Lua state, after Component is registered, because the component classes here
// inherit from it.
void RegisterPresentationLua(lua::State& state) {
  // Value types go first, since later helpers use Vector2, Color, Rect, Ray and Bounds in their
  // signatures.
  RegisterValues(state);
  RegisterCamera(state);
  RegisterRenderers(state);
  RegisterParticles(state);
  RegisterAnimation(state);
  RegisterDebug(state);
  RegisterNavigation(state);
  RegisterPhysics(state);
  RegisterInput(state);
}

}  // namespace engine
