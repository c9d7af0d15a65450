/*
 * Turns a package name and a component name into a built component held by a scene object. Setting
 * the names builds nothing; Content does that, loading the package through the process-wide hooks
 * and then asking the toolkit for the object. A new package name, like OnDestroy, drops the
 * content first and only then unloads the package it came from.
 */
#include "ui/panel.h"

#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "engine/object.h"
#include "engine/transform.h"
#include "ui/toolkit.h"

namespace ui {
namespace {

Panel::PackageHooks& Hooks() {
  static Panel::PackageHooks hooks;
  return hooks;
}

}  // namespace

void Panel::SetPackageHooks(PackageHooks hooks) { Hooks() = std::move(hooks); }

Panel::Panel() : toolkit_(&Toolkit::Default()) {}

Panel::~Panel() { UnloadPackage(); }

engine::Transform* Panel::DisplayTransform(const Object& object) {
  // The object's top-left in the content, summed up its chain of parents;
  // an object outside the content never reaches the content at the top.
  float x = 0, y = 0;
  // For an object at (10, 20) in a parent at (5, 5), with the content at (100, 0), the walk sums
  // to (15, 25), the content's own place makes it (115, 25), and the transform lands at (115, -25,
  // 0).
  const Object* at = &object;
  while (at != nullptr && at != content_.get()) {
    x += at->Left();
    y += at->Top();
    at = at->Parent();
  }
  if (at == nullptr || !content_) return nullptr;
  x += content_->Left();
  y += content_->Top();
  engine::Transform* display = nullptr;
  // The handle gives null once its transform is gone, so a lost display is made anew here.
  if (const auto known = displays_.find(&object); known != displays_.end()) display = known->second.Get();
  if (display == nullptr) {
    display =
        &GetEngine().CreateObject(object.Name().empty() ? "Display" : object.Name(), &GetTransform())->GetTransform();
    displays_[&object] = display;
  }
  display->SetLocalPosition({x, -y, 0});
  return display;
}

void Panel::SetSource(std::string packageName, std::string componentName) {
  if (packageName == packageName_ && componentName == componentName_) return;
  displays_.clear();
  content_.reset();
  buildTried_ = false;
  // Must run before the name is overwritten, as the unload hook is given packageName_. A change of
  // component alone keeps the package loaded.
  if (packageName != packageName_) UnloadPackage();
  packageName_ = std::move(packageName);
  componentName_ = std::move(componentName);
}

void Panel::SetPosition(float x, float y) {
  x_ = x;
  y_ = y;
  if (content_) content_->SetPosition(x, y);
}

ui::Component* Panel::Content() {
  if (content_ || buildTried_ || packageName_.empty() || componentName_.empty()) return content_.get();
  // Set before the attempt, so a failed build is not repeated at every call; only SetSource with
  // different names allows another try.
  buildTried_ = true;
  LoadPackageOnce();
  std::unique_ptr<Object> built = toolkit_->CreateObject(packageName_, componentName_);
  // An item that is not a component is freed with `built`, leaving the content null.
  if (auto* component = dynamic_cast<ui::Component*>(built.get())) {
    built.release();
    content_.reset(component);
    content_->SetPosition(x_, y_);
  }
  return content_.get();
}

void Panel::LoadPackageOnce() {
  if (packageLoaded_ || !Hooks().load) return;
  Hooks().load(packageName_);
  // Stays false without a load hook, so unload is called only for a package that load was called
  // for.
  packageLoaded_ = true;
}

void Panel::UnloadPackage() {
  if (!packageLoaded_) return;
  // Cleared first, so the destructor running after OnDestroy does not unload a second time.
  packageLoaded_ = false;
  if (Hooks().unload) Hooks().unload(packageName_);
}

void Panel::OnDestroy() {
  displays_.clear();
  content_.reset();
  UnloadPackage();
}

void Panel::ApplyFields(const nlohmann::json& fields) {
  engine::Component::ApplyFields(fields);
  if (!fields.is_object()) return;
  // A field that is missing or of the wrong type falls back to the current value, so a partial set
  // of fields changes only what it names.
  const auto text = [&](const char* key, const std::string& fallback) {
    const auto found = fields.find(key);
    return found != fields.end() && found->is_string() ? found->get<std::string>() : fallback;
  };
  const auto number = [&](const char* key, float fallback) {
    const auto found = fields.find(key);
    if (found == fields.end() || !found->is_number()) return fallback;
    // Checked before it narrows: a double beyond float's range is undefined.
    const double value = found->get<double>();
    return std::isfinite(value) && std::fabs(value) <= 1e6 ? static_cast<float>(value) : fallback;
  };
  SetSource(text("packageName", packageName_), text("componentName", componentName_));
  SetPosition(number("x", x_), number("y", y_));
  if (const auto world = fields.find("worldSpace"); world != fields.end() && world->is_boolean()) {
    worldSpace_ = world->get<bool>();
  }
  if (const auto order = fields.find("sortingOrder"); order != fields.end() && order->is_number_integer()) {
    const auto value = order->get<std::int64_t>();
    if (value >= -32768 && value <= 32767) sortingOrder_ = static_cast<int>(value);
  }
}

void RegisterPanelClass() { engine::ComponentClasses::Register<Panel>("UIPanel"); }

}  // namespace ui
