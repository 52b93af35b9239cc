#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/os/PreferencePlists.h"
#include "src/logic/helpers/VisitorIdProvider.h"
#include "src/logic/tracker/json/StatisticsTracker.h"
#include "src/utils/Settings.h"
#include "tests/support/IdentityServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane {
namespace {

using namespace std::chrono_literals;
using Event = Tracking::Instant::Event;
using Params = std::map<std::string, std::string>;

constexpr const char* kHardwareId = "6f1c2d3e-4a5b-5c6d-8e7f-0123456789ab";

class RecordingTracker : public IStatisticsTracker {
 public:
  void Initialize(const std::string&, const std::string&, const std::string&) override {}
  void TrackEvent(Event event) override { events.push_back(std::move(event)); }

  std::vector<Event> events;
};

// What the identity service says of an identifier asked about with "/used/".
enum class Known { Yes, No, Error };

struct Scenario {
  std::string title;
  std::string userPlist;     // "" = no "user" plist
  std::string productPlist;  // "" = no product plist
  std::string fileId;        // VISITOR_ID on entry; "" = unset
  std::map<std::string, Known> service;
  std::string generateReply;
  std::string linkReply;
  // Expected:
  std::string result;
  Params values;
  std::string userPlistAfter;
  std::vector<std::string> requests;
};

class VisitorIdProviderTest : public testing::Test {
 protected:
  VisitorIdProviderTest() { ResetSettings(); }
  ~VisitorIdProviderTest() override { ResetSettings(); }

  static void ResetSettings() {
    for (const auto id :
         {Settings::ID::VISITOR_ID, Settings::ID::HARDWARE_ID, Settings::ID::DEBUG,
          Settings::ID::PRODUCT_ID, Settings::ID::BUNDLE_NAME, Settings::ID::INSTALLER_VERSION}) {
      Settings::Unset(id);
    }
    Settings::Set(Settings::ID::HARDWARE_ID, kHardwareId);
  }

  App::VisitorIdManager::Parameters Parameters(std::chrono::milliseconds budget = 30s) const {
    App::VisitorIdManager::Parameters parameters;
    parameters.headers = {{"User-Agent", "Orvane framewrightplus26 2.0.0 web"}};
    parameters.timeout = budget;
    parameters.loopbackServiceUrl = server_.baseUrl();
    return parameters;
  }

  static VisitorIdProvider::ExtraParameters Extra() {
    return {"framewrightplus26", "bundle-1", "WI", "2.0.0"};
  }

  std::string Resolve(const App::VisitorIdManager::Parameters& parameters) {
    return VisitorIdProvider::GetVisitorId(tracker_, parameters, Extra());
  }

  static void StorePlist(const std::string& name, const std::string& id) {
    if (!id.empty()) Util::OpenOrganizationPlistDictionary(name, "")->setString("VISITORID", id);
  }

  static std::string UserPlistId() {
    const auto name = Util::GetOrganizationPlistName("user", "");
    return std::filesystem::exists(Util::GetPlistFolder().path() / name)
               ? Util::OpenPlistDictionary(name)->getString("VISITORID")
               : std::string();
  }

  std::vector<Event> Named(const std::string& name) const {
    std::vector<Event> named;
    for (const auto& event : tracker_->events) {
      if (event.name == name) named.push_back(event);
    }
    return named;
  }

  // The URI of each "CONNECTION_METRICS" event, empty for one that carries no details.
  std::vector<std::string> MetricsUris() const {
    std::vector<std::string> uris;
    for (const auto& event : Named("CONNECTION_METRICS")) {
      const auto uri = event.params.find("URI");
      uris.push_back(uri == event.params.end() ? std::string() : uri->second);
    }
    return uris;
  }

  // The "WI_NEW_VISITORID" parameters; the event must be the last one and the only one.
  Params NewVisitorIdValues() const {
    EXPECT_EQ(Named("WI_NEW_VISITORID").size(), 1u);
    if (tracker_->events.empty()) return {};
    EXPECT_EQ(tracker_->events.back().name, "WI_NEW_VISITORID");
    return tracker_->events.back().params;
  }

  std::vector<std::string> FullPaths() const {
    std::vector<std::string> paths;
    for (const auto& request : server_.requests()) paths.push_back(request.path);
    return paths;
  }

  Orvane::Test::TempEnvironment environment_;
  Orvane::Test::LogCapture log_;
  Orvane::Test::IdentityServer server_;
  std::shared_ptr<RecordingTracker> tracker_ = std::make_shared<RecordingTracker>();
};

Params Values(std::string user, std::string product, std::string file, std::string merge) {
  return {{"REG_USER_VISITORID", std::move(user)},
          {"REG_PRODUCT_VISITORID", std::move(product)},
          {"FILE_VISITORID", std::move(file)},
          {"MERGE_VISITORID_RESULT", std::move(merge)}};
}

Params WithApi(Params values, const std::string& id) {
  values["API_VISITORID"] = id;
  return values;
}

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> scenarios = {
      {"confirmed user identifier",
       "u-1",
       "",
       "",
       {{"u-1", Known::Yes}},
       R"({"id":"g-1"})",
       R"({"success":true})",
       "u-1",
       Values("u-1", "NOT_VALID_", "NOT_VALID_", "not attempted"),
       "u-1",
       {"/used/u-1"}},
      {"unconfirmed user identifier that is also the product's",
       "u-1",
       "u-1",
       "",
       {{"u-1", Known::No}},
       R"({"id":"g-1"})",
       R"({"success":true})",
       "g-1",
       WithApi(Values("NOT_VALID_", "NOT_VALID_u-1", "NOT_VALID_", "not attempted"), "g-1"),
       "g-1",
       {"/used/u-1", "/generate"}},
      {"nothing stored",
       "",
       "",
       "",
       {},
       R"({"id":"g-1"})",
       R"({"success":true})",
       "g-1",
       WithApi(Values("NOT_VALID_", "NOT_VALID_", "NOT_VALID_", "not attempted"), "g-1"),
       "g-1",
       {"/generate"}},
      {"product and tag identifiers both confirmed",
       "",
       "p-1",
       "f-1",
       {{"p-1", Known::Yes}, {"f-1", Known::Yes}},
       "",
       R"({"success":true})",
       "p-1",
       Values("NOT_VALID_", "p-1", "f-1", "success"),
       "p-1",
       {"/used/p-1", "/used/f-1", "/link/batch"}},
      {"product and tag identifiers both confirmed, link refused",
       "",
       "p-1",
       "f-1",
       {{"p-1", Known::Yes}, {"f-1", Known::Yes}},
       "",
       R"({"success":false})",
       "p-1",
       Values("NOT_VALID_", "p-1", "f-1", "fail"),
       "p-1",
       {"/used/p-1", "/used/f-1", "/link/batch"}},
      {"confirmed user identifier and another tag identifier",
       "u-1",
       "",
       "f-1",
       {{"u-1", Known::Yes}, {"f-1", Known::Yes}},
       "",
       R"({"success":true})",
       "u-1",
       Values("u-1", "NOT_VALID_", "f-1", "success"),
       "u-1",
       {"/used/u-1", "/used/f-1", "/link/batch"}},
      {"tag identifier that would change the request path",
       "",
       "",
       "x/../../generate",
       {},
       R"({"id":"g-1"})",
       "",
       "g-1",
       WithApi(Values("NOT_VALID_", "NOT_VALID_", "NOT_VALID_x/../../generate", "not attempted"),
               "g-1"),
       "g-1",
       {"/generate"}},
      {"generated identifier that is not well-formed",
       "",
       "",
       "",
       {},
       R"({"id":"../../Library/x"})",
       "",
       kHardwareId,
       Values("NOT_VALID_", "NOT_VALID_", "NOT_VALID_", "not attempted"),
       "",
       {"/generate"}},
      {"no answer about the stored identifier keeps it",
       "u-1",
       "p-1",
       "",
       {{"u-1", Known::Error}, {"p-1", Known::Yes}},
       "",
       "",
       "p-1",
       Values("NOT_VALID_", "p-1", "NOT_VALID_", "not attempted"),
       "u-1",
       {"/used/u-1", "/used/p-1"}},
  };
  return scenarios;
}

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.title; }

// The title in letters and digits only, for the test's name.
std::string CaseName(const testing::TestParamInfo<Scenario>& info) {
  std::string name;
  bool upper = true;
  for (const char c : info.param.title) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return name;
}

class ResolutionScenarioTest : public VisitorIdProviderTest,
                               public testing::WithParamInterface<Scenario> {};

TEST_P(ResolutionScenarioTest, ResolvesStoresAndReports) {
  const Scenario& s = GetParam();
  StorePlist("user", s.userPlist);
  StorePlist("framewrightplus26", s.productPlist);
  if (!s.fileId.empty()) Settings::Set(Settings::ID::VISITOR_ID, s.fileId);
  for (const auto& [id, known] : s.service) {
    if (known == Known::Error) {
      server_.answer("/used/" + id, "<html>Service Unavailable</html>", 503);
    } else {
      server_.answer("/used/" + id,
                     known == Known::Yes ? R"({"exist":true})" : R"({"exist":false})");
    }
  }
  server_.answer("/generate", s.generateReply);
  server_.answer("/link/batch", s.linkReply);

  EXPECT_EQ(Resolve(Parameters()), s.result);

  EXPECT_EQ(Settings::Get<std::string>(Settings::ID::VISITOR_ID), s.result);
  EXPECT_EQ(NewVisitorIdValues(), s.values);
  EXPECT_EQ(UserPlistId(), s.userPlistAfter);
  EXPECT_EQ(server_.paths(), s.requests);
  // One report per request, in request order, each with that request's details.
  EXPECT_EQ(MetricsUris(), FullPaths());
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ResolutionScenarioTest, testing::ValuesIn(Scenarios()),
                         CaseName);

TEST_F(VisitorIdProviderTest, FoundAndGeneratedIdentifiersAreLogged) {
  Settings::Set(Settings::ID::VISITOR_ID, "f-1");
  StorePlist("framewrightplus26", "p-1");
  server_.answer("/used/p-1", R"({"exist":true})");
  server_.answer("/used/f-1", R"({"exist":true})");
  server_.answer("/link/batch", R"({"success":true})");
  Resolve(Parameters());
  EXPECT_TRUE(log_.contains("Found visitorid FILE_VISITORID, value = f-1"));
  EXPECT_EQ(server_.requests().back().query, "main_id=p-1&link_id%5B%5D=f-1");

  for (const auto* name : {"framewrightplus26", "user"}) {
    std::filesystem::remove(Util::GetPlistFolder().path() /
                            Util::GetOrganizationPlistName(name, ""));
  }
  Settings::Unset(Settings::ID::VISITOR_ID);
  server_.answer("/generate", R"({"id":"g-1"})");
  Resolve(Parameters());
  EXPECT_TRUE(log_.contains(
      "Registry and filename visitorids are not valid, using API_VISITORID instead, value = g-1"));
  EXPECT_EQ(server_.requests().back().query,
            "extra%5Bapp%5D=framewrightplus26&extra%5Bbundle_name%5D=bundle-1&extra%5Bsource%5D=WI"
            "&extra%5Bversion%5D=2.0.0");
}

// A plist value that holds a line break reaches the log through the statistics tracker's event
// line, escaped, and the event itself as it was.
TEST_F(VisitorIdProviderTest, AStoredIdentifierCannotForgeALogLine) {
  const std::string forged = "u-1\nE1217 00:00:00.000000 1 forged.cpp:1] forged";
  StorePlist("framewrightplus26", forged);
  server_.answer("/generate", R"({"id":"g-1"})");
  const auto statistics = StatisticsTracker::Create(
      [] { return boost::intrusive_ptr<Tracking::IApplicationTracker>(); });
  VisitorIdProvider::GetVisitorId(statistics, Parameters(), Extra());

  const auto lines = log_.linesContaining("REG_PRODUCT_VISITORID");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(
      lines[0],
      R"(I     Parameter "REG_PRODUCT_VISITORID" = "NOT_VALID_u-1\x0AE1217 00:00:00.000000 1 )"
      R"(forged.cpp:1] forged")");
  for (const auto& line : log_.lines()) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

struct UnreachableCase {
  std::string hardwareId;
  std::string log;
};

TEST_F(VisitorIdProviderTest, AnUnreachableServiceLeadsToTheHardwareIdentifier) {
  const std::vector<UnreachableCase> cases = {
      {kHardwareId,
       "Extracted VisitorId value is invalid or server is unreachable. Using HardwareUid as "
       "VisitorId"},
      {"",
       "Extracted VisitorId value is invalid or server is unreachable, HardwareUid generation "
       "failed. Proceeding with empty VisitorId"},
  };
  StorePlist("user", "u-1");
  App::VisitorIdManager::Parameters parameters = Parameters();
  parameters.loopbackServiceUrl =
      "http://127.0.0.1:" + std::to_string(Orvane::Test::closedLoopbackPort()) + "/api/v1/uid";
  for (const auto& [hardwareId, line] : cases) {
    SCOPED_TRACE(line);
    Settings::Set(Settings::ID::HARDWARE_ID, hardwareId);
    Settings::Set(Settings::ID::VISITOR_ID, "f-1");
    tracker_->events.clear();

    EXPECT_EQ(Resolve(parameters), hardwareId);

    EXPECT_EQ(Settings::Get<std::string>(Settings::ID::VISITOR_ID), hardwareId);
    EXPECT_TRUE(log_.contains(line));
    EXPECT_EQ(NewVisitorIdValues(),
              Values("NOT_VALID_", "NOT_VALID_", "NOT_VALID_f-1", "not attempted"));
    EXPECT_EQ(UserPlistId(), "u-1");
    EXPECT_EQ(MetricsUris(),
              (std::vector<std::string>{"/api/v1/uid/used/u-1", "/api/v1/uid/used/f-1",
                                        "/api/v1/uid/generate"}));
  }
}

TEST_F(VisitorIdProviderTest, AServiceStalledPastTheBudgetReportsOnlyTheRequestsMade) {
  for (const char* path : {"/used/u-1", "/used/p-1", "/used/f-1", "/generate"}) {
    server_.reply(path, Orvane::Test::Reply::neverAnswer());
  }
  StorePlist("user", "u-1");
  StorePlist("framewrightplus26", "p-1");
  Settings::Set(Settings::ID::VISITOR_ID, "f-1");

  EXPECT_EQ(Resolve(Parameters(300ms)), kHardwareId);

  EXPECT_EQ(UserPlistId(), "u-1");
  EXPECT_EQ(server_.paths(), std::vector<std::string>{"/used/u-1"});
  // The stalled request's details once, then the "/generate" step's report, which has none.
  EXPECT_EQ(MetricsUris(), (std::vector<std::string>{"/api/v1/uid/used/u-1", ""}));
  EXPECT_EQ(Named("CONNECTION_METRICS").back().params, Params{});
  EXPECT_EQ(NewVisitorIdValues(),
            Values("NOT_VALID_", "NOT_VALID_p-1", "NOT_VALID_f-1", "not attempted"));
}

TEST_F(VisitorIdProviderTest, AFailedWriteBackIsLoggedAndKeepsTheResult) {
  // A folder where the user plist belongs: it can be neither read nor replaced.
  std::filesystem::create_directories(Util::GetPlistFolder().path() /
                                      Util::GetOrganizationPlistName("user", "") / "inside");
  server_.answer("/generate", R"({"id":"g-1"})");

  EXPECT_EQ(Resolve(Parameters()), "g-1");

  EXPECT_EQ(Settings::Get<std::string>(Settings::ID::VISITOR_ID), "g-1");
  EXPECT_EQ(log_.linesContaining("Error while writing to user plist").size(), 1u);
  EXPECT_TRUE(log_.contains("Error writing visitorid to USER registry key, visitorid = g-1"));
  EXPECT_EQ(NewVisitorIdValues().at("API_VISITORID"), "g-1");
}

// A root run whose XDG_CONFIG_HOME is root's own folder inside another user's home: the
// identifier is still found, the plists there are neither read nor written, and the only trace is
// one warning.
TEST_F(VisitorIdProviderTest, APreferenceFolderInAnotherUsersHomeIsOneWarning) {
  const auto home = environment_.root() / "their-home";
  const auto preferences = home / ".config" / "Preferences";
  std::filesystem::create_directories(preferences);
  std::ofstream(preferences / "com.orvane.user.plist")
      << "<plist><dict><key>VISITORID</key><string>u-1</string></dict></plist>";
  if (::chown(home.c_str(), 65534, -1) != 0) GTEST_SKIP() << "needs root to give a folder";
  environment_.set("XDG_CONFIG_HOME", (home / ".config").string());
  server_.answer("/used/u-1", R"({"exist":true})");
  server_.answer("/generate", R"({"id":"g-1"})");

  EXPECT_EQ(Resolve(Parameters()), "g-1");

  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(preferences), {}), 1);
  EXPECT_EQ(server_.paths(), std::vector<std::string>{"/generate"});
  EXPECT_EQ(log_.linesContaining("Not using the folder").size(), 1u);
  for (const auto& line : log_.lines()) EXPECT_NE(line.rfind("E ", 0), 0u) << line;
}

TEST_F(VisitorIdProviderTest, WorksWithoutATracker) {
  server_.answer("/generate", R"({"id":"g-1"})");
  EXPECT_EQ(VisitorIdProvider::GetVisitorId(nullptr, Parameters(), Extra()), "g-1");
  EXPECT_EQ(UserPlistId(), "g-1");
}

struct ProgramCase {
  bool debug;
  bool variable;
  bool loopbackUsed;
};

TEST_F(VisitorIdProviderTest, ProgramParametersTakeAServiceUrlOnlyWithDebug) {
  Settings::Set(Settings::ID::PRODUCT_ID, "framewrightplus26");
  Settings::Set(Settings::ID::BUNDLE_NAME, "bundle-1");
  Settings::Set(Settings::ID::INSTALLER_VERSION, "2.0.0");
  server_.answer("/generate", R"({"id":"g-1"})");
  const std::vector<ProgramCase> cases = {
      {false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
  for (const auto& [debug, variable, loopbackUsed] : cases) {
    SCOPED_TRACE(std::to_string(debug) + std::to_string(variable));
    Settings::Set(Settings::ID::DEBUG, debug);
    environment_.set(VisitorIdProvider::kServiceUrlVariable,
                     variable ? std::optional(server_.baseUrl()) : std::nullopt);

    const App::VisitorIdManager::Parameters parameters = VisitorIdProvider::ProgramParameters();

    EXPECT_EQ(parameters.timeout, std::optional(5000ms));
    EXPECT_EQ(parameters.headers.size(), 1u);
    EXPECT_EQ(parameters.headers.count("User-Agent"), 1u);
    EXPECT_EQ(parameters.loopbackServiceUrl, loopbackUsed ? server_.baseUrl() : "");
    EXPECT_EQ(log_.contains("ORVANE_VISITORID_URL ignored: it is read only with --debug"),
              variable && !debug);
    log_.clear();
  }
  const auto extra = VisitorIdProvider::ProgramExtraParameters();
  EXPECT_EQ(
      VisitorIdProvider::GetVisitorId(tracker_, VisitorIdProvider::ProgramParameters(), extra),
      "g-1");
  EXPECT_EQ(server_.requests().back().query,
            "extra%5Bapp%5D=framewrightplus26&extra%5Bbundle_name%5D=bundle-1&extra%5Bsource%5D=WI"
            "&extra%5Bversion%5D=2.0.0");
}

}  // namespace
}  // namespace Orvane
