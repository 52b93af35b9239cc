#pragma once

#include <sys/socket.h>

#include <optional>
#include <string>

#include "platform/networking/Url.h"

namespace Orvane::Networking {

// Which servers a request may reach. Every request of the HTTP client, every redirect hop, and
// every URL a program takes from a configuration are judged by IsAllowedUrl; every connection the
// HTTP client opens by itself (not the one to a proxy) is judged by IsAllowedAddress, the rule of
// record, whatever the URL's spelling, the name's resolution or the redirect.
enum class TargetRule : int {
  // https to a server that is not this machine: for URLs that a distributor named (a built-in
  // configuration, a distribution's tag, a configuration fetched from one of them).
  PublicHttps = 0,
  // Also https and plain http to loopback hosts: for servers that the person running the program
  // named themselves, and for tests. Plain http to other hosts stays refused.
  LocalAllowed = 1,
};

// True when the host of `url`, read by Boost.URL or by libcurl (which decodes percent-escapes and
// whose resolver takes IPv4 numbers in every classic form: "127.1", "0x7f000001", "0177.0.0.1"),
// names this machine: "localhost", "*.localhost", 127.0.0.0/8, 0.0.0.0/8, ::, ::1 and their
// IPv4-mapped forms. Such hosts are never reached through a proxy. Reentrant.
bool IsLocalHost(const Url& url);

// True when `url` is a valid http(s) URL that libcurl reads too and that `rule` lets a request
// reach. Under PublicHttps a host written with percent-escapes or bytes outside printable ASCII is
// refused as well: libcurl would decode or convert it (internationalised names) to a name the
// rule did not see. So is an address written as the host that IsAllowedAddress refuses (this
// machine's own interfaces' addresses, read at each call, link-local ones, the limited broadcast
// and IPv4-compatible IPv6 addresses), on every route: a proxy would reach it on the request's
// behalf. Names that resolve to this machine pass this filter; behind a proxy the proxy resolves
// them, and nothing here sees where they lead. Reentrant.
bool IsAllowedUrl(const Url& url, TargetRule rule);

// Why IsAllowedUrl(url, rule) is false, in a few words for a log line ("port out of range (above
// 65535)", "plain http is allowed only to a loopback host"...); nothing when it is true. Reentrant.
std::optional<std::string> UrlRefusal(const Url& url, TargetRule rule);

// True when `rule` lets a connection be opened to `address` (`length` bytes of a sockaddr):
// under PublicHttps loopback, unspecified, link-local and this machine's own addresses are
// refused, and so are those that no server has (255.255.255.255, IPv4-compatible ::a.b.c.d).
// Reentrant.
bool IsAllowedAddress(const sockaddr* address, socklen_t length, TargetRule rule);

// The rule of the whole process, for clients and callers that are not handed one: LocalAllowed
// until SetProcessTargetRule changes it. A program sets it at start, before its first request, and
// may switch it mid-run (the installer does once, when its built-in configuration takes over):
// each check reads the rule in force at that moment. Safe for concurrent use.
TargetRule ProcessTargetRule();
void SetProcessTargetRule(TargetRule rule);

// What `rule` allows, for log lines and error messages where IsAllowedAddress refuses (UrlRefusal
// names a URL's own fault).
const char* RefusalReason(TargetRule rule);

}  // namespace Orvane::Networking
