#pragma once

// Version information for the scripts.

#include <string>

namespace Strata {

class StrataInfo {
 public:
  // The last registered manifest's version, empty when none is registered.
  static std::string GetVersion();
  // The content server's base URL.
  static std::string GetDownloadURL();
  // Nothing more is reported.
  static std::string GetInfo() { return {}; }
};

}  // namespace Strata
