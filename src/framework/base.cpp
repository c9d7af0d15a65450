/*
 * Forwards manager lookups to the facade's static registry and message registration to the
 * process-wide controller, so base.h needs neither header; controller.h itself includes base.h.
 */
#include "framework/base.h"

#include "framework/controller.h"
#include "framework/facade.h"

namespace Tarnwell {

engine::Component* Base::FindRegistered(std::string_view registryName) { return Facade::FindManager(registryName); }

void Base::RegisterMessage(View& view, const std::vector<std::string>& names) {
  Controller::Instance().RegisterViewCommand(view, names);
}

void Base::RemoveMessage(View& view, const std::vector<std::string>& names) {
  Controller::Instance().RemoveViewCommand(view, names);
}

}  // namespace Tarnwell
