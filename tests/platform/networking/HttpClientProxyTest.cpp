#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "platform/networking/HttpClient.h"
#include "platform/networking/HttpClientAdapters.h"
#include "platform/networking/NativeProxyProvider.h"
#include "tests/platform/networking/ClientTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackConnectProxy.h"

namespace Orvane::Networking {
namespace {

using namespace TestSupport;
using Orvane::Test::LoopbackConnectProxy;
using Orvane::Test::LoopbackHttpServer;
using Orvane::Test::Reply;
using Orvane::Test::TestCertificates;

// Characters that must be percent-encoded in a proxy URL, so that decoding is needed to log in.
constexpr const char* kUser = "corp\\us@er";
constexpr const char* kPassword = "pa:ss w%rd";
constexpr const char* kEncodedUserInfo = "corp%5Cus%40er:pa%3Ass%20w%25rd";

// An HTTPS server reached under a name that is not this machine's, only through a proxy that
// wants Basic credentials: the way a company network lets the installer out.
class HttpClientProxyTest : public ::testing::Test {
 protected:
  // https_proxy as a user behind that proxy sets it.
  std::unique_ptr<IHttpClient> clientWithProxyVariable(const std::string& userInfo) {
    const std::string value = "http://" + userInfo + "127.0.0.1:" + std::to_string(proxy.port());
    auto provider = std::make_shared<const NativeProxyProvider>(
        [value](const std::string& name) -> std::optional<std::string> {
          return name == "https_proxy" ? std::optional(value) : std::nullopt;
        });
    return addSystemProxyAdapter(createHttpClient(HttpClientType::Curl, trustingTestAuthority()),
                                 provider);
  }

  std::string outsideUrl(const std::string& path) const {
    return std::string("https://") + TestCertificates::kOutsideServerName + ":" +
           std::to_string(server.port()) + path;
  }

  const TestCertificates& certificates = TestCertificates::shared();
  LoopbackHttpServer server{certificates.serverCertFile(), certificates.serverKeyFile()};
  LoopbackConnectProxy proxy{server.port(), LoopbackConnectProxy::Credentials{kUser, kPassword}};
};

TEST_F(HttpClientProxyTest, CredentialsOfTheProxyVariableOpenTheTunnel) {
  server.setReply("/file", Reply::text(200, "through the proxy"));

  const Response response = clientWithProxyVariable(std::string(kEncodedUserInfo) + "@")
                                ->get(requestFor(outsideUrl("/file")), defaultOptions());

  EXPECT_EQ(response.error.code, ErrorCode::SUCCESS) << response.error.message;
  EXPECT_EQ(response.body, "through the proxy");
  const auto connects = proxy.connects();
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_TRUE(connects[0].admitted);
  EXPECT_EQ(connects[0].target, std::string(TestCertificates::kOutsideServerName) + ":" +
                                    std::to_string(server.port()));
  EXPECT_EQ(server.requestCount("/file"), 1u);
}

// Whatever the proxy refuses, its answer is the error, and neither the error nor a log line shows
// the credentials that were offered.
TEST_F(HttpClientProxyTest, ARefusedTunnelFailsWithoutShowingTheCredentials) {
  struct Case {
    const char* name;
    std::string userInfo;
  };
  const Case cases[] = {
      {"none", ""},
      {"wrong password", std::string("corp%5Cus%40er:other%20secret") + "@"},
  };
  for (const Case& c : cases) {
    Orvane::Test::LogCapture log;
    const Response response =
        clientWithProxyVariable(c.userInfo)->get(requestFor(outsideUrl("/file")), defaultOptions());

    EXPECT_NE(response.error.code, ErrorCode::SUCCESS) << c.name;
    EXPECT_EQ(server.requestCount("/file"), 0u) << c.name;
    for (const char* text : {"us@er", "us%40er", "other secret", "other%20secret"}) {
      EXPECT_EQ(response.error.message.find(text), std::string::npos) << c.name << ": " << text;
      EXPECT_TRUE(log.linesContaining(text).empty()) << c.name << ": " << text;
    }
  }
  const auto connects = proxy.connects();
  ASSERT_EQ(connects.size(), 2u);
  EXPECT_EQ(connects[0].authorization, std::nullopt);
  EXPECT_FALSE(connects[0].admitted);
  EXPECT_TRUE(connects[1].authorization.has_value());
  EXPECT_FALSE(connects[1].admitted);
}

}  // namespace
}  // namespace Orvane::Networking
