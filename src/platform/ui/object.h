#pragma once

// Things on a UI screen. The stand-in keeps their state (place, size, pivot,
// scale, rotation, alpha, visibility, text, image address) exactly as a real
// toolkit would; ui_raster.h draws them into pictures.
//
// Every UI object derives engine::Tracked, so code and scripts keep them
// through engine::Handle<ui::Object> and a destroyed object is never reached.
// Coordinates are in the toolkit's design units (see Toolkit content scale),
// y downwards, relative to the parent component.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/tracked.h"
#include "tween/tween.h"
#include "ui/display_object.h"
#include "ui/texture.h"

namespace ui {

class Component;
class GoWrapper;

class Object : public engine::Tracked {
 public:
  Object() = default;
  ~Object() override = default;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  Component* Parent() const { return parent_; }

  float X() const { return x_; }
  float Y() const { return y_; }
  void SetX(float x) { x_ = x; }
  void SetY(float y) { y_ = y; }
  void SetPosition(float x, float y) {
    x_ = x;
    y_ = y;
  }

  float Width() const { return width_; }
  float Height() const { return height_; }
  virtual void SetSize(float width, float height);

  // The pivot as fractions of the size (0.5, 0.5 is the centre). As an anchor
  // the position names where the pivot is, otherwise the top-left corner.
  float PivotX() const { return pivotX_; }
  float PivotY() const { return pivotY_; }
  bool PivotAsAnchor() const { return pivotAsAnchor_; }
  void SetPivot(float x, float y, bool asAnchor = false);

  float ScaleX() const { return scaleX_; }
  float ScaleY() const { return scaleY_; }
  void SetScale(float x, float y) {
    scaleX_ = x;
    scaleY_ = y;
  }

  // Degrees: `Rotation` turns in the screen's plane; the X and Y rotations
  // tilt the object in depth (a card turned about its vertical axis).
  float Rotation() const { return rotation_; }
  void SetRotation(float degrees) { rotation_ = degrees; }
  float RotationX() const { return rotationX_; }
  void SetRotationX(float degrees) { rotationX_ = degrees; }
  float RotationY() const { return rotationY_; }
  void SetRotationY(float degrees) { rotationY_ = degrees; }

  float Alpha() const { return alpha_; }
  void SetAlpha(float alpha) { alpha_ = alpha; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  // Whether touches reach it (and, for a component, what it holds); a bar
  // that only shows a value lets them through to what lies beneath.
  bool Touchable() const { return touchable_; }
  void SetTouchable(bool touchable) { touchable_ = touchable; }

  // A display object made outside the toolkit (display_object.h), shown
  // inside this one (a placeholder) over its own look; null for none.
  DisplayObject* NativeObject() const { return native_.get(); }
  // The display object when it is a T, else null.
  template <class T>
  T* NativeObjectAs() const {
    return dynamic_cast<T*>(native_.get());
  }
  void SetNativeObject(std::shared_ptr<DisplayObject> native) { native_ = std::move(native); }

  // The toolkit's running tween of each channel of the object (see
  // tweens.h), so a new one finds the old without a search.
  tween::Tweener& ChannelTween(int channel) { return tweens_[static_cast<std::size_t>(channel) % tweens_.size()]; }

  // The top-left corner in the parent's coordinates, whatever the pivot mode.
  float Left() const { return pivotAsAnchor_ ? x_ - pivotX_ * width_ : x_; }
  float Top() const { return pivotAsAnchor_ ? y_ - pivotY_ * height_ : y_; }

 private:
  friend class Component;
  std::string name_;
  Component* parent_ = nullptr;
  float x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  float pivotX_ = 0, pivotY_ = 0;
  bool pivotAsAnchor_ = false;
  float scaleX_ = 1, scaleY_ = 1;
  float rotation_ = 0, rotationX_ = 0, rotationY_ = 0;
  float alpha_ = 1;
  bool visible_ = true;
  bool touchable_ = true;
  std::shared_ptr<DisplayObject> native_;
  std::array<tween::Tweener, 3> tweens_;
};

enum class TextAlign { Left, Center, Right };

// A piece of text on screen, in one font, size and colour; with markup on,
// bracket tags ("[color=#ff0000]red[/color]", "[b]") style parts of it.
class TextField : public Object {
 public:
  const std::string& Text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

  // A name of the toolkit's font registry; empty: the default font.
  const std::string& Font() const { return font_; }
  void SetFont(std::string font) { font_ = std::move(font); }
  // In design units; never below 1.
  float FontSize() const { return fontSize_; }
  void SetFontSize(float size) { fontSize_ = size < 1 ? 1 : size; }
  engine::Color Color() const { return color_; }
  void SetColor(engine::Color color) { color_ = color; }
  TextAlign Align() const { return align_; }
  void SetAlign(TextAlign align) { align_ = align; }
  bool MarkupEnabled() const { return markup_; }
  void SetMarkupEnabled(bool enabled) { markup_ = enabled; }

 private:
  std::string text_;
  std::string font_;
  float fontSize_ = 24;
  engine::Color color_ = engine::Color::Black();
  TextAlign align_ = TextAlign::Left;
  bool markup_ = false;
};

// A plain shape: a rectangle filled with one colour (none by default, so a
// graph used as a hit area shows nothing).
class Graph : public Object {
 public:
  engine::Color Fill() const { return fill_; }
  void SetFill(engine::Color fill) { fill_ = fill; }

 private:
  engine::Color fill_{0, 0, 0, 0};
};

// A sprite of a package, stretched over the object's size and tinted.
class Image : public Object {
 public:
  // "ui://package/sprite"; empty shows nothing.
  const std::string& Sprite() const { return sprite_; }
  void SetSprite(std::string url) { sprite_ = std::move(url); }
  engine::Color Tint() const { return tint_; }
  void SetTint(engine::Color tint) { tint_ = tint; }

 private:
  std::string sprite_;
  engine::Color tint_ = engine::Color::White();
};

// Shows an image (or other content) given by address: "ui://package/item"
// for a package's own content, anything else for content from outside the
// toolkit, which a subclass fetches (the toolkit can be told which class to
// make for every loader, see Toolkit::SetLoaderFactory).
//
// The extension points: LoadExternal fetches outside content and reports it
// with OnExternalLoadSuccess or OnExternalLoadFailure (now or on a later
// frame); FreeExternal lets go of it; LoadFromPackage may pick another item
// before the package content is taken.
class Loader : public Object {
 public:
  ~Loader() override = default;

  const std::string& Url() const { return url_; }
  // Changing the address lets go of the old outside content first.
  void SetUrl(std::string url);
  // The toolkit's other name for the address.
  const std::string& Icon() const { return url_; }
  void SetIcon(std::string url) { SetUrl(std::move(url)); }

  // Whether outside content is currently held (set by subclasses).
  bool HasExternalContent() const { return hasExternal_; }
  // The texture shown: the outside content reported last, or null.
  const std::shared_ptr<Texture>& GetTexture() const { return texture_; }
  // The package item shown ("ui://package/item"), empty for outside content.
  const std::string& PackageItem() const { return packageItem_; }

  static bool IsPackageUrl(std::string_view url) { return url.starts_with("ui://"); }

 protected:
  // Called for an address that is not a package address; a subclass starts
  // fetching it and reports the outcome.
  virtual void LoadExternal() {}
  // Called before the address changes while outside content is held, with
  // the texture shown (may be null).
  virtual void FreeExternal(const std::shared_ptr<Texture>& texture) { (void)texture; }
  // Called for a package address; the toolkit's own loading is
  // LoadPackageItem, which an override calls with the item it settles on.
  virtual void LoadFromPackage(const std::string& itemUrl) { LoadPackageItem(itemUrl); }
  void LoadPackageItem(const std::string& itemUrl) { packageItem_ = itemUrl; }

  void OnExternalLoadSuccess(std::shared_ptr<Texture> texture);
  void OnExternalLoadFailure();
  void SetExternalContentLoaded(bool loaded) { hasExternal_ = loaded; }

 private:
  std::string url_;
  std::string packageItem_;
  std::shared_ptr<Texture> texture_;
  bool hasExternal_ = false;
};

// A loader for 3D content: shows a scene object through a wrapper of its own
// (its display object), the content's size in design units fitted into the
// loader's size with its aspect kept, centred.
class Loader3D : public Object {
 public:
  Loader3D();
  // Null when none is shown or it was destroyed.
  engine::Object* WrapTarget() const;
  // Shows `target` (null: nothing) as content of `width` x `height`, leaving
  // the one shown before alone.
  void SetWrapTarget(engine::Object* target, bool cloneMaterial, float width, float height);
  float ContentWidth() const { return contentWidth_; }
  float ContentHeight() const { return contentHeight_; }
  void SetSize(float width, float height) override;
  GoWrapper& Wrapper() { return *wrapper_; }

 private:
  void FitContent();
  std::shared_ptr<GoWrapper> wrapper_;
  float contentWidth_ = 0, contentHeight_ = 0;
};

}  // namespace ui
