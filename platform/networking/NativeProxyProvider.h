#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/networking/IProxyProvider.h"

namespace Orvane::Networking {

// The system proxy settings of Linux: the environment variables https_proxy / HTTPS_PROXY (https
// targets), http_proxy (http targets; the upper-case form is ignored, as other clients do), then
// all_proxy / ALL_PROXY, with exclusions from no_proxy / NO_PROXY (names match themselves and their
// sub-domains, "*" excludes everything, IPv4 CIDR blocks match addresses). A value without a scheme
// is an http proxy. Local targets (IsLocalHost) never get a proxy. Credentials in a proxy value
// ("http://user:pass@proxy:3128") come with the result, percent-decoded. The environment is read at
// each call. Safe for concurrent use.
class NativeProxyProvider final : public IProxyProvider {
 public:
  using Environment = std::function<std::optional<std::string>(const std::string& name)>;

  NativeProxyProvider();
  // Reads variables through `environment` instead of the process environment.
  explicit NativeProxyProvider(Environment environment);
  ~NativeProxyProvider() override;

  Proxy getProxy(const std::string& url) const override;

 private:
  struct Impl;
  std::unique_ptr<const Impl> impl_;
};

}  // namespace Orvane::Networking
