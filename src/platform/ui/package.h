#pragma once

// A UI package: a named set of component designs (screens, panels, list
// items) that the toolkit builds objects from. Packages are added to a
// Toolkit from an asset path and found by id or by name.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/image.h"

namespace ui {

namespace detail {
struct PackageContent;
}

// Where a sprite's pixels are: a rectangle of one of its package's atlases
// (x, y from the atlas's top left). `atlas` is null when the atlas could not
// be read; the sprite is then drawn as a placeholder.
struct SpriteFrame {
  const engine::Image* atlas = nullptr;
  int x = 0, y = 0, width = 0, height = 0;
};

class Package {
 public:
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  const std::string& Id() const { return id_; }
  const std::string& Name() const { return name_; }
  // Where it was added from.
  const std::string& AssetPath() const { return assetPath_; }
  // Ids of the packages whose content this one uses.
  const std::vector<std::string>& Dependencies() const { return dependencies_; }

  bool HasItem(std::string_view itemName) const;
  std::vector<std::string> ItemNames() const;
  // Sprites are the package's images, cut from its atlases.
  bool HasSprite(std::string_view spriteName) const;
  std::optional<SpriteFrame> FindSprite(std::string_view spriteName) const;

  // The designs as read; for the toolkit's own builder.
  const detail::PackageContent& Content() const { return *content_; }

 private:
  friend class Toolkit;
  Package(std::string assetPath, std::unique_ptr<detail::PackageContent> content);

  std::string assetPath_;
  std::string id_;
  std::string name_;
  std::vector<std::string> dependencies_;
  std::unique_ptr<detail::PackageContent> content_;
  std::map<std::string, engine::Image, std::less<>> atlases_;  // the atlases that could be read
};

}  // namespace ui
