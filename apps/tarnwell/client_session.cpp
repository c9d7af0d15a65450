/*
 * Sets up and tears down one client run around an engine. The constructor registers components and
 * clears process-wide state before making the engine, Start() loads the first scene and messages
 * its objects, and the destructor undoes the run in order. Because that state is shared by the
 * process, sessions should follow one another, not overlap.
 */
#include "client_session.h"

#include <filesystem>

#include "assets/versions.h"
#include "startup/asset_loading_install.h"
#include "engine/log.h"
#include "net/mina_main.h"
#include "scripthost/script_host_components.h"
#include "framework/app_const.h"
#include "startup/app_facade.h"
#include "startup/startup_components.h"

namespace Tarnwell::app {
namespace {

void RegisterRuntimeComponents() {
  Tarnwell::RegisterStartupComponents();
  Tarnwell::RegisterScriptHostComponents();
  Mina::RegisterNetComponents();
  // Scenes, templates and scripts come through the asset package's
  // reference-counted loader; a root without its settings asset still reads
  // the plain package folder.
  Strata::InstallAssetLoading();
}

engine::EngineOptions EngineOptionsFor(const ClientOptions& options) {
  engine::EngineOptions engineOptions{.root = options.root, .clock = options.clock};
  if (options.luaDir) {
    // Made absolute here, so a relative folder is resolved against the directory current at
    // construction.
    engineOptions.launchArguments["lua-dir"] = std::filesystem::absolute(*options.luaDir).string();
  }
  if (options.development) {
    engineOptions.launchArguments.emplace(std::string(Strata::Versions::kDevelopmentModeArgument), std::string("1"));
  }
  return engineOptions;
}

}  // namespace

// The log switch is read in the initialiser list, before anything in the body can change it.
ClientSession::ClientSession(const ClientOptions& options) : logWasEnabled_(engine::Log::Enabled()) {
  RegisterRuntimeComponents();
  AppFacade::Reset();
  Tarnwell::AppConst::ResetRuntimeValues();
  engine_ = std::make_unique<engine::Engine>(EngineOptionsFor(options));
}

ClientSession::~ClientSession() {
  // Shutdown runs while engine_ still points to the engine; the facade is reset only once the
  // engine is gone.
  engine_->Shutdown();
  engine_.reset();
  AppFacade::Reset();
  engine::Log::SetEnabled(logWasEnabled_);
}

bool ClientSession::Start() {
  if (!engine_->LoadScene(kStartUpScene)) return false;
  for (engine::Object* object : engine_->AllObjects()) {
    // An object whose handle tests false is skipped, and Start() still returns true.
    engine::Handle<engine::Object> alive(object);
    if (alive) alive->SendMessage(kStartUpMessage);
  }
  return true;
}

}  // namespace Tarnwell::app
