#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/networking/HttpClient.h"
#include "tests/platform/networking/ClientTestSupport.h"

namespace Orvane::Networking {
namespace {

using namespace TestSupport;
using Orvane::Test::LoopbackHttpServer;
using Orvane::Test::Reply;

class HttpClientRedirectTest : public ::testing::Test {
 protected:
  LoopbackHttpServer server;
  std::unique_ptr<IHttpClient> client = createHttpClient(HttpClientType::Curl);
};

TEST_F(HttpClientRedirectTest, ChainIsFollowedWithOneHeaderBlockPerAnswer) {
  Reply first = Reply::redirect("/b", 302);
  first.body = "moved";
  server.setReply("/a", first);
  server.setReply("/b", Reply::redirect(server.url("/c?x=1"), 301));
  server.setReply("/c", Reply::text(200, "final"));

  std::string written;
  Options options = defaultOptions();
  options.write = [&written](std::string_view chunk) { written.append(chunk); };
  const Response response = client->get(requestFor(server.url("/a")), options);

  ASSERT_EQ(response.error.code, ErrorCode::SUCCESS) << response.error.message;
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(written, "final");
  EXPECT_EQ(response.info.at("EFFECTIVE_URL"), server.url("/c?x=1"));
  EXPECT_EQ(response.info.at("REDIRECT_COUNT"), "2");
  const auto& blocks = response.getAllHeaders();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].statusText, "HTTP/1.1 302 Found");
  EXPECT_EQ(blocks[0].code, "302");
  EXPECT_EQ(blocks[0].reason, "Found");
  EXPECT_EQ(blocks[0].headers.at("location"), "/b");
  EXPECT_EQ(blocks[1].code, "301");
  EXPECT_EQ(blocks[2].code, "200");
  EXPECT_EQ(response.headers.at("Content-Length"), "5");
}

TEST_F(HttpClientRedirectTest, NotFollowedWhenSwitchedOff) {
  server.setReply("/a", Reply::redirect("/b"));
  Options options = defaultOptions();
  options.followRedirects = false;
  const Response response = client->get(requestFor(server.url("/a")), options);
  EXPECT_EQ(response.error.code, ErrorCode::SUCCESS);
  EXPECT_EQ(response.status, 302);
  EXPECT_EQ(response.info.at("EFFECTIVE_URL"), server.url("/a"));
  EXPECT_EQ(server.requestCount("/b"), 0u);
}

TEST_F(HttpClientRedirectTest, TargetsOutsideTheRuleAreRefusedBeforeAnyConnection) {
  const std::string targets[] = {"http://example.invalid/payload.dmg", "http://10.1.2.3/x",
                                 "ftp://127.0.0.1/x", "file:///etc/passwd"};
  for (const auto& target : targets) {
    server.setReply("/jump", Reply::redirect(target));
    const Response response = client->get(requestFor(server.url("/jump")), defaultOptions());
    EXPECT_EQ(response.error.code, ErrorCode::UNSUPPORTED_PROTOCOL) << target;
    EXPECT_EQ(response.status, 302) << target;
    EXPECT_EQ(response.info.at("EFFECTIVE_URL"), server.url("/jump")) << target;
  }
}

TEST_F(HttpClientRedirectTest, LoopsEndAfterTheRedirectLimit) {
  server.setReply("/loop", Reply::redirect("/loop"));
  Options options = defaultOptions();
  options.maxRedirects = 3;
  const Response response = client->get(requestFor(server.url("/loop")), options);
  EXPECT_EQ(response.error.code, ErrorCode::TOO_MANY_REDIRECTS);
  EXPECT_EQ(server.requestCount("/loop"), 4u);
}

TEST_F(HttpClientRedirectTest, MethodAfterARedirectFollowsTheStatus) {
  struct Case {
    int status;
    const char* method;
    const char* expectedMethod;
    const char* expectedBody;
  };
  const Case cases[] = {
      {303, "POST", "GET", ""},    {302, "POST", "GET", ""},    {301, "POST", "GET", ""},
      {307, "POST", "POST", "{}"}, {308, "POST", "POST", "{}"}, {303, "HEAD", "HEAD", ""},
      {302, "GET", "GET", ""},
  };
  server.setReply("/target", Reply::text(200, "done"));
  for (const auto& c : cases) {
    server.clearRequests();
    server.setReply("/from", Reply::redirect("/target", c.status));
    const Request request(Url(server.url("/from")), {{"Content-Type", "application/json"}});
    const std::string method = c.method;
    const Response response = method == "POST"   ? client->post(request, "{}", defaultOptions())
                              : method == "HEAD" ? client->head(request, defaultOptions())
                                                 : client->get(request, defaultOptions());
    ASSERT_EQ(response.error.code, ErrorCode::SUCCESS) << response.error.message;
    const auto arrived = server.requestsTo("/target");
    ASSERT_EQ(arrived.size(), 1u) << c.status << " " << c.method;
    EXPECT_EQ(arrived[0].method, c.expectedMethod) << c.status << " " << c.method;
    EXPECT_EQ(arrived[0].body, c.expectedBody) << c.status << " " << c.method;
  }
}

TEST_F(HttpClientRedirectTest, CredentialsAreNotCarriedToAnotherOrigin) {
  LoopbackHttpServer other;
  other.setReply("/landing", Reply::text(200, "other"));
  server.setReply("/same", Reply::redirect("/landing"));
  server.setReply("/landing", Reply::text(200, "same"));
  server.setReply("/away", Reply::redirect(other.url("/landing")));
  const Headers headers{{"Authorization", "Bearer token"}, {"X-Keep", "1"}};

  client->get(Request(Url(server.url("/same")), headers, {{"sid", "1"}}), defaultOptions());
  client->get(Request(Url(server.url("/away")), headers, {{"sid", "1"}}), defaultOptions());

  const auto sameOrigin = server.requestsTo("/landing");
  ASSERT_EQ(sameOrigin.size(), 1u);
  EXPECT_EQ(sameOrigin[0].header("Authorization"), "Bearer token");
  EXPECT_EQ(sameOrigin[0].header("Cookie"), "sid=1");
  const auto otherOrigin = other.requestsTo("/landing");
  ASSERT_EQ(otherOrigin.size(), 1u);
  EXPECT_FALSE(otherOrigin[0].header("Authorization").has_value());
  EXPECT_FALSE(otherOrigin[0].header("Cookie").has_value());
  EXPECT_EQ(otherOrigin[0].header("X-Keep"), "1");
}

}  // namespace
}  // namespace Orvane::Networking
