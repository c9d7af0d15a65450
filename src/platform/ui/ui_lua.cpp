/*
 * Exposes the UI classes to Lua by describing each one's properties and methods to a class
 * builder, mostly as direct member pointers. Lambdas step in where a result has to become a
 * handle, a string has to be converted or an argument may be left out. RegisterUiLua is the way in
 * and runs the group functions in an order that puts each UI base class ahead of the classes
 * inheriting from it.
 */
#include "ui/ui_lua.h"

#include <optional>
#include <string>

#include "engine/engine_lua.h"
#include "lua/binding.h"
#include "engine/object.h"
#include "ui/component.h"
#include "ui/go_wrapper.h"
#include "ui/panel.h"
#include "ui/transition.h"

namespace ui {
namespace {

// Lookups pass their result here without a null check, so a child, controller or transition that
// was not found goes through as a handle made from null.
template <class T>
engine::Handle<T> HandleOf(T* object) {
  return engine::Handle<T>(object);
}

// Width, Height, ScaleX and ScaleY have no setter here; scripts change them in pairs through
// SetSize and SetScale. X and Y can be set singly or together.
void RegisterObject(lua::State& state) {
  lua::ClassBuilder<Object>(state, "UIObject")
      .Property(
          "Name", [](const Object& o) { return o.Name(); }, [](Object& o, const std::string& n) { o.SetName(n); })
      .Property("X", &Object::X, &Object::SetX)
      .Property("Y", &Object::Y, &Object::SetY)
      .Property("Width", &Object::Width)
      .Property("Height", &Object::Height)
      .Property("ScaleX", &Object::ScaleX)
      .Property("ScaleY", &Object::ScaleY)
      .Property("Rotation", &Object::Rotation, &Object::SetRotation)
      .Property("RotationX", &Object::RotationX, &Object::SetRotationX)
      .Property("RotationY", &Object::RotationY, &Object::SetRotationY)
      .Property("Alpha", &Object::Alpha, &Object::SetAlpha)
      .Property("Visible", &Object::Visible, &Object::SetVisible)
      .Property("Parent", [](const Object& o) { return HandleOf<Component>(o.Parent()); })
      .Method("SetPosition", &Object::SetPosition)
      .Method("SetSize", &Object::SetSize)
      .Method("SetScale", &Object::SetScale)
      .Method("SetPivot", [](Object& o, float x, float y, std::optional<bool> asAnchor) {
        // Leaving out the third argument means the pivot is not the anchor, so the position keeps
        // referring to the top left corner.
        o.SetPivot(x, y, asAnchor.value_or(false));
      });
}

// GetChildAt hands the index on unshifted: children run from 0 to NumChildren - 1, not from 1 as
// Lua tables usually do.
void RegisterComponent(lua::State& state) {
  lua::ClassBuilder<Component>(state, "UIComponent")
      .Inherits<Object>()
      .Property("NumChildren", &Component::NumChildren)
      .Method("GetChild", [](const Component& c, const std::string& name) { return HandleOf(c.GetChild(name)); })
      .Method("GetChildAt", [](const Component& c, int index) { return HandleOf(c.GetChildAt(index)); })
      .Method("GetChildByPath",
              [](const Component& c, const std::string& path) { return HandleOf(c.GetChildByPath(path)); })
      .Method("GetController",
              [](const Component& c, const std::string& name) { return HandleOf(c.GetController(name)); })
      .Method("GetTransition",
              [](const Component& c, const std::string& name) { return HandleOf(c.GetTransition(name)); });
}

// UIProgressBar and UIList inherit from UIComponent, so scripts can also reach their children; the
// other three inherit from UIObject alone. Both bases must be registered by the time this runs.
void RegisterLeaves(lua::State& state) {
  lua::ClassBuilder<TextField>(state, "UITextField")
      .Inherits<Object>()
      .Property(
          "Text", [](const TextField& t) { return t.Text(); }, [](TextField& t, const std::string& s) { t.SetText(s); })
      .Property(
          "Font", [](const TextField& t) { return t.Font(); }, [](TextField& t, const std::string& f) { t.SetFont(f); })
      .Property("FontSize", &TextField::FontSize, &TextField::SetFontSize)
      .Property("MarkupEnabled", &TextField::MarkupEnabled, &TextField::SetMarkupEnabled);
  lua::ClassBuilder<Image>(state, "UIImage")
      .Inherits<Object>()
      .Property(
          "Sprite", [](const Image& i) { return i.Sprite(); }, [](Image& i, const std::string& u) { i.SetSprite(u); });
  lua::ClassBuilder<Loader>(state, "UILoader")
      .Inherits<Object>()
      .Property(
          "Url", [](const Loader& l) { return l.Url(); }, [](Loader& l, const std::string& u) { l.SetUrl(u); });
  lua::ClassBuilder<ProgressBar>(state, "UIProgressBar")
      .Inherits<Component>()
      .Property("Min", &ProgressBar::Min, &ProgressBar::SetMin)
      .Property("Max", &ProgressBar::Max, &ProgressBar::SetMax)
      .Property("Value", &ProgressBar::Value, &ProgressBar::SetValue);
  lua::ClassBuilder<List>(state, "UIList")
      .Inherits<Component>()
      .Property("NumItems", &List::NumItems, &List::SetNumItems)
      .Property(
          "DefaultItem", [](const List& l) { return l.DefaultItem(); },
          [](List& l, const std::string& url) { l.SetDefaultItem(url); });
}

// Scene objects inside the UI: a wrapper (made by the runtime's loaders and
// held by the scripts) and the 3D loader that owns one.
void RegisterSceneObjectsInUi(lua::State& state) {
  using Go = engine::Handle<engine::Object>;
  // Names no base class, so a script holding a wrapper gets none of the UIObject members, and
  // position and scale are listed again here. X and Y are read-only and change through
  // SetPosition, while Z can be assigned by itself.
  lua::ClassBuilder<GoWrapper>(state, "GoWrapper")
      .Property("WrapTarget", [](const GoWrapper& w) { return Go(w.WrapTarget()); })
      .Property("CloneMaterial", &GoWrapper::CloneMaterial)
      .Property("X", &GoWrapper::X)
      .Property("Y", &GoWrapper::Y)
      .Property("Z", &GoWrapper::Z, &GoWrapper::SetZ)
      .Property("ScaleX", &GoWrapper::ScaleX)
      .Property("ScaleY", &GoWrapper::ScaleY)
      .Property("SupportStencil", &GoWrapper::SupportStencil, &GoWrapper::SetSupportStencil)
      .Method("SetPosition", &GoWrapper::SetPosition)
      .Method("SetScale", &GoWrapper::SetScale)
      .Method("SetWrapTarget", [](GoWrapper& w, Go target, std::optional<bool> cloneMaterial) {
        // The scene object is unwrapped from its handle at the moment of the call. Without a
        // second argument the material is not cloned.
        w.SetWrapTarget(target.Get(), cloneMaterial.value_or(false));
      });
  // Unlike GoWrapper's method of the same name, SetWrapTarget takes cloneMaterial as a plain bool
  // and needs a width and height too, so none of its arguments is declared optional.
  lua::ClassBuilder<Loader3D>(state, "UILoader3D")
      .Inherits<Object>()
      .Property("WrapTarget", [](const Loader3D& l) { return Go(l.WrapTarget()); })
      .Property("ContentWidth", &Loader3D::ContentWidth)
      .Property("ContentHeight", &Loader3D::ContentHeight)
      .Method("SetWrapTarget", [](Loader3D& l, Go target, bool cloneMaterial, float width, float height) {
        l.SetWrapTarget(target.Get(), cloneMaterial, width, height);
      });
}

// A panel is a component of a scene object; scripts add one by class name
// ("UIPanel") and name what it shows.
void RegisterPanel(lua::State& state) {
  // The panel's base belongs to the engine's own bindings, which the caller may or may not have
  // registered. Looking first brings them in when needed and avoids a second registration.
  if (lua::detail::ClassFor(state.L(), typeid(engine::Component)) == nullptr) engine::RegisterEngineLua(state);
  // PackageName and ComponentName are read-only because SetSource takes the two together; a script
  // cannot change one and leave a mismatched pair in between.
  lua::ClassBuilder<Panel>(state, "UIPanel")
      .Inherits<engine::Component>()
      .Property("PackageName", [](const Panel& p) { return p.PackageName(); })
      .Property("ComponentName", [](const Panel& p) { return p.ComponentName(); })
      .Property("X", &Panel::X)
      .Property("Y", &Panel::Y)
      .Property("SortingOrder", &Panel::SortingOrder, &Panel::SetSortingOrder)
      .Property("PackageLoaded", &Panel::PackageLoaded)
      .Method("SetSource", [](Panel& p, const std::string& package,
                              const std::string& component) { p.SetSource(package, component); })
      .Method("SetPosition", &Panel::SetPosition)
      .Method("GetContent", [](Panel& p) { return HandleOf(p.Content()); });
}

void RegisterControllerAndTransition(lua::State& state) {
  // SelectedIndex and SelectedPage are both writable, so a script can choose a page by number or
  // by name.
  lua::ClassBuilder<Controller>(state, "UIController")
      .Property("Name", [](const Controller& c) { return c.Name(); })
      .Property("PageCount", &Controller::PageCount)
      .Property("SelectedIndex", &Controller::SelectedIndex, &Controller::SetSelectedIndex)
      .Property("SelectedPage", &Controller::SelectedPage,
                [](Controller& c, const std::string& page) { c.SetSelectedPage(page); });
  // Transition::Name returns a const reference; the lambda's deduced return type turns it into a
  // string by value.
  lua::ClassBuilder<Transition>(state, "UITransition")
      .Property("Name", [](const Transition& t) { return t.Name(); })
      .Property("Duration", &Transition::Duration)
      .Property("Playing", &Transition::Playing)
      .Method("Play",
              [](Transition& t, lua::FunctionRef onComplete, std::optional<int> times, std::optional<float> delay) {
                // Stays empty when the script passes no function, so the transition sees no
                // callback instead of a wrapper around nothing.
                std::function<void()> done;
                // The reference moves into the closure, which keeps the Lua function held for as
                // long as the transition keeps its callback.
                if (onComplete) done = [f = std::move(onComplete)] { f.Call(); };
                // Play(f) plays once without delay, and Play(f, 0) repeats until stopped, because
                // a given 0 is not replaced by the default of 1.
                t.Play(std::move(done), times.value_or(1), delay.value_or(0));
              })
      .Method("Stop", [](Transition& t, std::optional<bool> setToComplete, std::optional<bool> processCallback) {
        // The C++ default arguments do not carry over to a binding, so they are repeated here and
        // must be kept in step with Transition::Stop: a bare Stop() jumps to the end values and
        // skips the callback.
        t.Stop(setToComplete.value_or(true), processCallback.value_or(false));
      });
}

}  // namespace

void RegisterUiLua(lua::State& state) {
  // The class of Object stands for the whole set: once it is there, everything below is skipped. A
  // state without a Lua state behind it is left alone.
  if (!state.L() || lua::detail::ClassFor(state.L(), typeid(Object)) != nullptr) return;
  // Object comes first, then Component, then the classes built on them. Keep a new class after its
  // base.
  RegisterObject(state);
  RegisterComponent(state);
  RegisterLeaves(state);
  RegisterSceneObjectsInUi(state);
  RegisterControllerAndTransition(state);
  RegisterPanel(state);
}

}  // namespace ui
