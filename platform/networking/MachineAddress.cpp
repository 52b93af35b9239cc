#include "platform/networking/MachineAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace Orvane::Networking {
namespace {

// An IP address with IPv4-mapped IPv6 addresses taken as the IPv4 address they carry.
struct IpAddress {
  bool v4 = false;
  std::uint32_t v4HostOrder = 0;
  std::array<unsigned char, 16> v6{};

  bool operator==(const IpAddress&) const = default;
};

constexpr std::array<unsigned char, 12> kMappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
constexpr std::uint32_t kLimitedBroadcast = 0xffffffffu;

std::optional<IpAddress> ipAddress(const sockaddr* address, socklen_t length) {
  if (address == nullptr || length < static_cast<socklen_t>(sizeof(sa_family_t))) {
    return std::nullopt;
  }
  sa_family_t family = 0;
  std::memcpy(&family, reinterpret_cast<const char*>(address) + offsetof(sockaddr, sa_family),
              sizeof(family));
  IpAddress ip;
  if (family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    sockaddr_in v4{};
    std::memcpy(&v4, address, sizeof(v4));
    ip.v4 = true;
    ip.v4HostOrder = ntohl(v4.sin_addr.s_addr);
    return ip;
  }
  if (family != AF_INET6 || length < static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    return std::nullopt;
  }
  sockaddr_in6 v6{};
  std::memcpy(&v6, address, sizeof(v6));
  std::memcpy(ip.v6.data(), v6.sin6_addr.s6_addr, ip.v6.size());
  if (std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), ip.v6.begin())) {
    const unsigned char* carried = ip.v6.data() + kMappedPrefix.size();
    ip = IpAddress{true,
                   (std::uint32_t{carried[0]} << 24) | (std::uint32_t{carried[1]} << 16) |
                       (std::uint32_t{carried[2]} << 8) | carried[3],
                   {}};
  }
  return ip;
}

bool loopbackOrUnspecified(const IpAddress& ip) {
  if (ip.v4) {
    const std::uint32_t first = ip.v4HostOrder >> 24;
    return first == 127 || first == 0;
  }
  const bool zeroPrefix =
      std::all_of(ip.v6.begin(), ip.v6.end() - 1, [](auto b) { return b == 0; });
  return zeroPrefix && (ip.v6.back() == 0 || ip.v6.back() == 1);
}

bool linkLocal(const IpAddress& ip) {
  if (ip.v4) return (ip.v4HostOrder >> 16) == ((169u << 8) | 254u);
  return ip.v6[0] == 0xfe && (ip.v6[1] & 0xc0) == 0x80;
}

struct InterfaceListDeleter {
  void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

// Whether one of this machine's interfaces has `ip`; nothing when they cannot be read.
std::optional<bool> ownInterfaceAddress(const IpAddress& ip) {
  ifaddrs* raw = nullptr;
  if (::getifaddrs(&raw) != 0) return std::nullopt;
  const std::unique_ptr<ifaddrs, InterfaceListDeleter> list(raw);
  for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr) continue;
    const socklen_t length =
        entry->ifa_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    const auto own = ipAddress(entry->ifa_addr, length);
    if (own && *own == ip) return true;
  }
  return false;
}

}  // namespace

bool IsLoopbackOrUnspecified(const sockaddr* address, socklen_t length) {
  const auto ip = ipAddress(address, length);
  return ip && loopbackOrUnspecified(*ip);
}

bool IsNeverAServerAddress(const sockaddr* address, socklen_t length) {
  const auto ip = ipAddress(address, length);
  if (!ip) return false;
  if (ip->v4) return ip->v4HostOrder == kLimitedBroadcast;
  return !loopbackOrUnspecified(*ip) &&
         std::all_of(ip->v6.begin(), ip->v6.begin() + kMappedPrefix.size(),
                     [](auto b) { return b == 0; });
}

bool IsThisMachineAddress(const sockaddr* address, socklen_t length) {
  const auto ip = ipAddress(address, length);
  if (!ip || loopbackOrUnspecified(*ip) || linkLocal(*ip)) return true;
  return ownInterfaceAddress(*ip).value_or(true);
}

}  // namespace Orvane::Networking
