#pragma once

// A UI package: a named set of component designs (screens, panels, list
// items) that the toolkit builds objects from. Packages are added to a
// Toolkit from an asset path and found by id or by name.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

namespace detail {
struct PackageContent;
}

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
};

}  // namespace ui
