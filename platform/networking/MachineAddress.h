#pragma once

#include <sys/socket.h>

namespace Orvane::Networking {

// Which socket addresses reach this machine, or no server at all. `address` points to `length`
// bytes of a sockaddr of any family. Reentrant.

// Loopback (127.0.0.0/8, ::1) and unspecified (0.0.0.0/8, ::) IP addresses, also in their
// IPv4-mapped IPv6 form: what a host spelling names this machine with, whatever any resolver says.
bool IsLoopbackOrUnspecified(const sockaddr* address, socklen_t length);

// The addresses above, link-local ones (169.254.0.0/16, fe80::/10, in IPv4-mapped form too), the
// addresses of this machine's own interfaces (read at each call) and every address that is not IP
// (a local socket). True also when the interfaces cannot be read: the answer must never let this
// machine pass.
bool IsThisMachineAddress(const sockaddr* address, socklen_t length);

// Addresses that no server has: the limited broadcast 255.255.255.255 (also IPv4-mapped), which
// reaches every host of the link, and the IPv4-compatible IPv6 addresses ::a.b.c.d (::/96 but ::
// and ::1; deprecated), which a tunnel carries to whatever IPv4 address they hold.
bool IsNeverAServerAddress(const sockaddr* address, socklen_t length);

}  // namespace Orvane::Networking
