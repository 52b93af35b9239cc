#pragma once

#include <string>
#include <vector>

namespace Orvane::Networking::TestSupport {

// One address of this machine's own interfaces, as inet_ntop writes it.
struct OwnAddress {
  std::string text;
  bool v6 = false;
  // Loopback (127.0.0.0/8, ::1) or link-local (169.254.0.0/16, fe80::/10).
  bool loopbackOrLinkLocal = false;
};

// Every IPv4 and IPv6 address of this machine's interfaces (getifaddrs), as read now.
std::vector<OwnAddress> OwnAddresses();

}  // namespace Orvane::Networking::TestSupport
