/*
 * Tests the adapters that wrap an IHttpClient and adjust the request or options before passing a
 * call on. Three cases put a recording client at the end of the chain, send calls through a
 * wrapper and look at what arrived. The last one sends a real request through all three adapters
 * to a loopback server.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/networking/HttpClientAdapters.h"
#include "tests/platform/networking/ClientTestSupport.h"

namespace Orvane::Networking {
namespace {

using namespace TestSupport;

// Records what reaches the end of an adapter chain.
class RecordingClient final : public IHttpClient {
 public:
  // Holds copies, so a case can check them after the request and options passed to the call are
  // gone.
  struct Call {
    std::string method;
    Request request;
    Options options;
    std::string body;
  };

  Response get(const Request& request, const Options& options) override {
    return record({"GET", request, options, ""});
  }
  Response head(const Request& request, const Options& options) override {
    return record({"HEAD", request, options, ""});
  }
  Response post(const Request& request, const std::string& body, const Options& options) override {
    return record({"POST", request, options, body});
  }

  std::vector<Call> calls;

 private:
  Response record(Call call) {
    calls.push_back(std::move(call));
    // A bare 200 is enough, as the cases look at the recorded calls and not at this response.
    Response response;
    response.status = 200;
    return response;
  }
};

class FixedProxyProvider final : public IProxyProvider {
 public:
  Proxy getProxy(const std::string& url) const override {
    asked.push_back(url);
    return {Proxy::Https, "proxy.example", 3128};
  }
  // Mutable because getProxy is const, yet it has to note each URL it is asked about.
  mutable std::vector<std::string> asked;
};

TEST(HttpClientAdapters, HeaderAdapterAddsFieldsTheRequestLacks) {
  auto recorder = std::make_shared<RecordingClient>();
  auto client = addAdapterWithHeader(recorder, {{"User-Agent", "agent/1"}, {"Accept", "*/*"}});
  // The lower-case "accept" must win over the adapter's "Accept", since header names compare
  // without case: two fields arrive, this one and the added User-Agent.
  Request request(Url("https://example.com/"), {{"accept", "application/json"}});
  client->get(request, defaultOptions());
  client->post(request, "{}", defaultOptions());

  ASSERT_EQ(recorder->calls.size(), 2u);
  for (const auto& call : recorder->calls) {
    EXPECT_EQ(call.request.headers.at("user-agent"), "agent/1");
    EXPECT_EQ(call.request.headers.at("Accept"), "application/json");
    EXPECT_EQ(call.request.headers.size(), 2u);
  }
  EXPECT_EQ(recorder->calls[1].body, "{}");
}

TEST(HttpClientAdapters, VersionAdapterForcesAVersionUnlessDefault) {
  auto recorder = std::make_shared<RecordingClient>();
  Options options = defaultOptions();
  // Differs from the version the first adapter forces, so the results can be told apart: Http1_1
  // replaces it, while Default leaves Http1_0 in place.
  options.httpVersion = HttpVersion::Http1_0;
  addHttpVersionAdapter(recorder, HttpVersion::Http1_1)->head(requestFor("https://a/"), options);
  addHttpVersionAdapter(recorder, HttpVersion::Default)->head(requestFor("https://a/"), options);
  ASSERT_EQ(recorder->calls.size(), 2u);
  EXPECT_EQ(recorder->calls[0].options.httpVersion, HttpVersion::Http1_1);
  EXPECT_EQ(recorder->calls[1].options.httpVersion, HttpVersion::Http1_0);
}

TEST(HttpClientAdapters, ProxyAdapterFillsOnlyAnEmptyProxy) {
  auto recorder = std::make_shared<RecordingClient>();
  auto provider = std::make_shared<FixedProxyProvider>();
  auto client = addSystemProxyAdapter(recorder, provider);
  client->get(requestFor("https://example.com/x"), defaultOptions());
  Options explicitProxy = defaultOptions();
  explicitProxy.proxy = "socks5://chosen:1080";
  client->get(requestFor("https://example.com/y"), explicitProxy);

  ASSERT_EQ(recorder->calls.size(), 2u);
  // The provider's parts are joined into one URL: Proxy::Https, "proxy.example" and 3128 give this
  // string.
  EXPECT_EQ(recorder->calls[0].options.proxy, "https://proxy.example:3128");
  EXPECT_EQ(recorder->calls[1].options.proxy, "socks5://chosen:1080");
  // The second URL is absent: with a proxy already in the options, the provider is not even asked.
  EXPECT_EQ(provider->asked, std::vector<std::string>{"https://example.com/x"});
}

TEST(HttpClientAdapters, RefuseANullClient) {
  std::shared_ptr<IHttpClient> none;
  // The null is refused when the adapter is built, not at the first request.
  EXPECT_THROW(addSystemProxyAdapter(none), std::logic_error);
  EXPECT_THROW(addAdapterWithHeader(none, {}), std::logic_error);
  EXPECT_THROW(addHttpVersionAdapter(none, HttpVersion::Default), std::logic_error);
}

TEST(HttpClientAdapters, FullChainSendsTheAddedHeaderOnce) {
  Orvane::Test::LoopbackHttpServer server;
  server.setReply("/events", Orvane::Test::Reply::text(200, "{\"success\":true}"));
  std::shared_ptr<IHttpClient> client = createHttpClient(HttpClientType::Curl);
  // Each adapter wraps the one before, so a call passes the version, header and proxy adapters in
  // that order before it reaches the libcurl client.
  client = addSystemProxyAdapter(client);
  client = addAdapterWithHeader(client, {{"User-Agent", "orvane framewright 2.0.0 web"}});
  client = addHttpVersionAdapter(client, HttpVersion::Http1_1);

  const Response response =
      client->post(Request(Url(server.url("/events")), {{"Content-Type", "application/json"}}),
                   "[1]", defaultOptions());

  EXPECT_EQ(response.error.code, ErrorCode::SUCCESS) << response.error.message;
  EXPECT_EQ(response.body, "{\"success\":true}");
  const auto requests = server.requestsTo("/events");
  ASSERT_EQ(requests.size(), 1u);
  // Counted as well as read, since a field sent twice could still show the right value.
  EXPECT_EQ(requests[0].headerCount("User-Agent"), 1u);
  EXPECT_EQ(requests[0].header("User-Agent"), "orvane framewright 2.0.0 web");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].body, "[1]");
}

}  // namespace
}  // namespace Orvane::Networking
