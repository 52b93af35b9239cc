#pragma once

#include "platform/networking/Url.h"

namespace Orvane::Networking {

// Which servers a request may reach. Every request of the HTTP client, every redirect hop, and
// every URL a program takes from a configuration are judged by IsAllowedUrl.
enum class TargetRule : int {
  // https to a server that is not this machine: for URLs that a distributor named (a built-in
  // configuration, a distribution's tag, a configuration fetched from one of them).
  PublicHttps = 0,
  // Also https and plain http to loopback hosts: for servers that the person running the program
  // named themselves, and for tests. Plain http to other hosts stays refused.
  LocalAllowed = 1,
};

// True when `url` is a valid http(s) URL that `rule` lets a request reach. Hosts that name this
// machine ("localhost", "*.localhost", 127.0.0.0/8, 0.0.0.0/8, ::, ::1 and their IPv4-mapped
// forms) count as loopback. Reentrant.
bool IsAllowedUrl(const Url& url, TargetRule rule);

// The rule of the whole process, for clients and callers that are not handed one: LocalAllowed
// until SetProcessTargetRule changes it. A program sets it once at start, before its first request.
// Safe for concurrent use.
TargetRule ProcessTargetRule();
void SetProcessTargetRule(TargetRule rule);

// Why IsAllowedUrl refuses, for log lines and error messages.
const char* RefusalReason(TargetRule rule);

}  // namespace Orvane::Networking
