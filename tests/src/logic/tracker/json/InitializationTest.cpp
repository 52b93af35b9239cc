/*
 * Checks what the tracker hands to the analytics side when it starts, and how the initialization
 * string inside it is built. The first test stores settings, initializes the tracker and compares
 * the recorded initializer field by field. The second calls GetInitializationString() directly
 * with values that contain the string's own separators. It reads the result back with a small
 * parser, so that a value which breaks out of its field shows up as a refused string or a
 * different map.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/logic/tracker/json/InitializationString.h"
#include "tests/src/logic/tracker/json/StatisticsTrackerFixture.h"
#include "tests/support/LogCapture.h"

namespace Orvane::Test {
namespace {

using namespace std::string_literals;
using Params = std::map<std::string, std::string>;
using Initializer = Tracking::IApplicationTracker::Initializer;

// The settings are the input; the remaining members after them are the values expected in the
// recorded initializer.
struct InitializerCase {
  std::string title;
  std::map<Settings::ID, std::string> settings;
  std::string initializationString;
  std::string moduleName;
  std::string productVersion;
  std::string userAgent;
};

void PrintTo(const InitializerCase& c, std::ostream* os) { *os << c.title; }

// Build name and module name share the fallback "webinstaller", while the display name and the
// user identifier fall back to empty values but keep their keys in the string. The last row needs
// the "s" suffix: without it the text would end at the embedded null character. Carriage return,
// line feed, null and 0x7f are dropped without a replacement, so "1.0\r\nX-Injected" becomes
// "1.0X-Injected".
const InitializerCase kInitializerCases[] = {
    {"UnsetSettingsGiveTheFallbacks",
     {},
     "#PRODUCT_NAME=#PRODUCT_KEY=key-1#PRODUCT_VENDOR=Orvane#BUILD_NAME=webinstaller#USER_ID=",
     "webinstaller",
     "",
     ""},
    {"SetSettingsAreUsed",
     {{Settings::ID::PRODUCT_DISPLAY_NAME, "Orvane Framewright"},
      {Settings::ID::BUILD_NAME, "nightly"},
      {Settings::ID::HARDWARE_ID, "6f1c2d3e-4a5b-5c6d-8e7f-0123456789ab"},
      {Settings::ID::MODULE_NAME, "fw-module"},
      {Settings::ID::PRODUCT_VERSION, "26.1.0"},
      {Settings::ID::USER_AGENT, "User-Agent: orvane framewright 26.1.0 web"}},
     "#PRODUCT_NAME=Orvane Framewright#PRODUCT_KEY=key-1#PRODUCT_VENDOR=Orvane#BUILD_NAME=nightly"
     "#USER_ID=6f1c2d3e-4a5b-5c6d-8e7f-0123456789ab",
     "fw-module",
     "26.1.0",
     "orvane framewright 26.1.0 web"},
    {"UserAgentWithoutPrefixIsTakenWhole",
     {{Settings::ID::USER_AGENT, "orvane framewright 2.0.0 web"}},
     "#PRODUCT_NAME=#PRODUCT_KEY=key-1#PRODUCT_VENDOR=Orvane#BUILD_NAME=webinstaller#USER_ID=",
     "webinstaller",
     "",
     "orvane framewright 2.0.0 web"},
    {"UserAgentNeverCarriesLineBreaks",
     {{Settings::ID::USER_AGENT, "User-Agent: orvane fw 1.0\r\nX-Injected: yes\n\0\x7f web"s}},
     "#PRODUCT_NAME=#PRODUCT_KEY=key-1#PRODUCT_VENDOR=Orvane#BUILD_NAME=webinstaller#USER_ID=",
     "webinstaller",
     "",
     "orvane fw 1.0X-Injected: yes web"},
};

class InitializerTest : public StatisticsTrackerFixture,
                        public testing::WithParamInterface<InitializerCase> {};

TEST_P(InitializerTest, StartsTheAnalyticsTrackerWithTheRunsValues) {
  const InitializerCase& c = GetParam();
  for (const auto& [id, value] : c.settings) Settings::Set(id, value);

  // The second argument comes back as PRODUCT_KEY in the string and the third as productName. The
  // PRODUCT_NAME in the string comes from the display name setting instead, so the two names may
  // differ.
  tracker_->Initialize("https://stats.example/collect", "key-1", "framewright-folder");

  const auto initializers = analytics_->initializers();
  ASSERT_EQ(initializers.size(), 1u);
  const Initializer& record = initializers[0];
  EXPECT_EQ(record.initializationString, c.initializationString);
  EXPECT_EQ(record.moduleName, c.moduleName);
  EXPECT_EQ(record.statisticsUrl, "https://stats.example/collect");
  EXPECT_EQ(record.productVersion, c.productVersion);
  EXPECT_EQ(record.companyName, "Orvane");
  EXPECT_EQ(record.productName, "framewright-folder");
  // The header name travels apart from its value, which is why a "User-Agent: " prefix in the
  // setting has to be gone from the value.
  EXPECT_EQ(record.additionalHeader, std::make_pair(std::string("User-Agent"), c.userAgent));
  // From here on, the optional members must be left unset.
  EXPECT_FALSE(record.reservedText.has_value());
  EXPECT_FALSE(record.httpVersion.has_value());
  EXPECT_EQ(record.scheduler, nullptr);
  EXPECT_EQ(record.applicationInfoProvider, nullptr);
  EXPECT_EQ(record.reservedPointer, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, InitializerTest, testing::ValuesIn(kInitializerCases),
                         [](const auto& info) { return info.param.title; });

// Reads an initialisation string the way the analytics tracker does: pieces at every "#" (empty
// ones skipped), each exactly one key and one value at "="; a later key replaces an earlier one.
// No value when a piece is unreadable, which makes the tracker refuse to start.
std::optional<Params> ReadAsTheTrackerDoes(const std::string& text) {
  Params params;
  std::size_t start = 0;
  // For "#A=1#B=" (7 characters) the pieces are "" from 0 to 0, "A=1" from 1 to 4 and "B=" from 5
  // to 7; start then becomes 8 and the loop ends. With "<=", a text that ends in "#" gives one
  // more empty piece, which is skipped.
  while (start <= text.size()) {
    // find() returns npos, the largest value of its type, when no "#" is left, so min() turns that
    // into the end of the text.
    const std::size_t end = std::min(text.find('#', start), text.size());
    const std::string piece = text.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    const std::size_t equals = piece.find('=');
    // "A" has no "=" and "A=B=C" has two; either makes the whole text unreadable. "USER_ID="
    // passes and gives an empty value.
    if (equals == std::string::npos || piece.find('=', equals + 1) != std::string::npos) {
      return std::nullopt;
    }
    params[piece.substr(0, equals)] = piece.substr(equals + 1);
  }
  return params;
}

// The expected map is what the parser must read back, and warned tells whether a message about the
// separators must be logged.
struct HostileCase {
  std::string title;
  std::string displayName;
  std::string productKey;
  std::string buildName;
  Params expected;
  bool warned;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.title; }

// "#" becomes %23 and "=" becomes %3D, while a percent sign as in "100% Tool" stays as it is.
// Every expected map has the same five keys, so an extra field makes the comparison fail, and so
// does a replaced USER_ID.
const HostileCase kHostileCases[] = {
    {"EqualsInTheDisplayName",
     "Foo=Bar",
     "key-1",
     "nightly",
     {{"PRODUCT_NAME", "Foo%3DBar"},
      {"PRODUCT_KEY", "key-1"},
      {"PRODUCT_VENDOR", "Orvane"},
      {"BUILD_NAME", "nightly"},
      {"USER_ID", "hw-1"}},
     true},
    {"FieldsSmuggledIntoTheProductKey",
     "Framewright",
     "k#PRODUCT_PACKAGE=Y#USER_ID=forged",
     "nightly",
     {{"PRODUCT_NAME", "Framewright"},
      {"PRODUCT_KEY", "k%23PRODUCT_PACKAGE%3DY%23USER_ID%3Dforged"},
      {"PRODUCT_VENDOR", "Orvane"},
      {"BUILD_NAME", "nightly"},
      {"USER_ID", "hw-1"}},
     true},
    {"FieldSmuggledIntoTheBuildName",
     "Framewright",
     "key-1",
     "#USER_ID_V2=x",
     {{"PRODUCT_NAME", "Framewright"},
      {"PRODUCT_KEY", "key-1"},
      {"PRODUCT_VENDOR", "Orvane"},
      {"BUILD_NAME", "%23USER_ID_V2%3Dx"},
      {"USER_ID", "hw-1"}},
     true},
    {"OtherCharactersStayAsTheyAre",
     "100% Tool & Co. / ü",
     "key 1",
     "a.b-c_d",
     {{"PRODUCT_NAME", "100% Tool & Co. / ü"},
      {"PRODUCT_KEY", "key 1"},
      {"PRODUCT_VENDOR", "Orvane"},
      {"BUILD_NAME", "a.b-c_d"},
      {"USER_ID", "hw-1"}},
     false},
};

class InitializationStringTest : public StatisticsTrackerFixture,
                                 public testing::WithParamInterface<HostileCase> {};

TEST_P(InitializationStringTest, ValuesCannotSwitchAnalyticsOffOrAddFields) {
  const HostileCase& c = GetParam();
  Settings::Set(Settings::ID::PRODUCT_DISPLAY_NAME, c.displayName);
  Settings::Set(Settings::ID::BUILD_NAME, c.buildName);
  Settings::Set(Settings::ID::HARDWARE_ID, "hw-1");
  LogCapture log;

  const std::string text = GetInitializationString(c.productKey);

  // An unreadable text gives no value, which is unequal to any map, so this line also covers a
  // string the tracker would refuse.
  EXPECT_EQ(ReadAsTheTrackerDoes(text), c.expected) << text;
  // Compares in both directions: ordinary characters must not cause the warning.
  EXPECT_EQ(log.contains("holds \"#\" or \"=\""), c.warned);
}

INSTANTIATE_TEST_SUITE_P(Cases, InitializationStringTest, testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return info.param.title; });

}  // namespace
}  // namespace Orvane::Test
