/*
 * Checks which parameters the tracker adds to an event before the analytics side receives it. Each
 * row of a table pairs stored settings and the caller's own parameters with the expected result,
 * and one parameterized test compares both recorded events with the same map. Values that depend
 * on the machine are looked up while the test runs, and the session identifier is read from the
 * first event because it cannot be predicted. A second test starts a helper program twice to
 * compare session identifiers between processes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "src/utils/OsFacts.h"
#include "src/utils/Translater.h"
#include "tests/src/logic/tracker/json/StatisticsTrackerFixture.h"

namespace Orvane::Test {
namespace {

using Params = std::map<std::string, std::string>;

// Stands for Translater::GetDefaultLocale(), which depends on the machine's language.
constexpr const char* kDefaultLocale = "<default locale>";
// Version 4 UUID in lowercase: the third group starts with 4 and the fourth with 8, 9, a or b. It
// is used with regex_match, which must cover the whole string, so a leftover line break or extra
// text fails the check.
const std::regex kSessionIdForm(
    "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

struct FillerCase {
  std::string title;
  std::map<Settings::ID, std::string> settings;
  Params callerParams;
  // Every filler key except "SID", "OS_*" and those the caller gives.
  Params filled;
};

void PrintTo(const FillerCase& c, std::ostream* os) { *os << c.title; }

// Must stay above kFillerCases, which copies it: constants of one source file are initialized in
// the order of their definition.
const Params kFallbacks = {
    {"BUNDLE_NAME", "UNDEFINED"},
    {"BUNDLE_VERSION", "UNDEFINED"},
    {"WI_CONFIG_NAME", "CONFIG_FROM_INSTALLER"},
    {"VERSION", "1.0.0.0"},
    {"LANGUAGE", kDefaultLocale},
    {"BUNDLE_ID", ""},
    {"PRODUCT_VERSION", "1.0.0.0"},
    {"VISITORID", ""},
};
const Params kAllSet = {
    {"BUNDLE_NAME", "bundle-a"},   {"BUNDLE_VERSION", "3.1"},  {"WI_CONFIG_NAME", "cfg-7"},
    {"VERSION", "2.0.0"},          {"LANGUAGE", "de-DE"},      {"BUNDLE_ID", "framewright"},
    {"PRODUCT_VERSION", "26.1.0"}, {"VISITORID", "visitor-9"},
};
const std::map<Settings::ID, std::string> kAllSettings = {
    {Settings::ID::BUNDLE_NAME, "bundle-a"},   {Settings::ID::BUNDLE_VERSION, "3.1"},
    {Settings::ID::CONFIG_NAME, "cfg-7"},      {Settings::ID::INSTALLER_VERSION, "2.0.0"},
    {Settings::ID::LOCALE, "de-DE"},           {Settings::ID::PRODUCT_ID, "framewright"},
    {Settings::ID::PRODUCT_VERSION, "26.1.0"}, {Settings::ID::VISITOR_ID, "visitor-9"},
};

// LANGUAGE breaks the pattern of the other keys: an empty setting stays empty elsewhere, but an
// empty locale gives the default. "de-de" gives the default as well, although it differs from the
// accepted "de-DE" only in case.
const FillerCase kFillerCases[] = {
    {"UnsetSettingsGiveTheFallbacks", {}, {}, kFallbacks},
    {"SetSettingsAreUsed", kAllSettings, {}, kAllSet},
    {"EmptySettingsStayEmpty",
     {{Settings::ID::BUNDLE_NAME, ""},
      {Settings::ID::BUNDLE_VERSION, ""},
      {Settings::ID::CONFIG_NAME, ""},
      {Settings::ID::INSTALLER_VERSION, ""},
      {Settings::ID::LOCALE, ""},
      {Settings::ID::PRODUCT_ID, ""},
      {Settings::ID::PRODUCT_VERSION, ""},
      {Settings::ID::VISITOR_ID, ""}},
     {},
     {{"BUNDLE_NAME", ""},
      {"BUNDLE_VERSION", ""},
      {"WI_CONFIG_NAME", ""},
      {"VERSION", ""},
      {"LANGUAGE", kDefaultLocale},
      {"BUNDLE_ID", ""},
      {"PRODUCT_VERSION", ""},
      {"VISITORID", ""}}},
    {"LocaleOutsideTheTranslationsGivesTheDefault",
     {{Settings::ID::LOCALE, "de-de"}},
     {},
     kFallbacks},
    {"CallersValuesAreKept",
     kAllSettings,
     {{"VERSION", "9.9"},
      {"SID", "own-session"},
      {"LANGUAGE", "xx"},
      {"OS_EDITION", "Pro"},
      {"VISITORID", ""},
      {"PRODUCT_NAME", "fw"}},
     {{"BUNDLE_NAME", "bundle-a"},
      {"BUNDLE_VERSION", "3.1"},
      {"WI_CONFIG_NAME", "cfg-7"},
      {"BUNDLE_ID", "framewright"},
      {"PRODUCT_VERSION", "26.1.0"}}},
};

class DataFillersTest : public StatisticsTrackerFixture,
                        public testing::WithParamInterface<FillerCase> {};

// One event kept before the start and one sent after it: both carry the same parameters.
TEST_P(DataFillersTest, EveryEventCarriesTheFillersParameters) {
  const FillerCase& c = GetParam();
  for (const auto& [id, value] : c.settings) Settings::Set(id, value);

  tracker_->TrackEvent({"KEPT", c.callerParams});
  initialize();
  tracker_->TrackEvent({"DIRECT", c.callerParams});

  // Starts from the caller's parameters because emplace() leaves an existing key alone. In
  // "CallersValuesAreKept" the later emplace of an empty OS_EDITION therefore does nothing and
  // "Pro" remains.
  Params expected = c.callerParams;
  // Copies the pair, so that the placeholder can be replaced without touching the constant table.
  for (auto [key, value] : c.filled) {
    if (value == kDefaultLocale) value = Translater::GetDefaultLocale();
    expected.emplace(key, value);
  }
  expected.emplace("OS_BITS", Util::OSBits());
  expected.emplace("OS_EDITION", "");
  expected.emplace("OS_NAME", Util::OSName());
  expected.emplace("OS_VERSION", Util::OSVersion());

  const auto events = analytics_->events();
  // An assertion, not an expectation: the test must end here when an event is missing, since
  // events[0] is read next.
  ASSERT_EQ(events.size(), 2u);
  const std::string sessionId = events[0].params.at("SID");
  // A caller's own SID, such as "own-session", need not have the UUID form and is already in the
  // expected map.
  if (!c.callerParams.contains("SID")) {
    EXPECT_TRUE(std::regex_match(sessionId, kSessionIdForm)) << sessionId;
    // Taking the first event's identifier as expected makes the final loop also prove that the
    // second event carries the same one.
    expected.emplace("SID", sessionId);
  }
  for (const auto& event : events) EXPECT_EQ(event.params, expected) << event.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, DataFillersTest, testing::ValuesIn(kFillerCases),
                         [](const auto& info) { return info.param.title; });

// The probe program prints the session identifier of one event of its own process.
std::string SessionIdOfAnotherProcess() {
  std::string output;
  FILE* probe = ::popen(SESSION_ID_PROBE, "r");
  // The empty result fails the caller's check of the identifier's form, so a probe that cannot be
  // started does not pass unnoticed.
  if (probe == nullptr) return output;
  // Output longer than one buffer is joined from several reads of at most 127 characters.
  std::array<char, 128> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), probe) != nullptr) output += buffer.data();
  EXPECT_EQ(::pclose(probe), 0);
  // fgets keeps the line break, which would not match the identifier's form.
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

class SessionIdentifierTest : public StatisticsTrackerFixture {};

TEST_F(SessionIdentifierTest, OneIdentifierPerProcess) {
  initialize();
  tracker_->TrackEvent({"FIRST", {}});
  tracker_->TrackEvent({"SECOND", {}});
  const auto events = analytics_->events();
  ASSERT_EQ(events.size(), 2u);
  const std::string own = events[0].params.at("SID");
  EXPECT_EQ(events[1].params.at("SID"), own);

  const std::string first = SessionIdOfAnotherProcess();
  const std::string second = SessionIdOfAnotherProcess();
  EXPECT_TRUE(std::regex_match(first, kSessionIdForm)) << first;
  EXPECT_TRUE(std::regex_match(second, kSessionIdForm)) << second;
  // Two runs of the same program must differ, which rules out an identifier fixed when the program
  // is built.
  EXPECT_NE(first, second);
  EXPECT_NE(first, own);
}

}  // namespace
}  // namespace Orvane::Test
