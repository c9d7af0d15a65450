/*
 * Reads the registry's current state on each call and keeps no copy, so answers follow later
 * manifest changes.
 */
#include "assets/strata_info.h"

#include "assets/manifest.h"
#include "assets/versions.h"

namespace Strata {

std::string StrataInfo::GetVersion() {
  if (Versions::Manifests.empty()) return {};
  return std::to_string(Versions::Manifests.back()->version);
}

std::string StrataInfo::GetDownloadURL() { return Versions::DownloadURL; }

}  // namespace Strata
