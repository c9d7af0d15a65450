/*
 * Counts references to UI packages and the packages they relate to, and adds them to or removes
 * them from the toolkit. A JSON catalogue, read on first need, gives each package's id, names and
 * relations; LoadPackage and UnloadPackage walk the closure of those relations and count its
 * members. A package whose count falls to zero is removed at once or left to a timed check. All of
 * this works on one shared State, so the program has a single set of counts. Reading the catalogue
 * also sets the toolkit's loader factory, so that is in place before LoadPackage adds anything.
 */
#include "resources/ex_ui_package.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

#include "assets/asset.h"
#include "assets/version_operations.h"
#include "assets/versions.h"

#include "engine/asset_types.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "net/url_manager.h"
#include "resources/ex_loader.h"
#include "resources/resource_mgr_ex.h"
#include "scripthost/lua_helper.h"
#include "ui/toolkit.h"

namespace ResManager {

namespace {

// The two maps are filled together, one id per name. An id in m_loadersById is a package handed to
// the toolkit, and a record's refCount has meaning only while its id is there.
struct State {
  std::map<std::string, std::string> m_idsByName;
  std::map<std::string, ExPackageDataItem> m_datasById;
  std::vector<std::string> m_needIds;  // in the order collected
  std::set<std::string> m_loadersById;
  ui::Timers::Id timer = 0;
  // The catalogue's asset stays loaded while the catalogue is in use.
  ResourceMgrEx::AssetHandle catalogueAsset;
};

State& S() {
  static State state;
  return state;
}

ui::Toolkit& Kit() { return ui::Toolkit::Default(); }

// With `keep` the asset stays loaded and its handle goes to `kept`, which must then not be null;
// the caller releases it. Without it `kept` is not touched and may be null. The text returned is a
// copy either way.
std::optional<std::string> ReadThroughAssets(std::string_view path, bool keep, ResourceMgrEx::AssetHandle* kept);

// The text of an asset, through the asset package; a package without
// manifests (or whose manifests do not list the file) still has it in its
// plain folder.
std::optional<std::string> ReadText(std::string_view path, bool keep, ResourceMgrEx::AssetHandle* kept) {
  if (std::optional<std::string> text = ReadThroughAssets(path, keep, kept)) return text;
  engine::Engine* current = engine::Engine::Current();
  return current != nullptr ? current->ReadContent(path) : std::nullopt;
}

std::optional<std::string> ReadThroughAssets(std::string_view path, bool keep, ResourceMgrEx::AssetHandle* kept) {
  ResourceMgrEx* resources = ResourceMgrEx::Instance();
  if (resources == nullptr) return std::nullopt;
  if (!keep) {
    const engine::Handle<engine::TextAsset> text = resources->LoadTextAsset(std::string(path), true);
    if (!text) return std::nullopt;
    return std::string(text->Text());
  }
  ResourceMgrEx::AssetHandle asset = resources->LoadAsset(std::string(path), engine::AssetType::Text);
  if (!asset) return std::nullopt;
  const auto* text = dynamic_cast<const engine::TextAsset*>(asset->Get(engine::AssetType::Text));
  if (text == nullptr) {
    ReleaseUnlessFailed(asset);
    return std::nullopt;
  }
  *kept = asset;
  return std::string(text->Text());
}

std::vector<std::string> Strings(const nlohmann::json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const nlohmann::json& each : value)
    if (each.is_string()) out.push_back(each.get<std::string>());
  return out;
}

std::string StringMember(const nlohmann::json& entry, const char* name) {
  const auto found = entry.find(name);
  return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

bool ExUIPackage::ReadCatalogue(std::string_view text) {
  const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
  if (!root.is_object() || !root.contains("target") || !root["target"].is_array()) {
    engine::Log::Error("VellPackageData is not a catalogue: an object with the array \"target\" is expected");
    return false;
  }
  State& s = S();
  for (const nlohmann::json& entry : root["target"]) {
    if (!entry.is_object()) continue;
    ExPackageDataItem item;
    item.pkgId = StringMember(entry, "pkgId");
    item.pkgName = StringMember(entry, "pkgName");
    item.publishName = StringMember(entry, "publishName");
    item.relations = Strings(entry.value("relations", nlohmann::json::array()));
    if (const auto count = entry.find("refCount"); count != entry.end() && count->is_number_integer())
      item.refCount = count->get<int>();
    if (item.pkgId.empty() || item.pkgName.empty()) {
      engine::Log::Warning("VellPackageData: an entry without pkgId or pkgName is skipped");
      continue;
    }
    // Either key being taken is enough to skip the entry; otherwise two names could share an id,
    // or a name could point to another package's record.
    if (s.m_idsByName.count(item.pkgName) != 0 || s.m_datasById.count(item.pkgId) != 0) {
      engine::Log::Warning("VellPackageData: package " + item.pkgName + " (" + item.pkgId +
                           ") is listed again; the first entry is kept");
      continue;
    }
    s.m_idsByName[item.pkgName] = item.pkgId;
    s.m_datasById[item.pkgId] = std::move(item);
  }
  return true;
}

void ExUIPackage::LazyInitData() {
  State& s = S();
  // Filled maps mean the work is done. A failed read leaves them empty, so the next call tries
  // again.
  if (!s.m_idsByName.empty()) return;
  std::optional<std::string> text = ReadText(kCataloguePath, true, &s.catalogueAsset);
  if (!text) {
    engine::Log::Error("VellPackageData == null");
    return;
  }
  if (!ReadCatalogue(*text)) return;
  InitVellKit();
}

ExPackageDataItem* ExUIPackage::ItemByName(const std::string& pkgName) {
  State& s = S();
  const auto id = s.m_idsByName.find(pkgName);
  if (id == s.m_idsByName.end()) return nullptr;
  const auto item = s.m_datasById.find(id->second);
  return item != s.m_datasById.end() ? &item->second : nullptr;
}

// Goes depth first and notes the id before following its relations, so packages that relate to
// each other in a circle end the recursion. Ids the catalogue does not know are left out.
void ExUIPackage::CollectNeeds(const std::string& id) {
  State& s = S();
  if (std::find(s.m_needIds.begin(), s.m_needIds.end(), id) != s.m_needIds.end()) return;
  const auto item = s.m_datasById.find(id);
  if (item == s.m_datasById.end()) return;
  s.m_needIds.push_back(id);
  for (const std::string& related : item->second.relations) CollectNeeds(related);
}

// If A relates to B and C, and B to C, this gives A, B, C, each once. An unknown name gives an
// empty list. The result is a copy, as the shared m_needIds is cleared by the next call.
std::vector<std::string> ExUIPackage::Closure(const std::string& pkgName) {
  LazyInitData();
  S().m_needIds.clear();
  if (const ExPackageDataItem* item = ItemByName(pkgName)) CollectNeeds(item->pkgId);
  return S().m_needIds;
}

void ExUIPackage::AddToToolkit(const ExPackageDataItem& item) {
  const std::string path = std::string(kPackageFolder) + item.publishName + "/" + item.publishName;
  // The description (and what it names) is read through the asset package,
  // as every asset of the game is.
  const ui::PackageSource throughAssets = [](std::string_view assetName) {
    return ReadText(assetName, false, nullptr);
  };
  if (Kit().AddPackage(path, throughAssets) == nullptr)
    engine::Log::Error("ExUIPackage: package " + item.pkgName + " could not be added from " + path);
}

void ExUIPackage::RemoveFromToolkit(const ExPackageDataItem& item) { Kit().RemovePackage(item.pkgId); }

// Each package of the closure gains one count. If A relates to B, loading A and then B leaves A at
// 1 and B at 2. A package at zero that still waits for the sweep is counted up again and not added
// twice.
void ExUIPackage::LoadPackage(const std::string& pkgName) {
  const std::vector<std::string> closure = Closure(pkgName);
  State& s = S();
  for (const std::string& id : closure) {
    ExPackageDataItem& item = s.m_datasById[id];
    if (s.m_loadersById.count(id) != 0) {
      ++item.refCount;
      continue;
    }
    item.refCount = 1;
    s.m_loadersById.insert(id);
    AddToToolkit(item);
  }
}

// Takes back one count from each loaded member of the closure, stopping at zero. After loading A
// and B as above, unloading A leaves A at 0 and B at 1. With `isImmediatelyRemove` the members now
// at zero leave the toolkit here; otherwise they stay until the timed check, and a load before
// that reuses them.
void ExUIPackage::UnloadPackage(const std::string& pkgName, bool isImmediatelyRemove) {
  const std::vector<std::string> closure = Closure(pkgName);
  if (closure.empty()) return;
  State& s = S();
  for (const std::string& id : closure) {
    if (s.m_loadersById.count(id) == 0) continue;
    ExPackageDataItem& item = s.m_datasById[id];
    if (item.refCount > 0) --item.refCount;
    if (isImmediatelyRemove && item.refCount == 0) {
      RemoveFromToolkit(item);
      s.m_loadersById.erase(id);
    }
  }
  if (!isImmediatelyRemove) StartUnusedCheck();
}

void ExUIPackage::ClearVellResNow() {
  State& s = S();
  // The ids are collected first, because erasing from the set while looping over it would
  // invalidate the loop's iterator.
  std::vector<std::string> unused;
  for (const std::string& id : s.m_loadersById)
    if (s.m_datasById[id].refCount == 0) unused.push_back(id);
  for (const std::string& id : unused) {
    RemoveFromToolkit(s.m_datasById[id]);
    s.m_loadersById.erase(id);
  }
  // The check goes on after a sweep that removed something and stops at the first that finds
  // nothing.
  if (unused.empty()) StopUnusedCheck();
}

// Starting anew replaces the running timer, so the interval counts from the latest unload.
void ExUIPackage::StartUnusedCheck() {
  StopUnusedCheck();
  S().timer = Kit().GetTimers().Add(kUnusedCheckSeconds, 0, [] { ClearVellResNow(); });
}

void ExUIPackage::StopUnusedCheck() {
  State& s = S();
  if (s.timer != 0) Kit().GetTimers().Remove(s.timer);
  s.timer = 0;
}

bool ExUIPackage::UnusedCheckRunning() { return S().timer != 0 && Kit().GetTimers().Exists(S().timer); }

// Forgets the records but does not remove packages from the toolkit. With the maps empty, the next
// LazyInitData reads the catalogue again.
void ExUIPackage::ClearAllData() {
  StopUnusedCheck();
  State& s = S();
  s.m_idsByName.clear();
  s.m_datasById.clear();
  s.m_needIds.clear();
  s.m_loadersById.clear();
  if (s.catalogueAsset) {
    // An engine that has gone took its loads with it.
    if (engine::Engine::Current() != nullptr) ReleaseUnlessFailed(s.catalogueAsset);
    s.catalogueAsset.reset();
  }
}

// A result of -1 means unknown or not loaded; 0 means still in the toolkit but no longer
// referenced, which IsLoaded counts as loaded.
int ExUIPackage::RefCount(const std::string& pkgName) {
  const ExPackageDataItem* item = ItemByName(pkgName);
  if (item == nullptr || S().m_loadersById.count(item->pkgId) == 0) return -1;
  return item->refCount;
}

bool ExUIPackage::IsLoaded(const std::string& pkgName) { return RefCount(pkgName) >= 0; }

std::size_t ExUIPackage::LoadedCount() { return S().m_loadersById.size(); }

void ExUIPackage::InitVellKit() {
  ReloadVellFont();
  Kit().SetModalLayerColor({0, 0, 0, 0.5f});
  Kit().SetLoaderFactory([] { return std::make_unique<ExLoader>(); });
}

namespace {

// The stored setting wins. Without one, a game key that begins with 130 gives hk and everything
// else, a missing url manager included, gives en.
std::string CurrentLanguage() {
  engine::Engine* current = engine::Engine::Current();
  std::string language = current != nullptr ? current->GetSettings().GetString("Language") : std::string();
  if (!language.empty()) return language;
  const auto* urls = dynamic_cast<const Tarnwell::UrlManager*>(Tarnwell::LuaHelper::GetUrlManager());
  const std::string gameKey = urls != nullptr ? urls->GetGameKey() : std::string();
  return gameKey.rfind("130", 0) == 0 ? "hk" : "en";
}

}  // namespace

void ExUIPackage::ReloadVellFont() {
  Kit().Fonts().Clear();
  // The language table may ship only inside a built-in bundle, which opens
  // once the version registry knows the package's manifests; early in the
  // start-up it does not yet, so the choice waits for its initialisation
  // (the login scene waits for the same one).
  std::shared_ptr<Strata::InitializeVersions> registry = Strata::Versions::Initialization();
  if (!registry && engine::Engine::Current() != nullptr) registry = Strata::Versions::InitializeAsync();
  if (registry && !registry->isDone()) {
    // ChooseFont reads the language when it runs, so a change made during the wait still counts.
    registry->completed.push_back([](Strata::Operation&) { ChooseFont(); });
    return;
  }
  ChooseFont();
}

void ExUIPackage::ChooseFont() {
  ui::FontRegistry& fonts = Kit().Fonts();
  const std::string language = CurrentLanguage();
  const std::optional<std::string> text = ReadText(kLanguageConfigPath, false, nullptr);
  if (!text) return;
  const nlohmann::json config = nlohmann::json::parse(*text, nullptr, false);
  if (!config.is_object() || !config.contains("en") || !config["en"].is_string()) {
    engine::Log::Error("LanguageConfig: an object with the font name under \"en\" is expected");
    return;
  }
  std::string font = config["en"].get<std::string>();
  // The en entry is required because it is the fallback: with en = A and hk = B, hk gives B and a
  // language not listed gives A.
  if (const auto chosen = config.find(language); chosen != config.end() && chosen->is_string())
    font = chosen->get<std::string>();
  fonts.SetDefault(font);
  fonts.Register(font, font);
  fonts.Register(std::string(kFontAlias), font);
}

// Reports relations to packages other than the two shared ones and the package's own resource
// package: Shop may relate to 资源_Shop, but 资源_Bag is reported. Relations come from the given text,
// names from the loaded catalogue; an id not found there is shown as it is.
void ExUIPackage::LogErrorRef(std::string_view catalogueJson) {
  const nlohmann::json root = nlohmann::json::parse(catalogueJson, nullptr, false);
  if (!root.is_object() || !root.contains("target") || !root["target"].is_array()) return;
  LazyInitData();
  const State& s = S();
  std::string report;
  for (const nlohmann::json& entry : root["target"]) {
    if (!entry.is_object()) continue;
    const std::string name = StringMember(entry, "pkgName");
    for (const std::string& relatedId : Strings(entry.value("relations", nlohmann::json::array()))) {
      const auto related = s.m_datasById.find(relatedId);
      const std::string relatedName = related != s.m_datasById.end() ? related->second.pkgName : relatedId;
      if (relatedName == "公共ICON" || relatedName == "资源_公共资源" || relatedName == "资源_" + name) continue;
      report += "资源引用不当 = " + name + " 引用到：" + relatedName + "\n";
    }
  }
  if (!report.empty()) engine::Log::Error(report);
}

void ExUIPackage::LogLoadedPackage() {
  const State& s = S();
  for (const std::string& id : s.m_loadersById) {
    const ExPackageDataItem& item = s.m_datasById.at(id);
    if (item.refCount > 0)
      engine::Log::Info("包 " + item.pkgName + " 正在被引用。个数 " + std::to_string(item.refCount));
  }
}

std::string ExUIPackage::CreateExtensionUrl(std::string_view pkgName, std::string_view itemName) {
  return ui::Toolkit::ItemUrl(pkgName, itemName);
}

}  // namespace ResManager
