#pragma once

// The UI packages the game uses, from the catalogue
// "Assets/ResSource/VELL/VellPackageData.json": each entry names a package,
// where it is published and which packages it uses. Loading a package by
// name adds it with every package it depends on to the UI toolkit, counting
// one reference on each; unloading counts them down, and a check every
// 5 seconds removes the packages nobody counts on any more (the toolkit's
// timer service runs on real time, so a paused game still frees them).
//
// The catalogue is read on first use. A name or id that appears twice keeps
// its first entry (a warning names the repeat), so a half-edited catalogue
// still loads every package it listed first.
//
// Also chooses the UI's default font by language and sets up the toolkit
// (modal colour, the image loader class). Static; main thread only.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ResManager {

struct ExPackageDataItem {
  std::string pkgId;
  std::string pkgName;
  std::string publishName;
  std::vector<std::string> relations;  // ids of the packages this one uses
  int refCount = 0;
};

class ExUIPackage {
 public:
  static constexpr std::string_view kCataloguePath = "Assets/ResSource/VELL/VellPackageData.json";
  static constexpr std::string_view kLanguageConfigPath = "Assets/ResSource/Config/LanguageConfig.json";
  static constexpr std::string_view kPackageFolder = "Assets/ResSource/VELL/";
  // The second name every text field may use for the chosen font.
  static constexpr std::string_view kFontAlias = "GeForce";
  static constexpr float kUnusedCheckSeconds = 5;

  // Adds the package and its dependency closure, one reference on each.
  // Unknown names do nothing.
  static void LoadPackage(const std::string& pkgName);
  // One reference off each package of the closure. The removal is left to
  // the unused-package check, or with isImmediatelyRemove done now for the
  // packages whose count has reached 0; a package another loaded package
  // still counts on stays.
  static void UnloadPackage(const std::string& pkgName, bool isImmediatelyRemove = false);
  // One unused-package check now.
  static void ClearVellResNow();
  // Stops the check and forgets the catalogue and what was loaded (the
  // toolkit keeps its packages).
  static void ClearAllData();
  // Font, modal colour and image loader class of the toolkit.
  static void InitVellKit();
  static void ReloadVellFont();
  static void LazyInitData();
  // Logs, as one error, every relation of the given catalogue text that
  // points at a package other than the shared ones or the entry's own
  // resource package; nothing when all are proper.
  static void LogErrorRef(std::string_view catalogueJson);
  // Logs each package with a positive count.
  static void LogLoadedPackage();
  static std::string CreateExtensionUrl(std::string_view pkgName, std::string_view itemName);

  // ---- state, for tools and tests ----
  // The count of a catalogue package by name; -1 when not loaded or unknown.
  static int RefCount(const std::string& pkgName);
  static bool IsLoaded(const std::string& pkgName);
  static std::size_t LoadedCount();
  static bool UnusedCheckRunning();
  // The ids of a package's closure in load order (itself first, then depth first).
  static std::vector<std::string> Closure(const std::string& pkgName);

 private:
  static void CollectNeeds(const std::string& id);
  static void ChooseFont();
  static void StartUnusedCheck();
  static void StopUnusedCheck();
  static void AddToToolkit(const ExPackageDataItem& item);
  static void RemoveFromToolkit(const ExPackageDataItem& item);
  static ExPackageDataItem* ItemByName(const std::string& pkgName);
  static bool ReadCatalogue(std::string_view text);
};

}  // namespace ResManager
