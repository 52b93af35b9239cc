#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/networking/HttpClient.h"
#include "platform/networking/UrlPolicy.h"
#include "tests/platform/networking/ClientTestSupport.h"

namespace Orvane::Networking {
namespace {

using namespace TestSupport;
using Orvane::Test::LoopbackHttpServer;
using Orvane::Test::Reply;

class HttpClientTest : public ::testing::Test {
 protected:
  LoopbackHttpServer server;
  std::unique_ptr<IHttpClient> client = createHttpClient(HttpClientType::Curl);
};

TEST_F(HttpClientTest, GetReturnsStatusBodyHeadersAndConnectionInfo) {
  Reply reply = Reply::text(200, "hello");
  reply.headers = {
      {"Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT"}, {"X-Tag", "a"}, {"X-Tag", "b"}};
  server.setReply("/file.txt", reply);

  const Response response = client->get(
      Request(Url(server.url("/file.txt")), {{"X-Request", "1"}, {"Accept", "text/plain"}}),
      defaultOptions());

  EXPECT_EQ(response.error.code, ErrorCode::SUCCESS) << response.error.message;
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "hello");
  EXPECT_EQ(response.statusText, "HTTP/1.1 200 OK");
  EXPECT_EQ(response.headers.at("content-type"), "text/plain");
  EXPECT_EQ(response.headers.at("x-tag"), "a, b");
  EXPECT_EQ(response.getLastModified(), 1445412480);
  EXPECT_EQ(response.info.at("EFFECTIVE_URL"), server.url("/file.txt"));
  EXPECT_EQ(response.info.at("SIZE_DOWNLOAD"), "5");
  EXPECT_EQ(response.info.at("HTTP_VERSION"), "1.1");
  ASSERT_EQ(response.getAllHeaders().size(), 1u);
  EXPECT_EQ(response.getAllHeaders()[0].code, "200");
  EXPECT_EQ(response.getAllHeaders()[0].reason, "OK");

  const auto requests = server.requestsTo("/file.txt");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("x-request"), "1");
  EXPECT_EQ(requests[0].header("Accept"), "text/plain");
}

TEST_F(HttpClientTest, HeadAndPostUseTheirMethods) {
  Reply reply = Reply::text(201, "created");
  server.setReply("/item", reply);

  const Response head = client->head(requestFor(server.url("/item")), defaultOptions());
  const std::string payload = std::string("{\"a\":1}\0tail", 12);
  const Response post =
      client->post(Request(Url(server.url("/item")), {{"Content-Type", "application/json"}}),
                   payload, defaultOptions());

  EXPECT_EQ(head.error.code, ErrorCode::SUCCESS) << head.error.message;
  EXPECT_EQ(head.status, 201);
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(head.headers.at("Content-Length"), "7");
  EXPECT_EQ(head.getLastModified(), 0);
  EXPECT_EQ(post.status, 201);
  EXPECT_EQ(post.body, "created");

  const auto requests = server.requestsTo("/item");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "HEAD");
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].body, payload);
  EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[1].headerCount("Expect"), 0u);
}

TEST_F(HttpClientTest, HttpErrorStatusIsNotATransportFailure) {
  server.setReply("/missing", Reply::text(404, "nope"));
  const Response response = client->get(requestFor(server.url("/missing")), defaultOptions());
  EXPECT_EQ(response.error.code, ErrorCode::SUCCESS);
  EXPECT_EQ(response.error.message, "");
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(response.body, "nope");
}

TEST_F(HttpClientTest, QueryBuiltWithUrlReachesTheServerEncoded) {
  server.setReply("/api/v1/uid/link/batch", Reply::text(200, "{}"));
  Url url(server.url("/api/v1/uid/link/batch"));
  url.addParameter("main_id", "A B");
  url.addParameter("link_id[]", "x&y=z");
  url.addParameter("link_id[]", "C");

  const Response response = client->get(Request(url), defaultOptions());

  ASSERT_EQ(response.error.code, ErrorCode::SUCCESS) << response.error.message;
  const auto requests = server.requestsTo("/api/v1/uid/link/batch");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query, "main_id=A%20B&link_id%5B%5D=x%26y%3Dz&link_id%5B%5D=C");
}

TEST_F(HttpClientTest, CookiesGoInOneField) {
  server.setReply("/c", Reply::text(200, ""));
  client->get(Request(Url(server.url("/c")), {}, {{"a", "1"}, {"b", "2"}}), defaultOptions());
  const auto requests = server.requestsTo("/c");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Cookie"), "a=1; b=2");
}

TEST_F(HttpClientTest, RefusesHeaderFieldsThatCouldSplitTheRequest) {
  struct Case {
    Headers headers;
    std::map<std::string, std::string> cookies;
  };
  const Case cases[] = {
      {{{"User-Agent", "agent\r\nX-Injected: 1"}}, {}},
      {{{"User-Agent", "agent\nX-Injected: 1"}}, {}},
      {{{"User-Agent", "agent\rX"}}, {}},
      {{{"User-Agent", std::string("agent\0X", 7)}}, {}},
      {{{"Bad Name", "v"}}, {}},
      {{{"Bad:Name", "v"}}, {}},
      {{{"", "v"}}, {}},
      {{}, {{"session", "a; admin=1"}}},
      {{}, {{"session", "a\r\nX: 1"}}},
  };
  server.setReply("/h", Reply::text(200, ""));
  for (const auto& c : cases) {
    const Response response =
        client->get(Request(Url(server.url("/h")), c.headers, c.cookies), defaultOptions());
    EXPECT_EQ(response.error.code, ErrorCode::INTERNAL_ERROR);
    EXPECT_TRUE(response.info.empty());
  }
  EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(HttpClientTest, ProgressReportsTotalWhenKnownAndWriteSeesEveryByteInOrder) {
  std::string body;
  for (int i = 0; i < 5000; ++i) body += std::to_string(i) + ",";
  for (const bool chunked : {false, true}) {
    Reply reply = Reply::text(200, body);
    reply.chunked = chunked;
    reply.chunkSize = 4096;
    server.setReply("/data", reply);

    std::string written;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    Options options = defaultOptions();
    options.write = [&written](std::string_view chunk) { written.append(chunk); };
    options.progress = [&reports](std::uint64_t received, std::uint64_t total) {
      reports.emplace_back(received, total);
    };
    const Response response = client->get(requestFor(server.url("/data")), options);

    ASSERT_EQ(response.error.code, ErrorCode::SUCCESS) << response.error.message;
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(written, body);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().first, body.size());
    const std::uint64_t expectedTotal = chunked ? 0 : body.size();
    for (std::size_t i = 1; i < reports.size(); ++i) {
      EXPECT_NE(reports[i], reports[i - 1]) << "a report repeats the one before";
    }
    EXPECT_EQ(reports.back().second, expectedTotal) << (chunked ? "chunked" : "sized");
  }
}

TEST_F(HttpClientTest, ReceiveBufferSizeBoundsTheWrittenChunks) {
  const std::string body(256 * 1024, 'x');
  server.setReply("/data", Reply::text(200, body));
  for (const std::uint32_t bufferBytes : {1024u, 128u * 1024u}) {
    std::size_t largest = 0;
    std::size_t received = 0;
    Options options = defaultOptions();
    options.receiveBufferBytes = bufferBytes;
    options.write = [&](std::string_view chunk) {
      largest = std::max(largest, chunk.size());
      received += chunk.size();
    };
    const Response response = client->get(requestFor(server.url("/data")), options);
    ASSERT_EQ(response.error.code, ErrorCode::SUCCESS) << response.error.message;
    EXPECT_EQ(received, body.size());
    EXPECT_LE(largest, bufferBytes);
  }
}

TEST_F(HttpClientTest, AbortCallbackCancelsASlowTransfer) {
  Reply slow = Reply::text(200, std::string(64, 'x'));
  slow.chunked = true;
  slow.chunkSize = 1;
  slow.chunkInterval = std::chrono::milliseconds(200);
  server.setReply("/slow", slow);

  std::atomic<bool> cancel{false};
  Options options = defaultOptions();
  options.progress = [&cancel](std::uint64_t received, std::uint64_t) {
    if (received > 0) cancel = true;
  };
  options.abort = [&cancel] { return cancel.load(); };
  const Response response = client->get(requestFor(server.url("/slow")), options);

  EXPECT_EQ(response.error.code, ErrorCode::REQUEST_CANCELLED) << response.error.message;
  EXPECT_LT(response.body.size(), 64u);
}

TEST_F(HttpClientTest, CallbackExceptionsEndTheRequestWithoutEscaping) {
  server.setReply("/x", Reply::text(200, "body"));
  Options throwingWrite = defaultOptions();
  throwingWrite.write = [](std::string_view) { throw std::runtime_error("disk full"); };
  Options throwingAbort = defaultOptions();
  throwingAbort.abort = []() -> bool { throw std::runtime_error("broken"); };

  for (const Options& options : {throwingWrite, throwingAbort}) {
    const Response response = client->get(requestFor(server.url("/x")), options);
    EXPECT_EQ(response.error.code, ErrorCode::INTERNAL_ERROR);
  }
}

TEST_F(HttpClientTest, RepliesLargerThanTheMemoryBoundAreRefused) {
  ClientSettings settings;
  settings.maxBodyBytes = 100;
  auto bounded = createHttpClient(HttpClientType::Curl, settings);
  server.setReply("/small", Reply::text(200, std::string(100, 's')));
  server.setReply("/big", Reply::text(200, std::string(101, 'b')));

  const Response small = bounded->get(requestFor(server.url("/small")), defaultOptions());
  const Response big = bounded->get(requestFor(server.url("/big")), defaultOptions());
  Options streaming = defaultOptions();
  std::size_t streamed = 0;
  streaming.write = [&streamed](std::string_view chunk) { streamed += chunk.size(); };
  const Response streamedBig = bounded->get(requestFor(server.url("/big")), streaming);

  EXPECT_EQ(small.error.code, ErrorCode::SUCCESS);
  EXPECT_EQ(small.body.size(), 100u);
  EXPECT_EQ(big.error.code, ErrorCode::NETWORK_RECEIVE_ERROR);
  EXPECT_EQ(streamedBig.error.code, ErrorCode::SUCCESS);
  EXPECT_EQ(streamed, 101u);
}

// A refused request says why: the URL's own fault, not a general text.
TEST_F(HttpClientTest, OnlyHttpsOrLoopbackHttpIsSent) {
  struct Case {
    std::string url;
    ErrorCode expected;
    std::string message;  // empty: not checked
  };
  const Case cases[] = {
      {"http://example.invalid/config.json", ErrorCode::UNSUPPORTED_PROTOCOL,
       "Refused: plain http is allowed only to a loopback host"},
      {"http://10.0.0.1/", ErrorCode::UNSUPPORTED_PROTOCOL, ""},
      {"https://cfg.example:99999/config.json", ErrorCode::UNSUPPORTED_PROTOCOL,
       "Refused: port out of range (above 65535)"},
      {"ftp://127.0.0.1/file", ErrorCode::INVALID_URL_FORMAT, ""},
      {"file:///etc/passwd", ErrorCode::INVALID_URL_FORMAT, ""},
      {"not a url", ErrorCode::INVALID_URL_FORMAT, ""},
      {"http://localhost:" + std::to_string(server.port()) + "/ok", ErrorCode::SUCCESS, ""},
      {server.url("/ok"), ErrorCode::SUCCESS, ""},
  };
  server.setReply("/ok", Reply::text(200, "ok"));
  for (const auto& c : cases) {
    const Response response = client->get(requestFor(c.url), defaultOptions());
    EXPECT_EQ(response.error.code, c.expected) << c.url << ": " << response.error.message;
    if (!c.message.empty()) {
      EXPECT_EQ(response.error.message, c.message) << c.url;
    }
  }
  EXPECT_EQ(server.requestCount("/ok"), 2u);
}

// Under the public rule (a run whose servers a distributor named) nothing is sent to this machine,
// https or not.
TEST_F(HttpClientTest, PublicRuleSendsNothingToThisMachine) {
  server.setReply("/ok", Reply::text(200, "ok"));
  SetProcessTargetRule(TargetRule::PublicHttps);
  const Response plain = client->get(requestFor(server.url("/ok")), defaultOptions());
  const Response named = client->get(
      requestFor("https://localhost:" + std::to_string(server.port()) + "/ok"), defaultOptions());
  SetProcessTargetRule(TargetRule::LocalAllowed);
  EXPECT_EQ(plain.error.code, ErrorCode::UNSUPPORTED_PROTOCOL) << plain.error.message;
  EXPECT_EQ(named.error.code, ErrorCode::UNSUPPORTED_PROTOCOL) << named.error.message;
  EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(HttpClientTest, CredentialsInTheUrlStayOutOfTheConnectionInfo) {
  server.setReply("/private", Reply::text(200, "ok"));
  const std::string url =
      "http://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/private";
  const Response response = client->get(requestFor(url), defaultOptions());
  ASSERT_EQ(response.error.code, ErrorCode::SUCCESS) << response.error.message;
  EXPECT_EQ(response.info.at("EFFECTIVE_URL"), server.url("/private"));
  for (const auto& [key, value] : response.info) {
    EXPECT_EQ(value.find("secret"), std::string::npos) << key;
  }
  const auto requests = server.requestsTo("/private");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].header("Authorization").has_value());
}

TEST_F(HttpClientTest, ConcurrentCallsOnOneClientStayApart) {
  constexpr int kThreads = 8;
  constexpr int kCallsPerThread = 10;
  for (int t = 0; t < kThreads; ++t) {
    Reply reply = Reply::text(200, "body-" + std::to_string(t));
    reply.chunked = t % 2 == 0;
    server.setReply("/t" + std::to_string(t), reply);
  }
  std::shared_ptr<IHttpClient> shared = std::move(client);
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCallsPerThread; ++i) {
        const std::string path = "/t" + std::to_string(t);
        const Response response = shared->get(
            Request(Url(server.url(path)), {{"X-Thread", std::to_string(t)}}), defaultOptions());
        if (response.error.code == ErrorCode::SUCCESS && response.status == 200 &&
            response.body == "body-" + std::to_string(t) &&
            response.info.at("EFFECTIVE_URL") == server.url(path)) {
          ++good;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(good.load(), kThreads * kCallsPerThread);
  for (int t = 0; t < kThreads; ++t) {
    for (const auto& request : server.requestsTo("/t" + std::to_string(t))) {
      EXPECT_EQ(request.header("X-Thread"), std::to_string(t));
    }
  }
}

class HttpsClientTest : public ::testing::Test {
 protected:
  const Orvane::Test::TestCertificates& certificates = Orvane::Test::TestCertificates::shared();
};

TEST_F(HttpsClientTest, TrustedTestAuthorityIsAccepted) {
  LoopbackHttpServer server(certificates.serverCertFile(), certificates.serverKeyFile());
  server.setReply("/secure", Reply::text(200, "secret"));
  auto client = createHttpClient(HttpClientType::Curl, trustingTestAuthority());

  for (const std::string host : {"127.0.0.1", "localhost"}) {
    const std::string url = "https://" + host + ":" + std::to_string(server.port()) + "/secure";
    const Response response = client->get(requestFor(url), defaultOptions());
    EXPECT_EQ(response.error.code, ErrorCode::SUCCESS) << host << ": " << response.error.message;
    EXPECT_EQ(response.body, "secret");
  }
}

TEST_F(HttpsClientTest, UntrustedCertificatesFailEvenWithTheOptOutFlagsSet) {
  LoopbackHttpServer stranger(certificates.untrustedCertFile(), certificates.untrustedKeyFile());
  LoopbackHttpServer testAuthority(certificates.serverCertFile(), certificates.serverKeyFile());
  stranger.setReply("/x", Reply::text(200, "x"));
  testAuthority.setReply("/x", Reply::text(200, "x"));
  auto trustingTestCa = createHttpClient(HttpClientType::Curl, trustingTestAuthority());
  auto trustingSystem = createHttpClient(HttpClientType::Curl);

  Options optOut = defaultOptions();
  optOut.sslSkipPeerVerification = true;
  optOut.sslSkipHostVerification = true;
  struct Case {
    IHttpClient* client;
    std::string url;
    const char* what;
  };
  const Case cases[] = {
      {trustingTestCa.get(), stranger.url("/x"), "self-signed certificate"},
      {trustingSystem.get(), testAuthority.url("/x"), "test authority unknown to the system"},
  };
  for (const auto& c : cases) {
    for (const Options& options : {defaultOptions(), optOut}) {
      const Response response = c.client->get(requestFor(c.url), options);
      EXPECT_EQ(response.error.code, ErrorCode::SSL_REMOTE_CERTIFICATE_ERROR)
          << c.what << ": " << response.error.message;
    }
  }
  EXPECT_EQ(stranger.requests().size(), 0u);
  EXPECT_EQ(testAuthority.requests().size(), 0u);
}

}  // namespace
}  // namespace Orvane::Networking
