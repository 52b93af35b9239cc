#pragma once

#include <memory>

#include "platform/base/NotNull.h"
#include "platform/networking/HttpVersion.h"
#include "platform/networking/IHttpClient.h"
#include "platform/networking/IProxyProvider.h"

namespace Orvane::Networking {

// Each adapter returns a new client that changes every request and then hands it to `client`, which
// it shares. Adapters are as safe for concurrent use as the client they wrap.

// Requests without Options::proxy get the system proxy for their URL (a NativeProxyProvider, or
// `provider`).
std::unique_ptr<IHttpClient> addSystemProxyAdapter(NotNull<std::shared_ptr<IHttpClient>> client);
std::unique_ptr<IHttpClient> addSystemProxyAdapter(
    NotNull<std::shared_ptr<IHttpClient>> client,
    NotNull<std::shared_ptr<const IProxyProvider>> provider);

// Adds `headers` to every request; a field the request already has keeps the request's value.
std::unique_ptr<IHttpClient> addAdapterWithHeader(NotNull<std::shared_ptr<IHttpClient>> client,
                                                  Headers headers);

// Sets Options::httpVersion to `version` on every request; HttpVersion::Default changes nothing.
std::unique_ptr<IHttpClient> addHttpVersionAdapter(NotNull<std::shared_ptr<IHttpClient>> client,
                                                   HttpVersion version);

}  // namespace Orvane::Networking
