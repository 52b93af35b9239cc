#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/networking/HttpClient.h"
#include "tests/platform/networking/ClientTestSupport.h"
#include "tests/support/Eventually.h"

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

TEST_F(HttpClientFailureTest, ServerThatNeverAnswersTimesOut) {
  server.setReply("/hang", Reply::neverAnswer());
  Options options = defaultOptions();
  options.timeoutMicroseconds = kShortLimitMicroseconds;
  const Response response = client->get(requestFor(server.url("/hang")), options);
  EXPECT_EQ(response.error.code, ErrorCode::OPERATION_TIMEDOUT) << response.error.message;
  EXPECT_EQ(server.requestCount("/hang"), 1u);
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

TEST_F(HttpClientFailureTest, DroppedConnections) {
  struct Case {
    const char* path;
    Reply reply;
    ErrorCode expected;
  };
  const Case cases[] = {
      {"/drop", Reply::drop(), ErrorCode::EMPTY_RESPONSE},
      {"/half", Reply::dropMidBody(std::string(10000, 'h')), ErrorCode::NETWORK_RECEIVE_ERROR},
  };
  for (const auto& c : cases) {
    server.setReply(c.path, c.reply);
    const Response response = client->get(requestFor(server.url(c.path)), defaultOptions());
    EXPECT_EQ(response.error.code, c.expected) << c.path << ": " << response.error.message;
  }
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
