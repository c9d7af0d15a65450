#pragma once

// The asset package's start-up component: when it starts it installs the
// asset-path alias rule, keeps its object across scene loads and initialises
// the version registry from the package manifests; optionally it then
// fetches the server manifests and registers them. Every frame it sets the
// package logger's switch. Scene fields: "downloadURL", "autoUpdate",
// "loggable", "keys", "loadMode" (0, 1 or 2).

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/component.h"
#include "engine/task.h"

namespace Strata {

enum class LoadMode { LoadByName = 0, LoadByNameWithoutExtension = 1, LoadByCustom = 2 };

class Startup final : public engine::Component {
 public:
  static constexpr const char* kDefaultDownloadURL = "http://127.0.0.1:7888/Bundles/";

  std::string downloadURL = kDefaultDownloadURL;
  bool autoUpdate = false;
  bool loggable = true;
  std::vector<std::string> keys = {"Scenes", "Prefabs"};
  LoadMode loadMode = LoadMode::LoadByNameWithoutExtension;
  std::vector<std::function<void()>> onFinished;

  // The alias of an asset path under a load mode: when one of the keys
  // occurs in the path, its file name (with or without extension); else none.
  static std::string AliasFor(const std::string& path, const std::vector<std::string>& keys, LoadMode mode);

  // Whether the start-up sequence has run to its end.
  bool finished() const { return finished_; }

  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  void OnStart() override;
  void OnUpdate() override;

 private:
  engine::Task Run();
  void InstallAliasRule();
  bool finished_ = false;
};

}  // namespace Strata
