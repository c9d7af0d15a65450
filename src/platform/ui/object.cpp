/*
 * Applies the rules behind the plain setters of the UI objects. Sizes never go below zero. A
 * loader drops its old content when the address changes, then takes the package or the outside
 * path by prefix; a 3D loader refits its wrapper after each change of content or size.
 */
#include "ui/object.h"

#include <algorithm>

#include "ui/go_wrapper.h"

namespace ui {

void Object::SetSize(float width, float height) {
  width_ = std::max(width, 0.0f);
  height_ = std::max(height, 0.0f);
}

void Object::SetPivot(float x, float y, bool asAnchor) {
  pivotX_ = x;
  pivotY_ = y;
  pivotAsAnchor_ = asAnchor;
}

void Loader::SetUrl(std::string url) {
  if (url == url_) return;
  if (hasExternal_) {
    // Runs before the reset below, so the subclass still receives the texture it has to let go.
    FreeExternal(texture_);
    hasExternal_ = false;
  }
  texture_.reset();
  packageItem_.clear();
  url_ = std::move(url);
  if (url_.empty()) return;
  if (IsPackageUrl(url_)) {
    LoadFromPackage(url_);
  } else {
    LoadExternal();
  }
}

void Loader::OnExternalLoadSuccess(std::shared_ptr<Texture> texture) {
  texture_ = std::move(texture);
  hasExternal_ = true;
}

void Loader::OnExternalLoadFailure() {
  texture_.reset();
  hasExternal_ = false;
}

Loader3D::Loader3D() : wrapper_(std::make_shared<GoWrapper>()) { SetNativeObject(wrapper_); }

engine::Object* Loader3D::WrapTarget() const { return wrapper_->WrapTarget(); }

void Loader3D::SetWrapTarget(engine::Object* target, bool cloneMaterial, float width, float height) {
  wrapper_->SetWrapTarget(target, cloneMaterial);
  contentWidth_ = std::max(width, 0.0f);
  contentHeight_ = std::max(height, 0.0f);
  FitContent();
}

void Loader3D::SetSize(float width, float height) {
  Object::SetSize(width, height);
  FitContent();
}

void Loader3D::FitContent() {
  if (contentWidth_ <= 0 || contentHeight_ <= 0) {
    wrapper_->SetScale(1, 1);
    return;
  }
  // The smaller ratio keeps the aspect: content of 200 x 100 in a 100 x 100 loader gives min(0.5,
  // 1) = 0.5.
  const float scale = std::min(Width() / contentWidth_, Height() / contentHeight_);
  wrapper_->SetScale(scale, scale);
}

}  // namespace ui
