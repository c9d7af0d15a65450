/*
 * Keeps the list of loaded packages, builds objects and finds sprites from it, and fits the root
 * to the screen. Package text and atlas images both come through a source callback, and a package
 * joins the list only after its description has parsed and its id and name have been checked.
 * Screen size and design size are stored separately, and a change to either recomputes the one
 * scale and the root's size. Time is passed straight on to the timer service.
 */
#include "ui/toolkit.h"

#include <algorithm>

#include "engine/log.h"
#include "ui/package_content.h"

namespace ui {

// Rescale gives the root a size before anyone reports a screen: with no design resolution the
// scale is 1, so it starts at the default 1080 x 1920.
Toolkit::Toolkit() : timers_(std::make_shared<Timers>()) { Rescale(); }

Toolkit::~Toolkit() = default;

Toolkit& Toolkit::Default() {
  static Toolkit toolkit;
  return toolkit;
}

// ---- packages ----

Package* Toolkit::AddPackage(std::string_view assetPath) { return AddPackage(assetPath, source_); }

Package* Toolkit::AddPackage(std::string_view assetPath, const PackageSource& source) {
  // Checked before reading, so adding a path again never calls the source.
  if (Package* same = FindPackage([&](const Package& p) { return p.AssetPath() == assetPath; })) return same;
  const std::string descriptionName = std::string(assetPath) + ".json";
  // An empty source takes the same path as a missing asset.
  const std::optional<std::string> text = source ? source(descriptionName) : std::nullopt;
  if (!text) {
    engine::Log::Error("UI package not found: " + descriptionName);
    return nullptr;
  }
  std::string problem;
  auto content = detail::ParsePackage(*text, &problem);
  if (!content) {
    engine::Log::Error("UI package " + descriptionName + " is malformed: " + problem);
    return nullptr;
  }
  // The id is known only after parsing. It is compared before the name, since the same package
  // reached by another path would otherwise fail as a name clash. The freshly parsed content is
  // dropped.
  if (Package* same = GetPackageById(content->id)) return same;
  if (GetPackageByName(content->name)) {
    engine::Log::Error("UI package " + descriptionName + ": another package is already named " + content->name);
    return nullptr;
  }
  auto package = std::unique_ptr<Package>(new Package(std::string(assetPath), std::move(content)));
  ReadAtlases(*package, source);
  packages_.push_back(std::move(package));
  // The list holds owning pointers, so this address stays valid while the list grows, until the
  // package is removed.
  return packages_.back().get();
}

// A path "ui/Main" with an atlas "a0" asks for "ui/Main_a0.png". The source is called unchecked
// because AddPackage has already read the description through it.
void Toolkit::ReadAtlases(Package& package, const PackageSource& source) {
  for (const std::string& atlas : package.Content().atlases) {
    const std::string assetName = package.AssetPath() + "_" + atlas + ".png";
    const std::optional<std::string> bytes = source(assetName);
    std::string problem = "not found";
    std::optional<engine::Image> image = bytes ? engine::Image::DecodePng(*bytes, &problem) : std::nullopt;
    if (!image) {
      engine::Log::Error("UI package " + package.Name() + ": atlas " + assetName + " cannot be read: " + problem);
      // A bad atlas costs only itself: the others are still read and the package is still added.
      continue;
    }
    package.atlases_.emplace(atlas, std::move(*image));
  }
}

std::optional<SpriteFrame> Toolkit::FindSprite(std::string_view url) const {
  if (!url.starts_with("ui://")) return std::nullopt;
  url.remove_prefix(5);
  const auto slash = url.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  Package* package = GetPackageByName(url.substr(0, slash));
  if (!package) package = GetPackageById(url.substr(0, slash));
  return package ? package->FindSprite(url.substr(slash + 1)) : std::nullopt;
}

Package* Toolkit::FindPackage(const std::function<bool(const Package&)>& matches) const {
  auto it = std::find_if(packages_.begin(), packages_.end(), [&](const auto& p) { return matches(*p); });
  return it == packages_.end() ? nullptr : it->get();
}

bool Toolkit::RemovePackage(std::string_view idOrName) {
  Package* package = FindPackage(
      [&](const Package& p) { return p.Id() == idOrName || p.Name() == idOrName || p.AssetPath() == idOrName; });
  if (!package) return false;
  // Erased by address, so just the first match goes even if another package's id equals this one's
  // name. Pointers handed out for it dangle afterwards.
  std::erase_if(packages_, [package](const auto& p) { return p.get() == package; });
  return true;
}

void Toolkit::RemoveAllPackages() { packages_.clear(); }

Package* Toolkit::GetPackageById(std::string_view id) const {
  return FindPackage([&](const Package& p) { return p.Id() == id; });
}

Package* Toolkit::GetPackageByName(std::string_view name) const {
  return FindPackage([&](const Package& p) { return p.Name() == name; });
}

std::vector<Package*> Toolkit::Packages() const {
  std::vector<Package*> all;
  for (const auto& package : packages_) all.push_back(package.get());
  return all;
}

std::unique_ptr<Object> Toolkit::CreateObject(std::string_view packageName, std::string_view itemName) {
  Package* package = GetPackageByName(packageName);
  if (!package) package = GetPackageById(packageName);
  std::unique_ptr<Object> object = package ? detail::BuildItem(package->Content(), itemName, *this) : nullptr;
  // An item that is there but was refused has had its reason logged.
  if (!object && !(package && package->HasItem(itemName))) {
    engine::Log::Error("UI item not found: " + ItemUrl(packageName, itemName));
  }
  return object;
}

std::unique_ptr<Object> Toolkit::CreateObjectFromUrl(std::string_view url) {
  constexpr std::string_view kScheme = "ui://";
  const auto slash = url.find('/', kScheme.size());
  if (!url.starts_with(kScheme) || slash == std::string_view::npos) {
    engine::Log::Error("UI address malformed: " + std::string(url));
    return nullptr;
  }
  return CreateObject(url.substr(kScheme.size(), slash - kScheme.size()), url.substr(slash + 1));
}

std::unique_ptr<Loader> Toolkit::MakeLoader() const {
  if (loaderFactory_) {
    // A factory may decline by returning null; the plain loader then steps in.
    if (auto loader = loaderFactory_()) return loader;
  }
  return std::make_unique<Loader>();
}

// ---- screen ----

void Toolkit::SetScreenSize(float width, float height) {
  // At least one pixel each way keeps the scale above zero, because Rescale divides by it.
  screenWidth_ = std::max(width, 1.0f);
  screenHeight_ = std::max(height, 1.0f);
  Rescale();
}

void Toolkit::SetContentScaleFactor(int designWidth, int designHeight, ScreenMatchMode mode) {
  designWidth_ = std::max(designWidth, 0);
  designHeight_ = std::max(designHeight, 0);
  matchMode_ = mode;
  Rescale();
}

// For a 1080 x 1920 screen and a 720 x 1440 design, the ratios are 1.5 and 1.33.
// MatchWidthOrHeight takes 1.33 and the root becomes 810 x 1440; MatchWidth takes 1.5 and gives
// 720 x 1280. If either design side is 0, the scale stays 1.
void Toolkit::Rescale() {
  scale_ = 1;
  if (designWidth_ > 0 && designHeight_ > 0) {
    const float byWidth = screenWidth_ / static_cast<float>(designWidth_);
    const float byHeight = screenHeight_ / static_cast<float>(designHeight_);
    switch (matchMode_) {
      case ScreenMatchMode::MatchWidthOrHeight: scale_ = std::min(byWidth, byHeight); break;
      case ScreenMatchMode::MatchWidth: scale_ = byWidth; break;
      case ScreenMatchMode::MatchHeight: scale_ = byHeight; break;
    }
  }
  root_.SetSize(screenWidth_ / scale_, screenHeight_ / scale_);
}

// ---- time ----

void Toolkit::Update(float unscaledDelta) { timers_->Update(unscaledDelta); }

}  // namespace ui
