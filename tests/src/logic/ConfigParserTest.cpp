#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/BoundedJson.h"
#include "platform/networking/UrlPolicy.h"
#include "src/logic/logic/ConfigDataProvider.h"
#include "src/logic/logic/ConfigParser.h"
#include "src/logic/logic/StagingUrl.h"
#include "src/utils/Settings.h"
#include "tests/support/ConfigBuilder.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

namespace Orvane {
namespace {

using Json = nlohmann::json;

const auto Item = Test::ConfigItem;

// A configuration that passes every check; tests break one thing at a time.
Json ValidConfig(const std::string& prefix) {
  return Test::ConfigBuilder(prefix + "-config")
      .installer(prefix + "-one", "https://cdn.orvane.test/release/one.dmg", "2")
      .installer(prefix + "-two", "https://cdn.orvane.test/two.dmg", "1")
      .set("MacSpecific", "BUNDLE_NAME", prefix + "-bundle")
      .set("Product", "version", "3.1.4")
      .set("Product", "build_name", prefix + "-build")
      .set("Splash", "start", "https://cdn.orvane.test/release/start.png")
      .set("Splash", "progress", "https://cdn.orvane.test/progress.png")
      .set("Splash", "wait", "https://cdn.orvane.test/wait.png")
      .set("Splash", "ready", "https://cdn.orvane.test/ready.png")
      .set("Statistics", "url", "https://cdn.orvane.test/stats")
      .set("Statistics", "id", prefix + "-stats")
      .set("Statistics", "targetApplicationId", "target")
      .build();
}

class FakeProvider : public IConfigDataProvider {
 public:
  FakeProvider(std::string data, std::string defaultData)
      : data_(std::move(data)), defaultData_(std::move(defaultData)) {}
  std::string Data() const override { return data_; }
  std::string DefaultData() const override { return defaultData_; }

 private:
  std::string data_;
  std::string defaultData_;
};

// Records every observer call as one line, in order.
class RecordingObserver : public IConfigParserObserver {
 public:
  void OnConfigNameParsed(const std::string& name) override { calls.push_back("name " + name); }
  void OnInstallerParsed(InstallerItem&& item) override {
    calls.push_back("installer " + item.id);
    installers.push_back(std::move(item));
  }
  void OnSplashImageParsed(SplashPage page, std::string&& url) override {
    calls.push_back("splash " + std::to_string(page) + " " + url);
  }
  void OnStatisticsParsed(const std::string& url, const std::string& id,
                          const std::string& target) override {
    calls.push_back("statistics " + url + " " + id + " " + target);
  }
  void OnConfigParsed(const ValidationErrorsMap& errors) override {
    calls.push_back("parsed");
    parsedErrors = errors;
  }
  void OnFailedToParseConfig(const ValidationErrorsMap& errors) override {
    calls.push_back("failed");
    failedErrors = errors;
  }
  void OnFailedToParseDefaultConfig(const ValidationErrorsMap&) override {
    calls.push_back("default failed");
  }
  void OnConfigReady() override { calls.push_back("ready"); }

  std::vector<std::string> calls;
  std::vector<InstallerItem> installers;
  ValidationErrorsMap parsedErrors;
  ValidationErrorsMap failedErrors;
};

class ConfigParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto id : {Settings::CONFIG_NAME, Settings::PRODUCT_VERSION, Settings::BUILD_NAME,
                    Settings::MODULE_NAME, Settings::BUNDLE_NAME, Settings::TEST_CRASH,
                    Settings::STAGING_VALUE, Settings::USER_AGENT}) {
      Settings::Unset(id);
    }
  }

  bool Parse(const std::string& data, const std::string& defaultData) {
    ConfigParser parser(observer_, std::make_shared<FakeProvider>(data, defaultData));
    return parser.ParseConfig();
  }

  bool Delivered(const std::string& prefix) const {
    for (const auto& call : observer_.calls) {
      if (call.find(prefix) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  RecordingObserver observer_;
};

TEST_F(ConfigParserTest, ValidConfigurationIsDeliveredInSectionOrder) {
  Settings::Set(Settings::STAGING_VALUE, std::string("beta"));
  ASSERT_TRUE(Parse(ValidConfig("good").dump(), ValidConfig("good").dump()));
  const std::vector<std::string> expected{
      "name good-config",
      "installer good-one",
      "installer good-two",
      "splash 1 https://cdn.orvane.test/staging/beta/start.png",
      "splash 4 https://cdn.orvane.test/progress.png",
      "splash 5 https://cdn.orvane.test/wait.png",
      "splash 6 https://cdn.orvane.test/ready.png",
      "statistics https://cdn.orvane.test/stats good-stats target",
      "parsed",
      "ready"};
  EXPECT_EQ(observer_.calls, expected);
  EXPECT_TRUE(observer_.parsedErrors.empty());
  EXPECT_EQ(observer_.installers[0].url, "https://cdn.orvane.test/release/one.dmg");
  EXPECT_EQ(observer_.installers[0].installOrder, 2);
  EXPECT_EQ(observer_.installers[0].Status(), InstallerStatus::PARSED);
  EXPECT_EQ(Settings::Get<std::string>(Settings::PRODUCT_VERSION), "3.1.4");
  EXPECT_EQ(Settings::Get<std::string>(Settings::BUILD_NAME), "good-build");
  EXPECT_EQ(Settings::Get<std::string>(Settings::BUNDLE_NAME), "good-bundle");
  EXPECT_NE(Settings::Get<std::string>(Settings::USER_AGENT).find("3.1.4"), std::string::npos);
}

struct BrokenCase {
  std::string name;
  std::function<std::string()> text;
  ValidationErrorsMap expected;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

std::string Mutated(const std::function<void(Json&)>& change) {
  Json config = ValidConfig("broken");
  change(config);
  return config.dump();
}

ValidationErrorsMap Missing(const std::string& name) {
  return {{ValidationErrors::MISSING_TAG, {"", {name}}}};
}

ValidationErrorsMap Invalid(const std::string& section, const std::string& field) {
  return {{ValidationErrors::INVALID_FIELD, {section, {field}}}};
}

std::string Arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The configuration with a member of `depth` nested arrays beside "data".
std::string Nested(int depth) {
  std::string text = Mutated([](Json&) {});
  text.pop_back();
  return text + ",\"deep\":" + Arrays(depth) + "}";
}

std::vector<BrokenCase> BrokenCases() {
  return {
      {"NotJson", [] { return std::string("{\"data\":"); }, {}},
      {"Empty", [] { return std::string(); }, {}},
      {"Array", [] { return std::string("[1,2]"); }, {}},
      {"EmptyObject", [] { return std::string("{}"); }, {}},
      {"NoData", [] { return Mutated([](Json& c) { c.erase("data"); }); }, Missing("data")},
      {"DataNotObject", [] { return Mutated([](Json& c) { c["data"] = 5; }); }, Missing("Product")},
      {"NoSplash", [] { return Mutated([](Json& c) { c["data"].erase("Splash"); }); },
       Missing("Splash")},
      {"LowerCaseSplash",
       [] {
         return Mutated([](Json& c) {
           c["data"]["splash"] = c["data"]["Splash"];
           c["data"].erase("Splash");
         });
       },
       Missing("Splash")},
      {"EmptyVersion",
       [] { return Mutated([](Json& c) { c["data"]["Product"]["version"] = Item(""); }); },
       Invalid("Product", "version")},
      {"BareStringVersion",
       [] { return Mutated([](Json& c) { c["data"]["Product"]["version"] = "1.0"; }); },
       Invalid("Product", "version")},
      {"NumberVersion",
       [] { return Mutated([](Json& c) { c["data"]["Product"]["version"] = Item(7); }); },
       Invalid("Product", "version")},
      {"EmptyReadyImage",
       [] { return Mutated([](Json& c) { c["data"]["Splash"]["ready"] = Item(""); }); },
       Invalid("Splash", "ready")},
      {"NoInstallOrder",
       [] {
         return Mutated([](Json& c) {
           for (auto& installer : c["data"]["Installers"]) installer.erase("install_order");
         });
       },
       Invalid("Installers", "install_order")},
      {"OptionalBuildNameNotText",
       [] { return Mutated([](Json& c) { c["data"]["Product"]["build_name"] = Item(12); }); },
       Invalid("Product", "build_name")},
      {"MacSpecificNotText",
       [] {
         return Mutated(
             [](Json& c) { c["data"]["MacSpecific"]["BUNDLE_NAME"] = Item(Json::object()); });
       },
       Invalid("MacSpecific", "BUNDLE_NAME")},
      {"MacSpecificWithALineBreak",
       [] {
         return Mutated([](Json& c) { c["data"]["MacSpecific"]["BUNDLE_NAME"] = Item("a\nb"); });
       },
       Invalid("MacSpecific", "BUNDLE_NAME")},
      {"MacSpecificWithADelete",
       [] {
         return Mutated(
             [](Json& c) { c["data"]["MacSpecific"]["PLATFORM_TYPE"] = Item("linux\x7F"); });
       },
       Invalid("MacSpecific", "PLATFORM_TYPE")},
      {"InstallerDisplayNameNotText",
       [] {
         return Mutated(
             [](Json& c) { c["data"]["Installers"][1]["display_name"] = Item(Json::array()); });
       },
       Invalid("Installers", "display_name")},
      {"ConfigNameNotText", [] { return Mutated([](Json& c) { c["configname"] = 1; }); },
       Invalid("", "configname")},
      {"RepeatedInstallerId",
       [] {
         return Mutated([](Json& c) { c["data"]["Installers"][1]["id"] = Item("broken-one"); });
       },
       Invalid("Installers", "id")},
      {"InstallerIdWithPath",
       [] {
         return Mutated([](Json& c) { c["data"]["Installers"][1]["id"] = Item("../escape"); });
       },
       Invalid("Installers", "id")},
      {"InstallerWithoutId",
       [] { return Mutated([](Json& c) { c["data"]["Installers"][1].erase("id"); }); },
       Invalid("Installers", "id")},
      {"InstallerDigestNotHex",
       [] {
         return Mutated([](Json& c) {
           c["data"]["Installers"][1]["Sha256"] = Item(std::string(63, 'a') + "g");
         });
       },
       Invalid("Installers", "Sha256")},
      {"InstallerDigestTooShort",
       [] { return Mutated([](Json& c) { c["data"]["Installers"][0]["Sha256"] = Item("ab12"); }); },
       Invalid("Installers", "Sha256")},
      {"InstallerNotDiskImage",
       [] {
         return Mutated([](Json& c) {
           c["data"]["Installers"][1]["url"] = Item("https://cdn.orvane.test/setup.exe");
         });
       },
       {}},
      {"InstallerUrlNotUrl",
       [] {
         return Mutated([](Json& c) {
           c["data"]["Installers"][1]["url"] = Item("https://cdn.orvane.test/a b%zz.dmg");
         });
       },
       {}},
      {"SplashUrlNotUrl",
       [] {
         return Mutated([](Json& c) { c["data"]["Splash"]["wait"] = Item("wait image.png"); });
       },
       {}},
      {"StatisticsUrlRelative",
       [] { return Mutated([](Json& c) { c["data"]["Statistics"]["url"] = Item("/stats"); }); },
       {}},
      {"InstallerUrlNotHttp",
       [] {
         return Mutated([](Json& c) {
           c["data"]["Installers"][0]["url"] = Item("ftp://127.0.0.1/release/one.dmg");
         });
       },
       {}},
      {"NestedTooDeep", [] { return Nested(Core::kMaxJsonDepth); }, {}},
  };
}

class BrokenConfigTest : public ConfigParserTest,
                         public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenConfigTest, FallsBackToTheDefaultWithoutDeliveringAnythingOfTheBrokenOne) {
  ASSERT_TRUE(Parse(GetParam().text(), ValidConfig("default").dump()));
  ASSERT_FALSE(observer_.calls.empty());
  EXPECT_EQ(observer_.calls.front(), "failed");
  EXPECT_EQ(observer_.calls.back(), "ready");
  EXPECT_FALSE(Delivered("broken"));
  EXPECT_TRUE(Delivered("installer default-one"));
  EXPECT_EQ(Settings::Get<std::string>(Settings::BUILD_NAME), "default-build");
  EXPECT_TRUE(Delivered("name default-config"));

  const auto& actual = observer_.failedErrors;
  ASSERT_EQ(actual.size(), GetParam().expected.size());
  for (const auto& [key, info] : GetParam().expected) {
    ASSERT_EQ(actual.count(key), 1u);
    EXPECT_EQ(actual.at(key).tag, info.tag);
    EXPECT_EQ(actual.at(key).names, info.names);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenConfigTest, ::testing::ValuesIn(BrokenCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(ConfigParserTest, BrokenDefaultAfterBrokenConfigurationFailsTheWholeParse) {
  EXPECT_FALSE(Parse("not json", "{\"data\": {}}"));
  EXPECT_EQ(observer_.calls, (std::vector<std::string>{"failed", "default failed"}));
  EXPECT_EQ(Settings::Get<std::string>(Settings::CONFIG_NAME), "CONFIG_FROM_INSTALLER");
}

TEST_F(ConfigParserTest, DefaultParseStoresItsOwnNameFirst) {
  Json config = ValidConfig("default");
  config.erase("configname");
  ConfigParser parser(observer_, std::make_shared<FakeProvider>("unused", config.dump()));
  EXPECT_TRUE(parser.ParseDefaultConfig());
  EXPECT_EQ(Settings::Get<std::string>(Settings::CONFIG_NAME), "CONFIG_FROM_INSTALLER");
  EXPECT_TRUE(observer_.parsedErrors.empty());
}

struct CompareCase {
  std::string name;
  std::function<void(Json&)> change;
  bool changed;
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

class CompareTest : public ConfigParserTest, public ::testing::WithParamInterface<CompareCase> {};

TEST_P(CompareTest, ReportsWhetherTheConfigurationDiffersFromTheDefault) {
  Json config = ValidConfig("same");
  GetParam().change(config);
  ASSERT_TRUE(Parse(config.dump(), ValidConfig("same").dump()));
  EXPECT_EQ(observer_.parsedErrors.count(ValidationErrors::CONFIG_CHANGED),
            GetParam().changed ? 1u : 0u);
  EXPECT_EQ(observer_.parsedErrors.size(), GetParam().changed ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareTest,
    ::testing::Values(
        CompareCase{"Equal", [](Json&) {}, false},
        CompareCase{"ExtraMembers", [](Json& c) { c["data"]["Product"]["extra"] = Item("x"); },
                    false},
        // Three levels above the member: the whole document nests to the bound.
        CompareCase{"ExtraMemberNestedToTheBound",
                    [](Json& c) {
                      c["data"]["Product"]["extra"] = Json::parse(Arrays(Core::kMaxJsonDepth - 3));
                    },
                    false},
        CompareCase{"MissingMember", [](Json& c) { c["data"].erase("MacSpecific"); }, true},
        CompareCase{"DifferentValue",
                    [](Json& c) { c["data"]["Product"]["version"] = Item("9.9"); }, true},
        CompareCase{"DifferentArray", [](Json& c) { c["data"]["Installers"].erase(1); }, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(ConfigParserTest, UnusableDefaultCountsAsChangedButTheConfigurationStillParses) {
  for (const std::string defaultText : {"not json", "[]", "{\"configname\": \"x\"}"}) {
    observer_ = {};
    ASSERT_TRUE(Parse(ValidConfig("good").dump(), defaultText)) << defaultText;
    EXPECT_EQ(observer_.parsedErrors.count(ValidationErrors::CONFIG_CHANGED), 1u) << defaultText;
  }
}

TEST_F(ConfigParserTest, ReadsInstallerValuesWithTheirDefaults) {
  Json config = ValidConfig("values");
  auto& installers = config["data"]["Installers"];
  installers[0]["install_order"] = Item("12abc");
  installers[0]["check_app_running"] = Item("");
  installers[0]["autodetect_arch"] = Item("TRUE");
  installers[1]["install_order"] = Item("abc");
  installers[1]["check_app_running"] = Item("0");
  installers[1]["autodetect_arch"] = Item("yes");
  installers[0]["Sha256"] = Item(std::string(32, 'A') + std::string(32, '9'));
  installers.push_back(Json{{"id", Item("values-three")},
                            {"url", Item("https://cdn.orvane.test/3.dmg")},
                            {"install_order", Item("99999999999")}});
  installers.push_back(Json{{"id", Item("values-four")}, {"url", Item("https://h/4.dmg")}});
  ASSERT_TRUE(Parse(config.dump(), config.dump()));
  const auto& items = observer_.installers;
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].installOrder, 12);
  EXPECT_TRUE(items[0].checkAppRunning);
  EXPECT_TRUE(items[0].autodetectArch);
  EXPECT_EQ(items[0].sha256, std::string(32, 'a') + std::string(32, '9'));
  EXPECT_EQ(items[1].installOrder, 0);
  EXPECT_EQ(items[1].sha256, "");
  EXPECT_FALSE(items[1].checkAppRunning);
  EXPECT_FALSE(items[1].autodetectArch);
  EXPECT_EQ(items[2].installOrder, 0);
  EXPECT_EQ(items[3].installOrder, 0);
}

TEST_F(ConfigParserTest, TestingCrashMemberSetsTheFlagWhateverItsValue) {
  Json config = ValidConfig("testing");
  config["data"]["Testing"] = {{"crash", false}};
  config["data"]["splash"] = {{"ignored", true}};
  ASSERT_TRUE(Parse(config.dump(), config.dump()));
  EXPECT_TRUE(Settings::Get<bool>(Settings::TEST_CRASH, false));
  EXPECT_EQ(observer_.calls.back(), "ready");
}

TEST_F(ConfigParserTest, ProductVersionOfTheDefaultConfigurationRebuildsTheUserAgent) {
  Json config = ValidConfig("agent");
  config["data"]["Product"]["version"] = Item("5.6.7");
  ConfigParser parser(observer_, std::make_shared<FakeProvider>("", config.dump()));
  ASSERT_TRUE(parser.ParseDefaultConfig());
  EXPECT_NE(Settings::Get<std::string>(Settings::USER_AGENT).find("5.6.7"), std::string::npos);
}

TEST_F(ConfigParserTest, ProductVersionStoredOutsideAParseLeavesTheUserAgent) {
  ConfigParser parser(observer_, std::make_shared<FakeProvider>("", ""));
  Settings::Set(Settings::USER_AGENT, std::string("User-Agent: before"));
  Settings::Set(Settings::PRODUCT_VERSION, std::string("5.6.7"));
  EXPECT_EQ(Settings::Get<std::string>(Settings::USER_AGENT), "User-Agent: before");
}

// Holds another thread inside a Settings notification until released (or the deadline passes).
class BlockingSettingsObserver : public ISettingsObserver {
 public:
  void OnSettingsChanged(Settings::ID id, const std::any&) override {
    if (id != Settings::LOCALE) return;
    inside_.change([](bool& inside) { inside = true; });
    released_.waitUntil([](bool released) { return released; });
  }
  bool WaitUntilInside() const {
    return inside_.waitUntil([](bool inside) { return inside; });
  }
  void Release() {
    released_.change([](bool& released) { released = true; });
  }

 private:
  Test::Watched<bool> inside_;
  Test::Watched<bool> released_;
};

TEST_F(ConfigParserTest, NotificationStartedBeforeTheParserEndsNeverReachesTheGoneParser) {
  BlockingSettingsObserver blocker;
  Settings::RegisterObserver(&blocker);
  // The parser lives in storage that is wiped once it is destroyed, so a late call through it
  // crashes instead of passing unnoticed.
  alignas(ConfigParser) unsigned char storage[sizeof(ConfigParser)];
  auto* parser = new (storage) ConfigParser(observer_, std::make_shared<FakeProvider>("", ""));
  std::thread languageChoice([] { Settings::Set(Settings::LOCALE, std::string("de-DE")); });
  ASSERT_TRUE(blocker.WaitUntilInside());
  parser->~ConfigParser();
  std::memset(storage, 0, sizeof storage);
  blocker.Release();
  languageChoice.join();
  Settings::UnregisterObserver(&blocker);
  EXPECT_EQ(Settings::CurrentLocale(), "de-DE");
}

// Values of a configuration reach the log as one line each, without user-info.
TEST_F(ConfigParserTest, LogLinesCarryNoCredentialsAndNoLineBreaksFromTheConfiguration) {
  const struct {
    const char* name;
    std::function<void(Json&)> change;
    std::string line;
  } cases[] = {
      {"statistics URL",
       [](Json& c) { c["data"]["Statistics"]["url"] = Item("https://u:secret@h st/\nE x"); },
       "W Refused statistics URL: https://h st/\\x0AE x: not an http or https URL with a host"},
      {"splash URL",
       [](Json& c) { c["data"]["Splash"]["wait"] = Item("//u:secret@h/w ait.png\r\n"); },
       "W Refused splash image URL \"wait\": //h/w ait.png\\x0D\\x0A: not an http or https URL "
       "with a host"},
      {"installer id", [](Json& c) { c["data"]["Installers"][0]["id"] = Item("a\nE forged"); },
       "E Invalid or repeated installer id: \"a\\x0AE forged\""},
      {"section name", [](Json& c) { c["data"]["x\ny"] = Json::object(); },
       "W Unknown item: x\\x0Ay"},
      {"install order", [](Json& c) { c["data"]["Installers"][0]["install_order"] = Item("x\ny"); },
       "E Invalid conversion: x\\x0Ay error: stoi"},
      {"MacSpecific value",
       [](Json& c) { c["data"]["MacSpecific"]["INSTALLED_WITH_IPC_IDS"] = Item("x\nE forged"); },
       "E Invalid MacSpecific value of INSTALLED_WITH_IPC_IDS: \"x\\x0AE forged\" holds control "
       "characters"},
  };
  for (const auto& c : cases) {
    Json config = ValidConfig("logged");
    c.change(config);
    Orvane::Test::LogCapture log;
    Parse(config.dump(), ValidConfig("logged").dump());
    EXPECT_FALSE(log.contains("secret")) << c.name;
    bool found = false;
    for (const auto& line : log.lines()) {
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << c.name << ": " << line;
      found = found || line == c.line;
    }
    EXPECT_TRUE(found) << c.name;
  }
}

// The log lines a configuration's edge cases must give, and must not give.
TEST_F(ConfigParserTest, EdgeCasesGiveTheirLogLines) {
  const struct {
    const char* name;
    std::function<void(Json&)> change;
    std::string line;
    bool logged;
  } cases[] = {
      {"extra lower-case splash section next to a valid one",
       [](Json& c) { c["data"]["splash"] = c["data"]["Splash"]; }, "W Unknown item: splash", true},
      // Validation fails first, so the sections are never dispatched.
      {"only a lower-case splash section",
       [](Json& c) {
         c["data"]["splash"] = c["data"]["Splash"];
         c["data"].erase("Splash");
       },
       "W Unknown item: ", false},
      {"install order that is not a number",
       [](Json& c) { c["data"]["Installers"][1]["install_order"] = Item("abc"); },
       "E Invalid conversion: abc error: stoi", true},
      {"install order with leading digits",
       [](Json& c) { c["data"]["Installers"][1]["install_order"] = Item("12abc"); },
       "E Invalid conversion: ", false},
      {"bare string instead of an item",
       [](Json& c) { c["data"]["Product"]["build_name"] = "bare"; },
       "E Invalid or empty configuration item", true},
      {"product URL that is not http(s)",
       [](Json& c) { c["data"]["Installers"][1]["url"] = Item("file:///etc/x.dmg"); },
       "W Refused installer URL of \"edge-two\": file:///etc/x.dmg: not an http or https URL "
       "with a host",
       true},
      {"product URL of another kind of file",
       [](Json& c) { c["data"]["Installers"][1]["url"] = Item("https://cdn.orvane.test/a.sh"); },
       "W Refused installer URL of \"edge-two\": https://cdn.orvane.test/a.sh: does not name a "
       ".dmg file",
       true},
  };
  for (const auto& c : cases) {
    Json config = ValidConfig("edge");
    c.change(config);
    Orvane::Test::LogCapture log;
    observer_ = {};
    Parse(config.dump(), config.dump());
    bool found = false;
    for (const auto& line : log.lines()) found = found || line.rfind(c.line, 0) == 0;
    EXPECT_EQ(found, c.logged) << c.name;
  }
}

struct ServerRuleCase {
  const char* name;
  bool builtIn;  // the built-in configuration, else a downloaded one
  bool debug;
  const char* productUrl;
  bool accepted;
};

void PrintTo(const ServerRuleCase& c, std::ostream* os) { *os << c.name; }

class ServerRuleTest : public ConfigParserTest,
                       public ::testing::WithParamInterface<ServerRuleCase> {
 protected:
  void TearDown() override { Settings::Unset(Settings::DEBUG); }
};

// The built-in configuration names only https servers that are not this machine, unless the run
// is a --debug one, whatever the run's rule; a downloaded configuration's servers are judged when
// they are fetched. A refused configuration is not used, and the reason is logged.
TEST_P(ServerRuleTest, ConfigurationUrlsMustBeReachableUnderTheirRule) {
  const ServerRuleCase& c = GetParam();
  ASSERT_EQ(Networking::ProcessTargetRule(), Networking::TargetRule::LocalAllowed);
  if (c.debug) Settings::Set(Settings::DEBUG, true);
  Json config = ValidConfig("rule");
  config["data"]["Installers"][0]["url"] = Item(c.productUrl);
  Orvane::Test::LogCapture log;
  const std::string fallback = c.builtIn ? config.dump() : ValidConfig("default").dump();
  ConfigParser parser(observer_, std::make_shared<FakeProvider>(config.dump(), fallback));
  // A refused downloaded configuration is replaced by the built-in one.
  EXPECT_EQ(c.builtIn ? parser.ParseDefaultConfig() : parser.ParseConfig(),
            c.builtIn ? c.accepted : true);
  EXPECT_EQ(Delivered(std::string("installer rule-one")), c.accepted);
  EXPECT_EQ(log.contains("Refused installer URL of \"rule-one\": " + std::string(c.productUrl)),
            !c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerRuleTest,
    ::testing::Values(
        ServerRuleCase{"BuiltInPublicHttps", true, false, "https://cdn.orvane.test/a.dmg", true},
        ServerRuleCase{"BuiltInLoopbackHttp", true, false, "http://127.0.0.1:8765/products/a.dmg",
                       false},
        ServerRuleCase{"BuiltInLoopbackHttps", true, false, "https://localhost/a.dmg", false},
        ServerRuleCase{"BuiltInPlainHttp", true, false, "http://cdn.orvane.test/a.dmg", false},
        ServerRuleCase{"BuiltInLoopbackWithDebug", true, true,
                       "http://127.0.0.1:8765/products/a.dmg", true},
        ServerRuleCase{"DownloadedLoopback", false, false, "http://127.0.0.1:8765/products/a.dmg",
                       true},
        ServerRuleCase{"DownloadedNotAServerUrl", false, false, "file:///srv/a.dmg", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StagingUrlTest, RefusedRewriteIsLoggedWithoutUserInfo) {
  Settings::Set(Settings::STAGING_VALUE, std::string("beta"));
  Orvane::Test::LogCapture log;
  EXPECT_EQ(StagedUrl("https://user:secret@release:1/x"), "https://user:secret@release:1/x");
  Settings::Unset(Settings::STAGING_VALUE);
  EXPECT_EQ(log.linesContaining("Staging rewrite refused"),
            std::vector<std::string>{
                "W Staging rewrite refused, it would change the server of https://release:1/x"});
}

TEST(StagingUrlTest, RewritesThePathButNeverTheServer) {
  Settings::Set(Settings::STAGING_VALUE, std::string("beta"));
  EXPECT_EQ(StagedUrl("https://cdn.orvane.test/release/a.png"),
            "https://cdn.orvane.test/staging/beta/a.png");
  EXPECT_EQ(StagedUrl("https://release.example/release/a.png"),
            "https://release.example/release/a.png");
  EXPECT_EQ(StagedUrl("https://user@release:1/x"), "https://user@release:1/x");
  Settings::Unset(Settings::STAGING_VALUE);
  EXPECT_EQ(StagedUrl("https://cdn.orvane.test/release/a.png"),
            "https://cdn.orvane.test/release/a.png");
}

class ConfigDataProviderTest : public ::testing::Test {
 protected:
  boost::filesystem::path Write(const std::string& name, const std::string& text) {
    return scratch_.write(name, text).string();
  }

  Orvane::Test::ScratchFolder scratch_{"config-provider"};
  const boost::filesystem::path folder_{scratch_.path().string()};
};

TEST_F(ConfigDataProviderTest, ReadsTheFileAndTheShippedDefaultWhichParses) {
  const auto file = Write("config.json", "{\"a\": 1}");
  ConfigDataProvider provider(file);
  EXPECT_EQ(provider.Data(), "{\"a\": 1}");
  ASSERT_FALSE(provider.DefaultData().empty());

  RecordingObserver observer;
  ConfigParser parser(observer, file);
  EXPECT_TRUE(parser.ParseConfig());
  EXPECT_EQ(observer.calls.front(), "failed");
  EXPECT_EQ(observer.calls.back(), "ready");
  // What ships names only the distributor's https servers of the build.
  ASSERT_EQ(observer.installers.size(), 1u);
  EXPECT_EQ(observer.installers[0].url,
            "https://" ORVANE_DOWNLOAD_HOST "/products/framewright.dmg");
  EXPECT_TRUE(std::find(observer.calls.begin(), observer.calls.end(),
                        "statistics https://" ORVANE_STATISTICS_HOST
                        "/statistics framewright-installer framewright") != observer.calls.end());
  for (const auto& call : observer.calls) {
    if (call.rfind("splash ", 0) == 0) {
      EXPECT_NE(call.find(" https://" ORVANE_DOWNLOAD_HOST "/images/"), std::string::npos) << call;
    }
  }
}

TEST_F(ConfigDataProviderTest, MissingOrOversizedFilesReadAsEmpty) {
  EXPECT_EQ(ConfigDataProvider(folder_ / "absent.json").Data(), "");
  EXPECT_EQ(ConfigDataProvider(folder_).Data(), "");
  const std::string big(ConfigDataProvider::kMaxConfigBytes + 1, ' ');
  EXPECT_EQ(ConfigDataProvider(Write("big.json", big)).Data(), "");
}

}  // namespace
}  // namespace Orvane
