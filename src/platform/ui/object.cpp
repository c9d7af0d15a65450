#include "ui/object.h"

#include <algorithm>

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

}  // namespace ui
