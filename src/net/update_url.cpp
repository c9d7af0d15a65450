#include "net/update_url.h"

#include <algorithm>
#include <cctype>

namespace Tarnwell {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

bool HasControlOrSpace(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative without the cast and count as
    // control characters.
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
  });
}

// The port after the host: digits only, 1..65535.
bool IsPort(std::string_view text) {
  // The length limit also keeps std::stoi from overflowing: at most 99999 reaches it.
  if (text.empty() || text.size() > 5) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const int port = std::stoi(std::string(text));
  return port >= 1 && port <= 65535;
}

CheckedUpdateUrl Refused(std::string problem) { return {{}, std::move(problem)}; }

}  // namespace

CheckedUpdateUrl CheckUpdateUrl(std::string_view url) {
  if (url.empty()) return Refused("the update address is missing");
  if (HasControlOrSpace(url)) return Refused("the update address holds spaces or control characters");
  std::size_t schemeLength = 0;
  if (StartsWithNoCase(url, "http://")) {
    schemeLength = 7;
  } else if (StartsWithNoCase(url, "https://")) {
    schemeLength = 8;
  } else {
    return Refused("the update address is not an http or https address");
  }
  const std::string_view rest = url.substr(schemeLength);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return Refused("the update address carries credentials");
  std::string_view host = authority;
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    // A bracket closing at index 1 means "[]", an empty host.
    if (close == std::string_view::npos || close == 1) return Refused("the update address has no host");
    const std::string_view after = host.substr(close + 1);
    if (!after.empty() && (!after.starts_with(':') || !IsPort(after.substr(1)))) {
      return Refused("the update address has a bad port");
    }
  } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
    // Everything after the first colon must be the port, so an IPv6 address without brackets, such
    // as "::1", is refused here.
    if (!IsPort(host.substr(colon + 1))) return Refused("the update address has a bad port");
    // An authority such as ":80" leaves an empty host, which the next test refuses.
    host = host.substr(0, colon);
  }
  if (host.empty()) return Refused("the update address has no host");
  // File paths are appended to the end of the base, where a query or fragment would swallow them.
  if (rest.find_first_of("?#") != std::string_view::npos) {
    return Refused("the update address carries a query or fragment");
  }
  std::string checked(url);
  if (!checked.ends_with('/')) checked += '/';
  return {checked, {}};
}

}  // namespace Tarnwell
