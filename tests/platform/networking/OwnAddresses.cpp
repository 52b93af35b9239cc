#include "tests/platform/networking/OwnAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>

#include <array>
#include <cstring>

namespace Orvane::Networking::TestSupport {

std::vector<OwnAddress> OwnAddresses() {
  std::vector<OwnAddress> addresses;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return addresses;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr) continue;
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (entry->ifa_addr->sa_family == AF_INET) {
      sockaddr_in v4{};
      std::memcpy(&v4, entry->ifa_addr, sizeof(v4));
      const auto host = ntohl(v4.sin_addr.s_addr);
      ::inet_ntop(AF_INET, &v4.sin_addr, text.data(), text.size());
      addresses.push_back({text.data(), false, (host >> 24) == 127 || (host >> 16) == 0xa9fe});
    } else if (entry->ifa_addr->sa_family == AF_INET6) {
      sockaddr_in6 v6{};
      std::memcpy(&v6, entry->ifa_addr, sizeof(v6));
      ::inet_ntop(AF_INET6, &v6.sin6_addr, text.data(), text.size());
      addresses.push_back(
          {text.data(), true,
           IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr) || IN6_IS_ADDR_LINKLOCAL(&v6.sin6_addr)});
    }
  }
  ::freeifaddrs(list);
  return addresses;
}

}  // namespace Orvane::Networking::TestSupport
