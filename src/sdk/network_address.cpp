/*
 * Collects the host's IPv4 addresses from getifaddrs and chooses the one to report.
 * ListInterfaceAddresses turns the platform's list into plain records, and PickIpAddress works on
 * such records alone, without asking the platform.
 */
#include "sdk/network_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace Vrox {

// The loopback address is skipped: a peer can never reach the device there.
std::string PickIpAddress(const std::vector<InterfaceAddress>& addresses) {
  // Each match overwrites the one before: loopback, A, B yields B.
  std::string last;
  for (const InterfaceAddress& address : addresses)
    if (address.ipv4 && !address.loopback && !address.text.empty()) last = address.text;
  return last;
}

std::vector<InterfaceAddress> ListInterfaceAddresses() {
  std::vector<InterfaceAddress> addresses;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return addresses;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // An interface without an address has a null ifa_addr, so that is tested before the family.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* ip = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (!inet_ntop(AF_INET, &ip->sin_addr, text, sizeof text)) continue;
    addresses.push_back({entry->ifa_name ? entry->ifa_name : "", true, (entry->ifa_flags & IFF_LOOPBACK) != 0, text});
  }
  freeifaddrs(list);
  return addresses;
}

}  // namespace Vrox
