#include "startup/placeholders.h"

#include "engine/log.h"
#include "scripthost/lua_manager.h"
#include "scripthost/util.h"
#include "framework/app_const.h"
#include "startup/app_facade.h"

namespace Tarnwell::Placeholder {

void DownloadView::LoadMainUI() {
  engine::Log::Warning("===--DownloadView LoadMainUI ");
  AppFacade& facade = AppFacade::Instance();
  if (auto* host = facade.GetManager<LuaManager>(ManagerName::Lua)) {
    if (host->InitStart(isDownNewFile)) {
      Util::CallMethod("GlobalFunc", "GoToLoginUI");
    } else {
      Destroy();
    }
  } else {
    engine::Log::Error("DownloadView: no \"LuaManager\" is registered; the scripts cannot start");
  }
  Util::CallMethod("GlobalFunc", "UpdateFlag", isDownNewFile);
  isDownNewFile = false;
  if (auto* levels = facade.GetManager<LevelManager>(ManagerName::Level)) levels->UnDoLoading();
}

namespace {

template <class T>
void RegisterUnlessTaken(const char* name) {
  if (!engine::ComponentClasses::Has(name)) engine::ComponentClasses::Register<T>(name);
}

}  // namespace

void RegisterPlaceholderComponents() {
  RegisterUnlessTaken<LevelManager>("LevelManager");
  RegisterUnlessTaken<ResourceManager>("ResourceManager");
  RegisterUnlessTaken<DownloadView>("DownloadView");
}

}  // namespace Tarnwell::Placeholder
