#include "startup/placeholders.h"

#include "engine/log.h"
#include "scripthost/lua_manager.h"
#include "scripthost/util.h"
#include "framework/app_const.h"
#include "startup/app_facade.h"

namespace Tarnwell::Placeholder {

namespace {

template <class T>
void RegisterUnlessTaken(const char* name) {
  if (!engine::ComponentClasses::Has(name)) engine::ComponentClasses::Register<T>(name);
}

}  // namespace

void RegisterPlaceholderComponents() {
  RegisterUnlessTaken<ResourceManager>("ResourceManager");
  RegisterUnlessTaken<VideoManager>("VideoManager");
}

}  // namespace Tarnwell::Placeholder
