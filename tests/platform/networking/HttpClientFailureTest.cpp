#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/networking/HttpClient.h"
#include "tests/platform/networking/ClientTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScratchFolder.h"

namespace Orvane::Networking {
namespace {

using namespace TestSupport;
using Orvane::Test::LoopbackHttpServer;
using Orvane::Test::Reply;

constexpr std::uint64_t kShortLimitMicroseconds = 300'000;

class HttpClientFailureTest : public ::testing::Test {
 protected:
  LoopbackHttpServer server;
  std::unique_ptr<IHttpClient> client = createHttpClient(HttpClientType::Curl);
};

TEST_F(HttpClientFailureTest, RefusedConnection) {
  const std::string url =
      "http://127.0.0.1:" + std::to_string(Orvane::Test::closedLoopbackPort()) + "/x";
  const Response response = client->get(requestFor(url), defaultOptions());
  EXPECT_EQ(response.error.code, ErrorCode::CONNECTION_FAILURE) << response.error.message;
  EXPECT_FALSE(response.error.message.empty());
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.info.at("EFFECTIVE_URL"), url);
}

TEST_F(HttpClientFailureTest, TimeLimitCoversTheWholeRedirectChain) {
  Reply slow = Reply::redirect("/next");
  slow.delay = std::chrono::milliseconds(200);
  server.setReply("/start", slow);
  server.setReply("/next", slow);
  Options options = defaultOptions();
  options.timeoutMicroseconds = kShortLimitMicroseconds;
  const Response response = client->get(requestFor(server.url("/start")), options);
  EXPECT_EQ(response.error.code, ErrorCode::OPERATION_TIMEDOUT) << response.error.message;
}

// The transport failures that matter, each made by a real transfer to a loopback server, come
// back with their own error code.
TEST_F(HttpClientFailureTest, EachTransportFailureComesBackWithItsCode) {
  const auto& certificates = Orvane::Test::TestCertificates::shared();
  LoopbackHttpServer selfSigned(certificates.untrustedCertFile(), certificates.untrustedKeyFile());
  selfSigned.setReply("/x", Reply::text(200, "x"));
  server.setReply("/hang", Reply::neverAnswer());
  server.setReply("/loop", Reply::redirect("/loop"));
  server.setReply("/drop", Reply::drop());
  server.setReply("/half", Reply::dropMidBody(std::string(10000, 'h')));
  const Orvane::Test::ScratchFolder folder;
  ClientSettings unreadableBundle;
  unreadableBundle.caBundlePath = folder.write("ca.pem", "not a certificate").string();
  auto withUnreadableBundle = createHttpClient(HttpClientType::Curl, unreadableBundle);
  Options shortLimit = defaultOptions();
  shortLimit.timeoutMicroseconds = kShortLimitMicroseconds;
  Options fewRedirects = defaultOptions();
  fewRedirects.maxRedirects = 3;

  struct Case {
    const char* what;
    IHttpClient* client;
    std::string url;
    Options options;
    ErrorCode expected;
  };
  const Case cases[] = {
      {"refused", client.get(),
       "http://127.0.0.1:" + std::to_string(Orvane::Test::closedLoopbackPort()) + "/x",
       defaultOptions(), ErrorCode::CONNECTION_FAILURE},
      {"never answers", client.get(), server.url("/hang"), shortLimit,
       ErrorCode::OPERATION_TIMEDOUT},
      {"TLS to a plain server", client.get(),
       "https://127.0.0.1:" + std::to_string(server.port()) + "/x", defaultOptions(),
       ErrorCode::SSL_CONNECT_ERROR},
      {"untrusted certificate", client.get(), selfSigned.url("/x"), defaultOptions(),
       ErrorCode::SSL_REMOTE_CERTIFICATE_ERROR},
      {"unreadable authority file", withUnreadableBundle.get(), selfSigned.url("/x"),
       defaultOptions(), ErrorCode::SSL_LOCAL_CERTIFICATE_ERROR},
      {"redirect loop", client.get(), server.url("/loop"), fewRedirects,
       ErrorCode::TOO_MANY_REDIRECTS},
      {"closed before a reply", client.get(), server.url("/drop"), defaultOptions(),
       ErrorCode::EMPTY_RESPONSE},
      {"closed mid-body", client.get(), server.url("/half"), defaultOptions(),
       ErrorCode::NETWORK_RECEIVE_ERROR},
  };
  for (const auto& c : cases) {
    const Response response = c.client->get(requestFor(c.url), c.options);
    EXPECT_EQ(response.error.code, c.expected) << c.what << ": " << response.error.message;
    EXPECT_FALSE(response.error.message.empty()) << c.what;
  }
  EXPECT_EQ(selfSigned.requests().size(), 0u);
}

TEST_F(HttpClientFailureTest, ServerScriptsCanFailThenSucceed) {
  server.setReplies("/flaky", {Reply::drop(), Reply::text(503, "busy"), Reply::text(200, "ok")});
  EXPECT_EQ(client->get(requestFor(server.url("/flaky")), defaultOptions()).error.code,
            ErrorCode::EMPTY_RESPONSE);
  EXPECT_EQ(client->get(requestFor(server.url("/flaky")), defaultOptions()).status, 503);
  EXPECT_EQ(client->get(requestFor(server.url("/flaky")), defaultOptions()).body, "ok");
  EXPECT_EQ(client->get(requestFor(server.url("/flaky")), defaultOptions()).body, "ok");
}

TEST_F(HttpClientFailureTest, ProxyCarriesRemoteTargetsButNeverLoopbackOnes) {
  server.setReply("/direct", Reply::text(200, "direct"));
  Options options = defaultOptions();
  options.proxy = "http://127.0.0.1:" + std::to_string(Orvane::Test::closedLoopbackPort());

  const Response remote = client->get(requestFor("https://example.invalid/x"), options);
  const Response loopback = client->get(requestFor(server.url("/direct")), options);

  EXPECT_EQ(remote.error.code, ErrorCode::CONNECTION_FAILURE) << remote.error.message;
  EXPECT_EQ(loopback.error.code, ErrorCode::SUCCESS) << loopback.error.message;
  EXPECT_EQ(loopback.body, "direct");
}

TEST(LoopbackHttpServerStop, ReleasesRequestsThatWait) {
  auto server = std::make_unique<LoopbackHttpServer>();
  server->setReply("/hang", Reply::neverAnswer());
  auto client = createHttpClient(HttpClientType::Curl);
  Response response;
  std::thread caller(
      [&] { response = client->get(requestFor(server->url("/hang")), defaultOptions()); });
  ASSERT_TRUE(server->waitForRequests("/hang", 1, Orvane::Test::kEventuallyDeadline));
  server->stop();
  caller.join();
  EXPECT_NE(response.error.code, ErrorCode::SUCCESS);
  EXPECT_NE(response.error.code, ErrorCode::OPERATION_TIMEDOUT);
}

}  // namespace
}  // namespace Orvane::Networking
