#pragma once

// The device's IPv4 address as the SDK reports it.

#include <string>
#include <vector>

namespace Vrox {

struct InterfaceAddress {
  std::string interfaceName;
  bool ipv4 = false;      // an IPv4 unicast address
  bool loopback = false;  // on a loopback interface
  std::string text;       // dotted form
};

// Of the interfaces' IPv4 addresses in the platform's order, the last one not
// on a loopback interface, or "" when there is none.
std::string PickIpAddress(const std::vector<InterfaceAddress>& addresses);

// The host's addresses in the order the platform lists them.
std::vector<InterfaceAddress> ListInterfaceAddresses();

}  // namespace Vrox
