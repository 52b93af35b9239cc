#include "platform/networking/HttpClientAdapters.h"

#include <functional>

#include "platform/networking/NativeProxyProvider.h"

namespace Orvane::Networking {
namespace {

// Changes a copy of each request and its options, then forwards the call.
class AdaptingClient final : public IHttpClient {
 public:
  using Change = std::function<void(Request&, Options&)>;

  AdaptingClient(std::shared_ptr<IHttpClient> next, Change change)
      : next_(std::move(next)), change_(std::move(change)) {}

  Response get(const Request& request, const Options& options) override {
    auto [changedRequest, changedOptions] = changed(request, options);
    return next_->get(changedRequest, changedOptions);
  }
  Response head(const Request& request, const Options& options) override {
    auto [changedRequest, changedOptions] = changed(request, options);
    return next_->head(changedRequest, changedOptions);
  }
  Response post(const Request& request, const std::string& body, const Options& options) override {
    auto [changedRequest, changedOptions] = changed(request, options);
    return next_->post(changedRequest, body, changedOptions);
  }

 private:
  std::pair<Request, Options> changed(const Request& request, const Options& options) const {
    std::pair<Request, Options> copy{request, options};
    change_(copy.first, copy.second);
    return copy;
  }

  const std::shared_ptr<IHttpClient> next_;
  const Change change_;
};

}  // namespace

std::unique_ptr<IHttpClient> addSystemProxyAdapter(NotNull<std::shared_ptr<IHttpClient>> client) {
  return addSystemProxyAdapter(std::move(client), std::make_shared<const NativeProxyProvider>());
}

std::unique_ptr<IHttpClient> addSystemProxyAdapter(
    NotNull<std::shared_ptr<IHttpClient>> client,
    NotNull<std::shared_ptr<const IProxyProvider>> provider) {
  return std::make_unique<AdaptingClient>(
      client.get(), [provider = provider.get()](Request& request, Options& options) {
        if (options.proxy.empty()) useProxy(options, provider->getProxy(request.url.toString()));
      });
}

std::unique_ptr<IHttpClient> addAdapterWithHeader(NotNull<std::shared_ptr<IHttpClient>> client,
                                                  Headers headers) {
  return std::make_unique<AdaptingClient>(
      client.get(), [headers = std::move(headers)](Request& request, Options&) {
        for (const auto& [name, value] : headers) request.headers.try_emplace(name, value);
      });
}

std::unique_ptr<IHttpClient> addHttpVersionAdapter(NotNull<std::shared_ptr<IHttpClient>> client,
                                                   HttpVersion version) {
  return std::make_unique<AdaptingClient>(client.get(), [version](Request&, Options& options) {
    if (version != HttpVersion::Default) options.httpVersion = version;
  });
}

}  // namespace Orvane::Networking
