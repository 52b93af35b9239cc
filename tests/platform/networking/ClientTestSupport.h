#pragma once

#include <string>

#include "platform/networking/HttpClient.h"
#include "platform/networking/UrlPolicy.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestCertificates.h"

namespace Orvane::Networking::TestSupport {

// The options most callers pass, with a total limit that keeps a broken case from stalling the run.
inline Options defaultOptions() { return Options{.timeoutMicroseconds = 10'000'000}; }

inline Request requestFor(const std::string& url) { return Request(Url(url)); }

// The process's rule for one scope; LocalAllowed again afterwards.
class RuleScope {
 public:
  explicit RuleScope(TargetRule rule) { SetProcessTargetRule(rule); }
  ~RuleScope() { SetProcessTargetRule(TargetRule::LocalAllowed); }
  RuleScope(const RuleScope&) = delete;
  RuleScope& operator=(const RuleScope&) = delete;
};

inline ClientSettings trustingTestAuthority() {
  ClientSettings settings;
  settings.caBundlePath = Orvane::Test::TestCertificates::shared().caCertFile().string();
  return settings;
}

}  // namespace Orvane::Networking::TestSupport
