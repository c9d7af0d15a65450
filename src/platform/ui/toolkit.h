#pragma once

// The UI toolkit: its packages, the screen root with its windows, the
// content scale that maps a design resolution onto the screen, and the timer
// service that also plays transitions. The runtime uses one (`Default`),
// which the frame loop updates with real time (see engine_link.h); tests
// make their own. Main thread only.
//
// Windows and lists made with a toolkit must not be used after it is gone;
// transitions notice and stop.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/component.h"
#include "ui/fonts.h"
#include "ui/object.h"
#include "ui/package.h"
#include "ui/timers.h"
#include "ui/window.h"

namespace ui {

// Where package content comes from: the bytes of an asset by name (the
// package's asset path plus the extension of the part asked for), or none.
using PackageSource = std::function<std::optional<std::string>(std::string_view assetName)>;

// How the design resolution is fitted to the screen.
enum class ScreenMatchMode {
  MatchWidthOrHeight,  // the whole design fits the screen
  MatchWidth,
  MatchHeight,
};

class Toolkit {
 public:
  Toolkit();
  ~Toolkit();
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

  static Toolkit& Default();

  // ---- packages ----
  void SetPackageSource(PackageSource source) { source_ = std::move(source); }
  // Adds the package whose content lies at `assetPath` (read through the
  // package source, or the given one). Adding a path or an id that is
  // already there returns that package. Null, with an error logged, when its
  // content is missing or malformed, or its name is taken by another package.
  Package* AddPackage(std::string_view assetPath);
  Package* AddPackage(std::string_view assetPath, const PackageSource& source);
  // By id, name or asset path; false when there was none. Objects built
  // from it stay as they are.
  bool RemovePackage(std::string_view idOrName);
  void RemoveAllPackages();
  Package* GetPackageById(std::string_view id) const;
  Package* GetPackageByName(std::string_view name) const;
  std::vector<Package*> Packages() const;

  // A new object built from a package's item, or null (logged) when the
  // package or the item is unknown.
  std::unique_ptr<Object> CreateObject(std::string_view packageName, std::string_view itemName);
  // The same from an address "ui://package/item" (package by name or id).
  std::unique_ptr<Object> CreateObjectFromUrl(std::string_view url);
  template <class T>
  std::unique_ptr<T> Create(std::string_view packageName, std::string_view itemName) {
    auto object = CreateObject(packageName, itemName);
    if (auto* typed = dynamic_cast<T*>(object.get())) {
      object.release();
      return std::unique_ptr<T>(typed);
    }
    return nullptr;
  }
  // The sprite of an address "ui://package/sprite" (package by name or id).
  std::optional<SpriteFrame> FindSprite(std::string_view url) const;
  static std::string ItemUrl(std::string_view packageName, std::string_view itemName) {
    return "ui://" + std::string(packageName) + "/" + std::string(itemName);
  }

  // The class every loader the toolkit builds is made of; empty: plain Loader.
  void SetLoaderFactory(std::function<std::unique_ptr<Loader>()> factory) { loaderFactory_ = std::move(factory); }
  std::unique_ptr<Loader> MakeLoader() const;

  // ---- text ----
  FontRegistry& Fonts() { return fonts_; }
  const FontRegistry& Fonts() const { return fonts_; }
  void SetModalLayerColor(ModalColor color) { modalColor_ = color; }
  ModalColor ModalLayerColor() const { return modalColor_; }

  // ---- screen ----
  Root& GetRoot() { return root_; }
  const Root& GetRoot() const { return root_; }
  // The screen in pixels; the root's size is the screen over the content scale.
  void SetScreenSize(float width, float height);
  // Fits a design resolution to the screen: the content scale factor is the
  // screen over the design (per the mode) and the root takes design units.
  void SetContentScaleFactor(int designWidth, int designHeight,
                             ScreenMatchMode mode = ScreenMatchMode::MatchWidthOrHeight);
  float ContentScaleFactor() const { return scale_; }
  // The design resolution last set; 0 while there is none.
  int DesignWidth() const { return designWidth_; }
  int DesignHeight() const { return designHeight_; }
  float ScreenWidth() const { return screenWidth_; }
  float ScreenHeight() const { return screenHeight_; }

  // ---- time ----
  Timers& GetTimers() { return *timers_; }
  std::weak_ptr<Timers> SharedTimers() const { return timers_; }
  // Advances timers and transitions by real seconds.
  void Update(float unscaledDelta);

 private:
  void Rescale();
  Package* FindPackage(const std::function<bool(const Package&)>& matches) const;
  static void ReadAtlases(Package& package, const PackageSource& source);

  PackageSource source_;
  std::vector<std::unique_ptr<Package>> packages_;
  std::function<std::unique_ptr<Loader>()> loaderFactory_;
  FontRegistry fonts_;
  ModalColor modalColor_;
  std::shared_ptr<Timers> timers_;  // shared so transitions can tell when it is gone
  Root root_;
  float screenWidth_ = 1080, screenHeight_ = 1920;
  int designWidth_ = 0, designHeight_ = 0;
  ScreenMatchMode matchMode_ = ScreenMatchMode::MatchWidthOrHeight;
  float scale_ = 1;
};

}  // namespace ui
