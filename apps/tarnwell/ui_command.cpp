// `tarnwell ui --root DIR --package NAME --component NAME [--size WxH]
// [--url CHILD=URL]... [--model CHILD=TEMPLATE]... [--wait SECONDS] --out
// FILE.png`: one component of a
// UI package of an installed root, drawn as the screen would show it, for
// content authors checking a screen. The package is loaded by its catalogue
// name with the packages it uses, as the game loads it; the component's
// images are given real time to arrive (a web image from a development
// server, an asset image loaded over frames) before the picture is taken,
// and an image that has not arrived by then shows as a placeholder. Asset
// images come through the root's built-in manifests (an installed root, see
// `tarnwell install`). A placeholder given a model shows an instance of the
// content template, put in as a script would (PrefabLoader.AddShaderObject).
// Afterwards the component is let go and the texture
// cache swept, and the counts before and after the sweep are reported.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "assets/updater.h"
#include "assets/version_operations.h"
#include "assets/versions.h"
#include "cli.h"
#include "client_session.h"
#include "engine/engine.h"
#include "engine/image.h"
#include "engine/log.h"
#include "log_collector.h"
#include "picture.h"
#include "resources/ex_ui_package.h"
#include "resources/prefab_loader.h"
#include "resources/ui_texture_manager.h"
#include "startup/ui_link.h"
#include "ui/component.h"
#include "ui/toolkit.h"
#include "ui/ui_raster.h"

namespace Tarnwell::app {
namespace {

namespace fs = std::filesystem;
using ResManager::ExUIPackage;

constexpr engine::Color kBackground{0.18f, 0.18f, 0.2f, 1};

// CHILD=VALUE of --url and --model.
struct ChildValue {
  std::string child;  // a dot path of child names
  std::string value;
};

struct UiPictureOptions {
  std::string root;
  std::string package;  // the catalogue name
  std::string component;
  int width = 0, height = 0;  // 0: the component's own size
  std::vector<ChildValue> urls;
  std::vector<ChildValue> models;  // template names below "Assets/ResSource/", without ".prefab"
  double waitSeconds = 5;
  std::string out;
};

int Failed(const std::string& message) { return WorkFailed("ui", message); }

std::string Because(const LogCollector& log) {
  const std::string why = log.FirstError();
  return why.empty() ? std::string() : ": " + why;
}

void CollectOutsideLoaders(ui::Object& object, std::vector<ui::Loader*>& out) {
  if (auto* loader = dynamic_cast<ui::Loader*>(&object)) {
    if (!loader->Url().empty() && !ui::Loader::IsPackageUrl(loader->Url())) out.push_back(loader);
  }
  if (auto* component = dynamic_cast<ui::Component*>(&object)) {
    for (int i = 0; i < component->NumChildren(); ++i) CollectOutsideLoaders(*component->GetChildAt(i), out);
  }
}

bool Shown(const ui::Loader& loader) {
  const auto& texture = loader.GetTexture();
  return texture != nullptr && texture->Pixels() != nullptr;
}

// Frames until every outside image has arrived or the time is up; real time,
// since web images come over a real network. Returns how many arrived.
int WaitForImages(engine::Engine& engine, const std::vector<ui::Loader*>& loaders, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  const auto arrived = [&] {
    int count = 0;
    for (const ui::Loader* loader : loaders) count += Shown(*loader) ? 1 : 0;
    return count;
  };
  engine.Step();
  while (arrived() < static_cast<int>(loaders.size()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    engine.Step();
  }
  return arrived();
}

// The component fitted into the picture, centred; none when it has no size.
bool Fit(const ui::Object& screen, const UiPictureOptions& options, int& width, int& height, float& scale, float& left,
         float& top) {
  const float w = screen.Width(), h = screen.Height();
  if (w < 1 || h < 1) return false;
  width = options.width > 0 ? options.width : static_cast<int>(std::min(std::ceil(w), float(engine::Image::kMaxSide)));
  height =
      options.height > 0 ? options.height : static_cast<int>(std::min(std::ceil(h), float(engine::Image::kMaxSide)));
  scale = std::min(width / w, height / h);
  left = (width - w * scale) / 2;
  top = (height - h * scale) / 2;
  return true;
}

// The process-wide UI and asset state a run leaves behind goes with it.
struct UiStateReset {
  UiStateReset() { Clear(); }
  ~UiStateReset() { Clear(); }
  static void Clear() {
    ExUIPackage::ClearAllData();
    ui::Toolkit::Default().RemoveAllPackages();
    Strata::Versions::Reset();
  }
};

// The built-in manifests of the root registered, as the start-up does
// before anything loads; false after a bounded real time.
bool InitializeAssets(engine::Engine& engine) {
  Strata::Updater::EnsureCreated(engine);
  const auto initialize = Strata::Versions::InitializeAsync();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!initialize->isDone()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    engine.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return initialize->status == Strata::OperationStatus::Success;
}

int MakeUiPicture(const UiPictureOptions& options) {
  std::error_code ec;
  if (!fs::is_directory(options.root, ec)) return UsageError("ui", "root '" + options.root + "' is not a folder");
  LogCollector log("ui");
  // Absolute, so paths the runtime builds under the root (the web-image
  // cache) do not depend on the working folder.
  const std::string root = fs::absolute(options.root, ec).string();
  ClientSession session({.root = root, .luaDir = std::nullopt, .clock = engine::ClockKind::Virtual});
  engine::Engine& engine = session.Engine();
  Tarnwell::ConnectUiToolkit(engine);
  const UiStateReset reset;
  ui::Toolkit& toolkit = ui::Toolkit::Default();
  // Web images are fetched by worker actions handed back to the main thread,
  // as in the running game.
  engine.CreateObject("Loom")->AddComponent("LoomManager");
  if (!InitializeAssets(engine)) {
    engine::Log::Warning("the root's manifests could not be read; asset images show as placeholders");
  }

  ExUIPackage::LoadPackage(options.package);
  if (!ExUIPackage::IsLoaded(options.package)) {
    return Failed("the UI catalogue has no package named '" + options.package + "'" + Because(log));
  }
  ui::Package* package = toolkit.GetPackageByName(options.package);
  if (!package) return Failed("the UI package '" + options.package + "' cannot be read" + Because(log));
  if (!package->HasItem(options.component)) {
    return Failed("the UI package '" + options.package + "' has no component '" + options.component + "'");
  }
  std::unique_ptr<ui::Object> screen = toolkit.CreateObject(options.package, options.component);
  if (!screen) return Failed("the component '" + options.component + "' cannot be built" + Because(log));
  auto* component = dynamic_cast<ui::Component*>(screen.get());
  for (const ChildValue& override : options.urls) {
    auto* loader = component ? dynamic_cast<ui::Loader*>(component->GetChildByPath(override.child)) : nullptr;
    if (!loader) return Failed("the component '" + options.component + "' has no loader '" + override.child + "'");
    loader->SetUrl(override.value);
  }
  for (const ChildValue& model : options.models) {
    ui::Object* holder = component ? component->GetChildByPath(model.child) : nullptr;
    if (!holder) return Failed("the component '" + options.component + "' has no placeholder '" + model.child + "'");
    const auto wrapper = Tarnwell::PrefabLoader::AddShaderObject(nullptr, holder, model.value);
    if (wrapper->WrapTarget() == nullptr)
      return Failed("the model '" + model.value + "' cannot be shown" + Because(log));
  }
  std::vector<ui::Loader*> loaders;
  CollectOutsideLoaders(*screen, loaders);
  const int arrived = WaitForImages(engine, loaders, options.waitSeconds);

  int width = 0, height = 0;
  float scale = 1, left = 0, top = 0;
  if (!Fit(*screen, options, width, height, scale, left, top)) {
    return Failed("the component '" + options.component + "' has no size to draw");
  }
  engine::Image picture(width, height);
  picture.Fill(kBackground);
  ui::DrawObject(toolkit, *screen, picture, left, top, scale);
  const std::string png = picture.EncodePng();
  if (png.empty()) return Failed("the picture could not be encoded");
  if (std::string problem = engine::WriteFileAtomically(options.out, png); !problem.empty()) return Failed(problem);
  // Let go of the screen, as closing it would, and sweep the texture cache.
  screen.reset();
  engine.Step();
  ResManager::UiTextureManager& textures = ResManager::UiTextureManager::Instance();
  const std::size_t before = textures.CachedCount();
  textures.RemoveUnusedTexture();
  log.PrintWarnings();
  std::printf("wrote %s (%dx%d, %d of %zu outside images arrived; textures cached %zu, after the sweep %zu)\n",
              options.out.c_str(), width, height, arrived, loaders.size(), before, textures.CachedCount());
  return kExitOk;
}

}  // namespace

int RunUiCommand(const Args& args) {
  UiPictureOptions options;
  std::string size;
  std::vector<std::string> urls;
  std::vector<std::string> models;
  auto parser = CommandParser("ui", "Writes one component of a UI package as the screen shows it, as PNG.");
  parser->add_option("--root", options.root, "installed root")->required();
  parser->add_option("--package", options.package, "the package's name in the UI catalogue")->required();
  parser->add_option("--component", options.component, "the component to draw")->required();
  parser->add_option("--size", size, "picture size WxH (default: the component's size); the component is fitted in");
  parser->add_option("--url", urls, "CHILD=URL: show URL in the loader CHILD (a dot path), as a script would")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  parser
      ->add_option("--model", models,
                   "CHILD=TEMPLATE: show the content template TEMPLATE (below Assets/ResSource/, without .prefab) "
                   "in the placeholder CHILD, as a script would")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  parser->add_option("--wait", options.waitSeconds, "seconds of real time for images to arrive (default 5)")
      ->check(FiniteNonNegative());
  parser->add_option("--out", options.out, "PNG file to write")->required();
  if (std::optional<int> exit = ParseArguments(*parser, args)) return *exit;
  if (!size.empty() && !ParsePictureSize(size, options.width, options.height)) {
    return UsageError("ui", "--size needs WIDTHxHEIGHT in pixels (1 to 8192 each), not '" + size + "'");
  }
  if (options.waitSeconds > 600) return UsageError("ui", "--wait needs a number of seconds from 0 to 600");
  // The first entry that is no CHILD=VALUE, or nothing.
  const auto split = [](const std::vector<std::string>& given,
                        std::vector<ChildValue>& out) -> std::optional<std::string> {
    for (const std::string& each : given) {
      const std::size_t eq = each.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == each.size()) return each;
      out.push_back({each.substr(0, eq), each.substr(eq + 1)});
    }
    return std::nullopt;
  };
  if (const auto bad = split(urls, options.urls)) return UsageError("ui", "--url needs CHILD=URL, not '" + *bad + "'");
  if (const auto bad = split(models, options.models)) {
    return UsageError("ui", "--model needs CHILD=TEMPLATE, not '" + *bad + "'");
  }
  return MakeUiPicture(options);
}

}  // namespace Tarnwell::app
