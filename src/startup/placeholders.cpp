#include "startup/placeholders.h"

namespace Tarnwell::Placeholder {

namespace {

template <class T>
void RegisterUnlessTaken(const char* name) {
  // Because of this check a second registration pass changes nothing, and the order of calls
  // decides which class holds a name.
  if (!engine::ComponentClasses::Has(name)) engine::ComponentClasses::Register<T>(name);
}

}  // namespace

void RegisterPlaceholderComponents() { RegisterUnlessTaken<ResourceManager>("ResourceManager"); }

}  // namespace Tarnwell::Placeholder
