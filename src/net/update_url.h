#pragma once

// Checks the content server's base URL the account server sends before the
// update builds file URLs on it: an http or https address with a host and
// no credentials. A missing final "/" is added, since file URLs are the base
// followed directly by the platform folder.

#include <string>
#include <string_view>

namespace Tarnwell {

struct CheckedUpdateUrl {
  std::string url;      // the base URL ending with "/", empty when refused
  std::string problem;  // why it was refused, empty when taken; never repeats the URL
  bool ok() const { return problem.empty(); }
};

CheckedUpdateUrl CheckUpdateUrl(std::string_view url);

}  // namespace Tarnwell
