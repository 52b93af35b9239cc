/*
 * Runs a Sender against a loopback HTTP server and checks the SendResult it hands back: the status
 * class, the rate-limit numbers, the parsed answer and the text about a failure. Tests that post
 * set a canned reply for "/stat" first and then call send(), because the reply must be in place
 * when the request comes in. The header and answer tables go straight to parseHeaders() and
 * parseAnswer() and need no server. Servers and senders are local to one test body, so cases share
 * no state.
 */
#include <gtest/gtest.h>

#include <string>

#include "Tracking/EventRelay/Impl/Sender.h"
#include "platform/base/BoundedJson.h"
#include "tests/support/LoopbackHttpServer.h"

namespace Orvane::Tracking::Instant {
namespace {

using Orvane::Test::LoopbackHttpServer;
using Orvane::Test::Reply;

// Callers use the Sender as a temporary that is gone at the end of the statement, so a SendResult
// has to hold its own data. The User-Agent pair is what PostsTheBodyAsJsonWithTheExtraHeaderOnce
// looks for on the server side; change both together.
Sender MakeSender(const std::string& url) {
  return Sender(Networking::Url(url), {"User-Agent", "agent/1"}, Networking::HttpVersion::Default,
                nullptr);
}

// The name becomes the last part of the test's name, so it must be unique within its table and
// made of letters, digits or underscores.
struct StatusCase {
  const char* name;
  int httpStatus;
  SendStatus status;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StatusCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const StatusCase& value, std::ostream* out) { *out << value.name; }

class SenderStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(SenderStatusTest, ClassifiesTheReplyAndStillReadsItsHeadersAndBody) {
  LoopbackHttpServer server;
  // Body and headers are the same for every status, which shows that reading them does not depend
  // on the status: a 500 must still give a retry time of 30 seconds and success == true.
  Reply reply = Reply::text(GetParam().httpStatus, R"({"success":true,"disabled":false})");
  reply.headers = {{"X-RateLimit-Limit", "100"},
                   {"X-RateLimit-Remaining", "0"},
                   {"X-RateLimit-Retry-After", "30"}};
  server.setReply("/stat", reply);
  const SendResult result = MakeSender(server.url("/stat")).send("{}");
  EXPECT_EQ(result.status, GetParam().status);
  EXPECT_TRUE(result.rateLimit.valid);
  EXPECT_EQ(result.rateLimit.retryAfter, std::chrono::seconds(30));
  EXPECT_TRUE(result.answer.parsed && result.answer.success);
}

// Classes go by the exact code and not by its hundred: 500 is a ServerError, while 503 falls to
// UnexpectedStatus together with 418.
INSTANTIATE_TEST_SUITE_P(Cases, SenderStatusTest,
                         ::testing::Values(StatusCase{"Ok", 200, SendStatus::Success},
                                           StatusCase{"BadRequest", 400, SendStatus::BadRequest},
                                           StatusCase{"TooMany", 429, SendStatus::TooManyRequests},
                                           StatusCase{"Internal", 500, SendStatus::ServerError},
                                           StatusCase{"Unavailable", 503,
                                                      SendStatus::UnexpectedStatus},
                                           StatusCase{"Teapot", 418, SendStatus::UnexpectedStatus}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no reply there is nothing to parse, so the rate limit and the answer must keep their false
// and zero values; a caller can then read them without looking at the status first.
TEST(SenderTest, ARefusedConnectionReadsNothing) {
  const SendResult result =
      MakeSender("http://127.0.0.1:" + std::to_string(Orvane::Test::closedLoopbackPort()) + "/s")
          .send("{}");
  EXPECT_EQ(result.status, SendStatus::ConnectionError);
  EXPECT_FALSE(result.rateLimit.valid);
  EXPECT_EQ(result.rateLimit.limit, 0u);
  EXPECT_FALSE(result.answer.parsed || result.answer.success || result.answer.disabled);
}

struct FailureCase {
  const char* name;
  Reply reply;
  std::string failure;  // "{server}" stands for the server's URL without user-info
  bool prefixOnly;      // the transport's own message follows
};

void PrintTo(const FailureCase& value, std::ostream* out) { *out << value.name; }

class SenderFailureTest : public ::testing::TestWithParam<FailureCase> {};

// What failed is told for a log line: the HTTP status or the transport's error, and the server
// without the user-info of its URL; nothing when the server took the batch or said "disabled".
TEST_P(SenderFailureTest, SaysWhatFailedWithoutCredentials) {
  LoopbackHttpServer server;
  server.setReply("/stat", GetParam().reply);
  const std::string url = server.url("/stat");
  const SendResult result =
      MakeSender("http://jdoe:S3cret@" + url.substr(std::string("http://").size())).send("{}");
  std::string expected = GetParam().failure;
  // The empty expectations have no placeholder. The check matters because replace() at npos would
  // throw std::out_of_range.
  if (const auto at = expected.find("{server}"); at != std::string::npos) {
    expected.replace(at, std::string("{server}").size(), url);
  }
  // The wording after the prefix belongs to the transport, so the test asks just that some text
  // follows it. The other cases are compared whole, which also proves that a batch taken or
  // disabled leaves the text empty.
  if (GetParam().prefixOnly) {
    EXPECT_TRUE(result.failure.starts_with(expected)) << result.failure;
    EXPECT_GT(result.failure.size(), expected.size()) << result.failure;
  } else {
    EXPECT_EQ(result.failure, expected);
  }
  EXPECT_EQ(result.failure.find("S3cret"), std::string::npos);
  EXPECT_EQ(result.failure.find("jdoe"), std::string::npos);
}

// NotTaken is a failure although HTTP itself went well, so its text names the status 200 and what
// the reply lacked. CutReply breaks off inside the body and must read like Dropped: part of a
// reply counts as none.
INSTANTIATE_TEST_SUITE_P(
    Cases, SenderFailureTest,
    ::testing::Values(
        FailureCase{"Taken", Reply::text(200, R"({"success":true,"disabled":false})"), "", false},
        FailureCase{"Disabled", Reply::text(200, R"({"success":false,"disabled":true})"), "",
                    false},
        FailureCase{"NotTaken", Reply::text(200, R"({"success":false,"disabled":false})"),
                    "HTTP status 200 from {server} without \"success\": true in its reply", false},
        FailureCase{"Internal", Reply::text(500, "{}"), "HTTP status 500 from {server}", false},
        FailureCase{"Unavailable", Reply::text(503, "{}"), "HTTP status 503 from {server}", false},
        FailureCase{"Dropped", Reply::drop(), "no reply from {server}: ", true},
        FailureCase{"CutReply", Reply::dropMidBody(R"({"success":true,"disabled":false})"),
                    "no reply from {server}: ", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SenderTest, PostsTheBodyAsJsonWithTheExtraHeaderOnce) {
  LoopbackHttpServer server;
  server.setReply("/stat", Reply::text(200, R"({"success":true,"disabled":false})"));
  // The two bytes C3 A9 are one UTF-8 character. Comparing the received body with this string
  // shows that text outside ASCII is sent byte for byte, neither escaped nor re-encoded.
  const std::string body = "{\"brand\":\"orvane\",\"events\":[\"\xC3\xA9\"]}";
  MakeSender(server.url("/stat?site=1&k=v")).send(body);
  const auto requests = server.requestsTo("/stat");
  // Fatal on purpose: the lines below index requests[0], which is undefined for an empty list.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/stat?site=1&k=v");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  // The count catches a default User-Agent sent beside the given one, which reading a single value
  // could miss.
  EXPECT_EQ(requests[0].headerCount("User-Agent"), 1u);
  EXPECT_EQ(requests[0].header("User-Agent"), "agent/1");
  EXPECT_EQ(requests[0].body, body);
}

struct HeadersCase {
  const char* name;
  Networking::Headers headers;
  RateLimitInfo expected;
};

void PrintTo(const HeadersCase& value, std::ostream* out) { *out << value.name; }

class RateLimitHeadersTest : public ::testing::TestWithParam<HeadersCase> {};

// All four fields are compared, so a set with one bad header has to equal an empty RateLimitInfo
// and may not keep the numbers that were readable.
TEST_P(RateLimitHeadersTest, AreReadAllOrNothing) {
  const auto info = MakeSender("http://127.0.0.1:9/s").parseHeaders(GetParam().headers);
  EXPECT_EQ(info.valid, GetParam().expected.valid);
  EXPECT_EQ(info.limit, GetParam().expected.limit);
  EXPECT_EQ(info.remaining, GetParam().expected.remaining);
  EXPECT_EQ(info.retryAfter, GetParam().expected.retryAfter);
}

using std::chrono::seconds;
// LowerCase shows that the case of names does not matter and that the blank in " 3" is skipped.
// TrailingUnit reads "15s" as 15, stopping at the first character that is no digit. In NotANumber
// the value "soon" has no digits, so the good 100 and 0 are given up too. A plain Retry-After does
// not stand in for the prefixed header.
INSTANTIATE_TEST_SUITE_P(Cases, RateLimitHeadersTest,
                         ::testing::Values(HeadersCase{"AllThree",
                                                       {{"X-RateLimit-Limit", "100"},
                                                        {"X-RateLimit-Remaining", "0"},
                                                        {"X-RateLimit-Retry-After", "30"}},
                                                       {true, 100, 0, seconds(30)}},
                                           HeadersCase{"LowerCase",
                                                       {{"x-ratelimit-limit", "5"},
                                                        {"x-ratelimit-remaining", "4"},
                                                        {"x-ratelimit-retry-after", " 3"}},
                                                       {true, 5, 4, seconds(3)}},
                                           HeadersCase{"TrailingUnit",
                                                       {{"X-RateLimit-Limit", "1"},
                                                        {"X-RateLimit-Remaining", "1"},
                                                        {"X-RateLimit-Retry-After", "15s"}},
                                                       {true, 1, 1, seconds(15)}},
                                           HeadersCase{"LimitMissing",
                                                       {{"X-RateLimit-Remaining", "0"},
                                                        {"X-RateLimit-Retry-After", "30"}},
                                                       {}},
                                           HeadersCase{"NotANumber",
                                                       {{"X-RateLimit-Limit", "100"},
                                                        {"X-RateLimit-Remaining", "0"},
                                                        {"X-RateLimit-Retry-After", "soon"}},
                                                       {}},
                                           HeadersCase{
                                               "PlainRetryAfterOnly", {{"Retry-After", "30"}}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AnswerCase {
  const char* name;
  std::string body;
  ServerAnswer expected;
};

// A successful answer with an extra member of `arrays` nested arrays.
std::string WithNestedMember(int arrays) {
  // The enclosing object is a level of its own, so the depth is arrays + 1. WithNestedMember(3)
  // ends in "x":[[[]]] and is four levels deep.
  return R"({"success":true,"disabled":false,"x":)" + std::string(arrays, '[') +
         std::string(arrays, ']') + "}";
}

void PrintTo(const AnswerCase& value, std::ostream* out) { *out << value.name; }

class ServerAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// An answer that lacks one of the two members, or has it with another type, must come back with
// all three flags false, even if the other member was readable.
TEST_P(ServerAnswerTest, NeedsBothBooleans) {
  const auto answer = MakeSender("http://127.0.0.1:9/s").parseAnswer(GetParam().body);
  EXPECT_EQ(answer.parsed, GetParam().expected.parsed);
  EXPECT_EQ(answer.success, GetParam().expected.success);
  EXPECT_EQ(answer.disabled, GetParam().expected.disabled);
}

// Expected values are in the order parsed, success, disabled. The two nested cases sit on either
// side of the bound: kMaxJsonDepth - 1 arrays plus the object reach it exactly and are accepted,
// one more array is refused although both booleans are present.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerAnswerTest,
    ::testing::Values(
        AnswerCase{"Success", R"({"success":true,"disabled":false})", {true, true, false}},
        AnswerCase{"Disabled", R"({"success":false,"disabled":true})", {true, false, true}},
        AnswerCase{"NoDisabled", R"({"success":true})", {}},
        AnswerCase{"TextNotBoolean", R"({"success":"true","disabled":false})", {}},
        AnswerCase{"Html", "<html><body>Welcome to the hotel</body></html>", {}},
        AnswerCase{"Array", "[]", {}}, AnswerCase{"Empty", "", {}},
        AnswerCase{
            "NestedToTheBound", WithNestedMember(Core::kMaxJsonDepth - 1), {true, true, false}},
        AnswerCase{"NestedTooDeep", WithNestedMember(Core::kMaxJsonDepth), {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Orvane::Tracking::Instant
