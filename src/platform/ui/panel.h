#pragma once

// A UI component hosted on a scene object: the way a scene shows a screen
// without a script building a window. The panel names a package and one of
// its components; it loads the package once, through the package hooks
// (which the application sets to its own reference-counted loading), when it
// is enabled or first asked for its content, whichever comes first, and
// unloads it when destroyed. Its content is drawn on the toolkit's screen at
// the panel's place, in design units, panels of higher sorting order on top.
//
// Registered as the component class "UIPanel"; a scene gives its fields:
//   {"packageName": "健康游戏公告", "componentName": "Splash",
//    "x": 0, "y": 0, "sortingOrder": 0, "worldSpace": false}
//
// A world-space panel is drawn in the 3D scene instead: its content's origin
// sits at the panel object's world position as the main camera sees it,
// facing the camera, one design unit a world unit of the object's scale
// (a HUD over a unit's head carries a scale of about 0.01), y upwards on
// the screen as design y goes down.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/component.h"
#include "engine/tracked.h"
#include "ui/component.h"

namespace engine {
class Transform;
}

namespace ui {

class Toolkit;

class Panel : public engine::Component {
 public:
  // What loading and unloading a package by name means; process-wide. Without
  // hooks a panel only finds packages already added to its toolkit.
  struct PackageHooks {
    std::function<void(const std::string& packageName)> load;
    std::function<void(const std::string& packageName)> unload;
  };
  static void SetPackageHooks(PackageHooks hooks);

  Panel();
  ~Panel() override;

  const std::string& PackageName() const { return packageName_; }
  const std::string& ComponentName() const { return componentName_; }
  // Naming another package or component lets go of the content built so far.
  void SetSource(std::string packageName, std::string componentName);

  float X() const { return x_; }
  float Y() const { return y_; }
  void SetPosition(float x, float y);
  int SortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int order) { sortingOrder_ = order; }
  bool WorldSpace() const { return worldSpace_; }
  void SetWorldSpace(bool worldSpace) { worldSpace_ = worldSpace; }

  // The scene transform that displays `object` (a part of this panel's
  // content): a child of the panel's object at the object's place in the
  // content, one world unit a design unit before the object's scale, y
  // upwards. Scene objects hung under it follow the panel. Made on first
  // use and placed again at every call; null for an object not in the
  // content.
  engine::Transform* DisplayTransform(const Object& object);

  // The toolkit whose packages it builds from and whose screen shows it;
  // Toolkit::Default() unless set before the content is first asked for.
  Toolkit& GetToolkit() const { return *toolkit_; }
  void SetToolkit(Toolkit& toolkit) { toolkit_ = &toolkit; }

  // The component shown, built on first use; null (logged once) when the
  // package or its component is not there.
  ui::Component* Content();
  // Whether the package was loaded through the hooks (and will be unloaded).
  bool PackageLoaded() const { return packageLoaded_; }

  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  void OnEnable() override { Content(); }
  void OnDestroy() override;

 private:
  void LoadPackageOnce();
  void UnloadPackage();

  Toolkit* toolkit_;
  std::string packageName_, componentName_;
  float x_ = 0, y_ = 0;
  int sortingOrder_ = 0;
  bool worldSpace_ = false;
  bool packageLoaded_ = false;
  bool buildTried_ = false;
  std::unique_ptr<ui::Component> content_;
  std::map<const Object*, engine::Handle<engine::Transform>> displays_;
};

// Registers "UIPanel" with the engine's component classes.
void RegisterPanelClass();

}  // namespace ui
