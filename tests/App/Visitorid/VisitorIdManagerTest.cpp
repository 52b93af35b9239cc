/*
 * Checks the visitor identifier client against a local HTTP server whose answers each test sets
 * beforehand. Parameters() points a manager at that server and gives it a time budget that its
 * requests share. Construction can already make a request, when the user plist holds an
 * identifier, so plists and answers have to be in place before it. The tests then compare returned
 * values with the requests the server saw, the lines logged and the connection details of the
 * latest call. GoogleTest makes a new fixture for each test, so server, log and environment
 * objects are not carried over.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "App/Visitorid/VisitorIdManager.h"
#include "platform/base/BoundedJson.h"
#include "platform/os/PreferencePlists.h"
#include "tests/support/IdentityServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::App {
namespace {

using namespace std::chrono_literals;
using Orvane::Test::Reply;

// Gives a status the text form used in ReplyCase::expected, so that one string column serves all
// three kinds of call. The last return is reached only by a value outside the enumeration.
const char* StatusName(VisitorIdStatus status) {
  switch (status) {
    case VisitorIdStatus::Valid:
      return "Valid";
    case VisitorIdStatus::NotValid:
      return "NotValid";
    case VisitorIdStatus::NoAnswer:
      return "NoAnswer";
  }
  return "?";
}

class VisitorIdManagerTest : public testing::Test {
 protected:
  // The default budget is long enough that time should not decide the outcome; tests about the
  // budget pass a short one or zero.
  VisitorIdManager::Parameters Parameters(std::chrono::milliseconds budget = 30s) const {
    VisitorIdManager::Parameters parameters;
    parameters.headers = {{"User-Agent", "Orvane framewright 2.0.0 web"}};
    parameters.timeout = budget;
    parameters.loopbackServiceUrl = server_.baseUrl();
    return parameters;
  }

  // Call this before constructing a manager, because construction is when the stored identifier is
  // read and checked.
  static void StoreUserId(const std::string& id) {
    Util::OpenOrganizationPlistDictionary(USER, "")->setString("VISITORID", id);
  }

  // Counts from the last log_.clear(), so a loop over cases has to clear the log in each round.
  std::size_t Reports() const { return log_.linesContaining("TrackException").size(); }

  Orvane::Test::TempEnvironment environment_;
  Orvane::Test::LogCapture log_;
  Orvane::Test::IdentityServer server_;
};

TEST_F(VisitorIdManagerTest, RequestsCarryTheirPathsQueriesAndHeaders) {
  VisitorIdManager::Parameters parameters = Parameters();
  // The caller's accept value must give way to application/json, and of the two User-Agent
  // entries, which differ in case only, the first must win. The header counts below show that the
  // losers are dropped and not sent as well.
  parameters.headers = {
      {"accept", "text/html"}, {"User-Agent", "first"}, {"user-agent", "second"}, {"X-A", "1"}};
  VisitorIdManager manager(parameters);
  server_.answer("/generate", R"({"id":"n-1"})");
  server_.answer("/used/abc-123", R"({"exist":true})");
  server_.answer("/link/batch", R"({"success":true})");

  EXPECT_EQ(manager.requestVisitorId(
                {{"source", "WI"}, {"app", "Framewright Plus"}, {"version", "2.0.0"}}),
            "n-1");
  EXPECT_TRUE(manager.isValidVisitorId("abc-123"));
  // The empty entry, UNDEFINED and the main identifier A are dropped, and the rest goes out in
  // sorted order: C, B becomes B, C in the query.
  EXPECT_TRUE(manager.concatenateVisitorIds("A", {"C", "B", "", "A", "UNDEFINED"}));

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/api/v1/uid/generate");
  // %5B and %5D are square brackets, so the first pair reads extra[app]. Pairs follow key order
  // and not the order given, and a space becomes %20.
  EXPECT_EQ(requests[0].query,
            "extra%5Bapp%5D=Framewright%20Plus&extra%5Bsource%5D=WI&extra%5Bversion%5D=2.0.0");
  EXPECT_EQ(requests[1].path, "/api/v1/uid/used/abc-123");
  EXPECT_EQ(requests[1].query, "");
  EXPECT_EQ(requests[2].path, "/api/v1/uid/link/batch");
  EXPECT_EQ(requests[2].query, "main_id=A&link_id%5B%5D=B&link_id%5B%5D=C");
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.headerCount("Accept"), 1u);
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.headerCount("User-Agent"), 1u);
    EXPECT_EQ(request.header("User-Agent"), "first");
    EXPECT_EQ(request.header("X-A"), "1");
  }
}

enum class Call { Check, Generate, Link };

// reports is the number of TrackException lines for a single call; the loop doubles it for Check
// rows, which make two calls.
struct ReplyCase {
  Call call;
  int status;
  std::string body;
  std::string expected;
  std::size_t reports;
};

TEST_F(VisitorIdManagerTest, RepliesGiveTheirMemberOrTheDefault) {
  const std::string tooLong(kMaxVisitorIdLength + 1, 'a');
  // An extra member nested to the bound of outside documents, and one level past it.
  const auto withNested = [](const std::string& member, int arrays) {
    // The enclosing object counts as one level, so kMaxJsonDepth - 1 arrays just reach the bound
    // and kMaxJsonDepth arrays pass it by one.
    return "{" + member + R"(,"x":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
  };
  // A JSON body counts whatever the HTTP status, as the 500 row shows. A wrongly typed member is
  // reported for Generate and Link but not for Check, where it is merely NoAnswer. An id that is a
  // string but malformed gives an empty result without a report.
  const std::vector<ReplyCase> cases = {
      {Call::Check, 200, R"({"exist":true})", "Valid", 0},
      {Call::Check, 500, R"({"exist":true})", "Valid", 0},
      {Call::Check, 200, R"({"exist":false})", "NotValid", 0},
      {Call::Check, 200, R"({"exist":"true"})", "NoAnswer", 0},
      {Call::Check, 200, R"([{"exist":true}])", "NoAnswer", 0},
      {Call::Check, 200, R"({"code":404,"message":"unknown"})", "NoAnswer", 0},
      {Call::Check, 502, "<html><body>Bad gateway</body></html>", "NoAnswer", 1},
      {Call::Generate, 200, R"({"id":"3f2a-77"})", "3f2a-77", 0},
      {Call::Generate, 200, withNested(R"("id":"n-1")", Core::kMaxJsonDepth - 1), "n-1", 0},
      {Call::Generate, 200, withNested(R"("id":"n-1")", Core::kMaxJsonDepth), "", 1},
      {Call::Generate, 200, R"({"id":5})", "", 1},
      {Call::Generate, 200, "", "", 1},
      {Call::Generate, 200, R"({"id":"../../Library/x"})", "", 0},
      {Call::Generate, 200, R"({"id":"a b"})", "", 0},
      {Call::Generate, 200, R"({"id":")" + tooLong + R"("})", "", 0},
      {Call::Link, 200, R"({"success":true})", "true", 0},
      {Call::Link, 200, R"({"success":false})", "false", 0},
      {Call::Link, 200, R"({"success":"true"})", "false", 1},
  };
  VisitorIdManager manager(Parameters());
  for (const auto& [call, status, body, expected, reports] : cases) {
    SCOPED_TRACE(body);
    // All three paths get the row's reply, though its call uses just one of them.
    for (const char* path : {"/used/abc", "/generate", "/link/batch"}) {
      server_.answer(path, body, status);
    }
    log_.clear();
    std::string result;
    switch (call) {
      case Call::Check:
        result = StatusName(manager.checkVisitorId("abc"));
        // This sends a second request, and both calls must agree: NoAnswer and NotValid alike give
        // false.
        EXPECT_EQ(manager.isValidVisitorId("abc"), expected == "Valid");
        break;
      case Call::Generate:
        result = manager.requestVisitorId({});
        break;
      case Call::Link:
        result = manager.concatenateVisitorIds("abc", {"def"}) ? "true" : "false";
        break;
    }
    EXPECT_EQ(result, expected);
    EXPECT_EQ(Reports(), call == Call::Check ? 2 * reports : reports);
    // The connection details of a request are kept whatever its reply held.
    EXPECT_NE(manager.getLastConnectionInfo().count("EFFECTIVE_URL"), 0u);
  }
}

TEST_F(VisitorIdManagerTest, MalformedIdentifiersNeverReachTheService) {
  server_.answer("/used/abc", R"({"exist":true})");
  VisitorIdManager manager(Parameters());
  // One real request comes first, so that the empty connection details below prove they were
  // cleared. It is also the single request counted at the end.
  ASSERT_TRUE(manager.isValidVisitorId("abc"));
  // The last entry passes its length because the string would otherwise end at the embedded null.
  for (const std::string& id : std::vector<std::string>{
           "a/b", "../generate", "x?exist=1", "x#y", "x%2Fy", "a b", "x\r\nHost: evil", "..", "a.b",
           "a_b", "\xC3\xA4", std::string(kMaxVisitorIdLength + 1, 'a'), std::string("a\0b", 3)}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(manager.checkVisitorId(id), VisitorIdStatus::NotValid);
    EXPECT_TRUE(manager.getLastConnectionInfo().empty());
  }
  EXPECT_EQ(server_.requests().size(), 1u);
  // Exactly the maximum length is accepted, while one character more was refused above.
  EXPECT_TRUE(IsWellFormedVisitorId(std::string(kMaxVisitorIdLength, 'a')));
  EXPECT_TRUE(IsWellFormedVisitorId("0f9A-e2"));
}

struct StoredIdCase {
  std::string stored;  // empty: no "user" plist at all
  std::string reply;   // empty: the service answers with an error page
  std::string userId;
  VisitorIdStatus status;
  std::size_t requests;
};

TEST_F(VisitorIdManagerTest, ConstructionConfirmsTheUserPlistsIdentifierOnlyWhenTheServiceKnowsIt) {
  const std::vector<StoredIdCase> cases = {
      {"", R"({"exist":true})", "", VisitorIdStatus::NotValid, 0},
      {"u-1", R"({"exist":true})", "u-1", VisitorIdStatus::Valid, 1},
      {"u-1", R"({"exist":false})", "", VisitorIdStatus::NotValid, 1},
      {"u-1", "", "", VisitorIdStatus::NoAnswer, 1},
      {"u/../1", R"({"exist":true})", "", VisitorIdStatus::NotValid, 0},
  };
  for (const auto& [stored, reply, userId, status, requests] : cases) {
    SCOPED_TRACE(stored + " " + reply);
    // Removes the plist of the previous row, so that an empty stored value really means no file.
    // Removing a file that does not exist is no error.
    std::filesystem::remove(Util::GetPlistFolder().path() /
                            Util::GetOrganizationPlistName(USER, ""));
    if (!stored.empty()) StoreUserId(stored);
    server_.answer("/used/" + stored, reply.empty() ? "<html>down</html>" : reply,
                   reply.empty() ? 503 : 200);
    // Construction makes the request being counted, so requests and log are cleared right before
    // it.
    server_.http().clearRequests();
    log_.clear();

    const VisitorIdManager manager(Parameters());

    EXPECT_EQ(manager.getUserVisitorId(), userId);
    EXPECT_EQ(manager.getUserVisitorIdStatus(), status);
    EXPECT_EQ(server_.requests().size(), requests);
    // The open error is expected exactly when there is no plist; a stored but malformed identifier
    // does not cause it.
    EXPECT_EQ(log_.contains("Error opening plist, key = user, organization name = , error = "),
              stored.empty());
  }
}

TEST_F(VisitorIdManagerTest, AStalledRequestUsesUpTheBudgetAndLaterRequestsAreNotMade) {
  server_.reply("/used/slow", Reply::neverAnswer());
  server_.answer("/used/fast", R"({"exist":true})");
  server_.answer("/generate", R"({"id":"n-1"})");
  server_.answer("/link/batch", R"({"success":true})");
  VisitorIdManager manager(Parameters(200ms));

  // The request is cut off when the budget runs out, and that is not a "no" from the service.
  EXPECT_EQ(manager.checkVisitorId("slow"), VisitorIdStatus::NoAnswer);

  // The server would confirm this one, but the slow request has used up the shared 200 ms, so
  // nothing is sent and the details of that request are cleared.
  EXPECT_EQ(manager.checkVisitorId("fast"), VisitorIdStatus::NoAnswer);
  EXPECT_TRUE(manager.getLastConnectionInfo().empty());
  EXPECT_EQ(manager.requestVisitorId({{"app", "x"}}), "");
  EXPECT_TRUE(manager.getLastConnectionInfo().empty());
  EXPECT_FALSE(manager.concatenateVisitorIds("fast", {"other"}));
  EXPECT_EQ(server_.paths(), std::vector<std::string>{"/used/slow"});
}

TEST_F(VisitorIdManagerTest, ARequestNotMadeLeavesNoConnectionDetailsOfAnEarlierOne) {
  server_.answer("/used/a", R"({"exist":true})");
  VisitorIdManager manager(Parameters(1000ms));
  ASSERT_TRUE(manager.isValidVisitorId("a"));
  ASSERT_FALSE(manager.getLastConnectionInfo().empty());

  // Nothing is left to link once the empty, own and UNDEFINED entries are dropped, which counts as
  // success without a request.
  EXPECT_TRUE(manager.concatenateVisitorIds("a", {"", "a", "UNDEFINED"}));
  EXPECT_TRUE(manager.getLastConnectionInfo().empty());

  ASSERT_TRUE(manager.isValidVisitorId("a"));
  // Passing the whole 1000 ms leaves no budget for another request, so the next check gives false
  // and the server still counts two.
  manager.updateTimeout(1000ms);
  EXPECT_FALSE(manager.isValidVisitorId("a"));
  EXPECT_TRUE(manager.getLastConnectionInfo().empty());
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(VisitorIdManagerTest, AnUnreachableServiceGivesDefaults) {
  VisitorIdManager::Parameters parameters = Parameters();
  parameters.loopbackServiceUrl =
      "http://127.0.0.1:" + std::to_string(Orvane::Test::closedLoopbackPort()) + "/api/v1/uid";
  VisitorIdManager manager(parameters);

  EXPECT_EQ(manager.checkVisitorId("abc"), VisitorIdStatus::NoAnswer);
  EXPECT_EQ(manager.requestVisitorId({}), "");
  EXPECT_FALSE(manager.concatenateVisitorIds("abc", {"def"}));
  // One report for each of the three calls; with no stored identifier, construction adds none.
  EXPECT_EQ(Reports(), 3u);
}

TEST_F(VisitorIdManagerTest, OnlyALoopbackServiceUrlReplacesTheBuiltInOne) {
  EXPECT_EQ(VisitorIdApiBaseUrl().rfind("https://", 0), 0u);
  EXPECT_TRUE(VisitorIdApiBaseUrl().ends_with("/api/v1/uid"));
  StoreUserId("u-1");
  // Two of the hosts merely begin with a loopback name, so the whole host has to be compared and
  // not its start. The others fail by address, by scheme or by having no scheme.
  for (const std::string url :
       {"http://192.0.2.1/api/v1/uid", "https://127.0.0.1.evil.example/api/v1/uid",
        "http://localhost.evil.example/api/v1/uid", "ftp://127.0.0.1/api/v1/uid", "127.0.0.1"}) {
    SCOPED_TRACE(url);
    log_.clear();
    // A stored identifier would make construction ask the built-in service once the URL is
    // ignored; the zero budget keeps that request from being sent.
    VisitorIdManager::Parameters parameters = Parameters(0ms);
    parameters.loopbackServiceUrl = url;
    const VisitorIdManager manager(parameters);
    EXPECT_TRUE(log_.contains("Identity service URL ignored"));
  }
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace Orvane::App
