/*
 * Tests the process-wide Settings store: how Initialize fills it from defaults, distribution facts
 * and command-line options, which type each ID accepts, and how observers hear of changes. A value
 * passes a type check, is stored, and is then announced to the observers in turn. Since the store
 * outlives each test, the fixture clears the IDs it looks at beforehand and removes its observer
 * afterwards; tests that touch other IDs or register local observers may have to tidy up
 * themselves.
 */
#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>
#include <optional>
#include <stdexcept>
#include <thread>
#include <variant>
#include <vector>

#include "src/utils/Settings.h"

namespace Orvane {
namespace {

using Value = std::variant<std::monostate, std::string, bool>;  // monostate: absent

// Keeps a copy of each call in order of arrival, so a test can check the number, the order and the
// values of notifications.
class RecordingObserver : public ISettingsObserver {
 public:
  void OnSettingsChanged(Settings::ID id, const std::any& value) override {
    calls.emplace_back(id, value);
  }
  std::vector<std::pair<Settings::ID, std::any>> calls;
};

// The store is one per process: every test starts from a state without the values it looks at.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto id : {Settings::CONFIG_FILE, Settings::DEBUG, Settings::DEBUG_INFO,
                    Settings::LOG_PATH, Settings::BUILD_NAME, Settings::MODULE_NAME,
                    Settings::LOCALE, Settings::PRODUCT_VERSION, Settings::INSTALLER_VERSION}) {
      Settings::Unset(id);
    }
  }
  // The store would otherwise keep a pointer to a fixture member that is about to be destroyed.
  // This also runs for tests that never registered the observer.
  void TearDown() override { Settings::UnregisterObserver(&observer); }

  // Puts a program name in front, because the store skips the first argument as real command lines
  // require. Without it the first option of a test would be lost.
  static void Initialize(std::vector<const char*> arguments, const Settings::Facts& facts = {}) {
    arguments.insert(arguments.begin(), "installer");
    Settings::Initialize(facts, static_cast<int>(arguments.size()), arguments.data());
  }

  // Turns the stored any into a comparable variant, keeping an absent value apart from an empty
  // string or false. A type other than bool or string makes any_cast throw, which fails the test.
  static Value Stored(Settings::ID id) {
    const std::any value = Settings::GetImpl(id);
    if (!value.has_value()) return {};
    if (value.type() == typeid(bool)) return std::any_cast<bool>(value);
    return std::any_cast<std::string>(value);
  }

  RecordingObserver observer;
};

TEST_F(SettingsTest, InitializeWithoutArgumentsStoresTheDefaults) {
  Initialize({});
  EXPECT_EQ(Settings::Get<std::string>(Settings::BRAND), "orvane");
  EXPECT_EQ(Settings::Get<std::string>(Settings::PRODUCT_ID), "framewright");
  EXPECT_EQ(Settings::Get<std::string>(Settings::PRODUCT_DISPLAY_NAME), "Orvane Framewright");
  EXPECT_EQ(Settings::Get<std::string>(Settings::INSTALLER_VERSION), "2.0.0");
  // Stored as an empty text, which differs from the absent values checked further down.
  EXPECT_EQ(Stored(Settings::BUNDLE_NAME), Value(std::string()));
  EXPECT_EQ(Stored(Settings::PARTNER), Value(std::string()));
  EXPECT_EQ(Settings::Get<std::string>(Settings::OS_BITS), "64");
  EXPECT_EQ(Settings::Get<std::string>(Settings::USER_AGENT),
            "User-Agent: orvane framewright 1.0.0.0 web");
  // Only the scheme and the end of the address are fixed, so the host can change without touching
  // this test.
  EXPECT_TRUE(Settings::Get<std::string>(Settings::CONFIG_URL)
                  .ends_with("/content/wi/resources/release/orvane/fw/fw_mac_x64/resources/"
                             "config.json"));
  EXPECT_TRUE(Settings::Get<std::string>(Settings::CONFIG_URL).starts_with("https://"));
  EXPECT_FALSE(Settings::Get<std::string>(Settings::OS_FULL_NAME).empty());
  for (auto id : {Settings::DEBUG, Settings::LOG_PATH, Settings::LOCALE}) {
    EXPECT_FALSE(Settings::GetImpl(id).has_value()) << id;
  }
  // An absent locale reads as an empty string here and does not throw.
  EXPECT_EQ(Settings::CurrentLocale(), "");
}

TEST_F(SettingsTest, DistributionNameAndStagingValueDefaultsComeFromTheDistribution) {
  const Settings::Facts distribution{
      .distribName = "Orvane_Setup_W5_STGbeta_", .stagingValue = "beta", .hardwareId = ""};
  Initialize({}, distribution);
  EXPECT_EQ(Settings::Get<std::string>(Settings::DISTRIB_NAME), "Orvane_Setup_W5_STGbeta_");
  EXPECT_EQ(Settings::Get<std::string>(Settings::STAGING_VALUE), "beta");
  // The option replaces the name only; the tags are still read from the distribution.
  Initialize({"--distrib-name=Other_STGx_"}, distribution);
  EXPECT_EQ(Settings::Get<std::string>(Settings::DISTRIB_NAME), "Other_STGx_");
  EXPECT_EQ(Settings::Get<std::string>(Settings::STAGING_VALUE), "beta");
  // SetUp does not clear this ID, so the value beta would stay for the tests that follow.
  Settings::Set(Settings::STAGING_VALUE, "");
}

TEST_F(SettingsTest, HardwareIdDefaultIsTheGivenVersionFiveUuid) {
  const std::string given = "2f1c7a52-90d4-5b3e-8c21-6a0f9e4d7b13";
  Initialize({}, {.distribName = "", .stagingValue = "", .hardwareId = given});
  const auto id = Settings::Get<std::string>(Settings::HARDWARE_ID);
  EXPECT_EQ(id, given);
  // Thirty-two hex digits and four hyphens. The assertion stops the test here if the text is
  // shorter, before it is indexed.
  ASSERT_EQ(id.size(), 36u);
  // Index 14 follows eight digits, a hyphen, four digits and another hyphen, so it is the version
  // digit at the start of the third group.
  EXPECT_EQ(id[14], '5');
}

// One command line and the values expected afterwards; IDs that are not listed are not compared.
struct CommandLineCase {
  const char* name;
  std::vector<const char*> arguments;
  std::vector<std::pair<Settings::ID, Value>> expected;
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

// Adds the parameter to the existing fixture. TestWithParam would bring in a second testing::Test
// base and make the class ambiguous.
class SettingsCommandLineTest : public SettingsTest,
                                public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(SettingsCommandLineTest, StoresEachOptionByItsType) {
  ASSERT_NO_THROW(Initialize(GetParam().arguments));
  for (const auto& [id, value] : GetParam().expected) {
    EXPECT_EQ(Stored(id), value) << "ID " << id;
  }
  // Whatever the command line held, the readers of the program never meet a wrong type.
  EXPECT_NO_THROW(Settings::Get<std::string>(Settings::LOG_PATH));
  // Get is called without a default although many rows leave these IDs absent, so absence alone
  // must not throw.
  EXPECT_NO_THROW(Settings::Get<std::string>(Settings::DISTRIB_NAME));
  EXPECT_NO_THROW(Settings::Get<std::string>(Settings::CONFIG_URL));
  EXPECT_NO_THROW(Settings::Get<bool>(Settings::DEBUG));
  EXPECT_NO_THROW(Settings::Get<bool>(Settings::DEBUG_INFO));
}

const Value kAbsent;
// Builds the string before the variant sees it, so converting a const char* to bool never comes
// into question.
Value Text(const char* text) { return std::string(text); }

// An option is split at its first equals sign, so --config-url=a=b stores a=b, and its name must
// match in full and in case. A switch is true when bare, 1 or true in any case; another text
// stores false, which is not the same as absent. A string option without an equals sign is ignored
// and leaves an earlier value alone, so --log-path=/a followed by --log-path keeps /a.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsCommandLineTest,
    ::testing::Values(
        CommandLineCase{
            "ValueAfterFirstEquals", {"--config-url=a=b"}, {{Settings::CONFIG_URL, Text("a=b")}}},
        CommandLineCase{"EmptyValue", {"--config-url="}, {{Settings::CONFIG_URL, Text("")}}},
        CommandLineCase{
            "LaterWins", {"--config-url=x", "--config-url=y"}, {{Settings::CONFIG_URL, Text("y")}}},
        CommandLineCase{"EveryStringOption",
                        {"--config-file=/c.json", "--log-path=/logs", "--build-name=b",
                         "--module-name=m", "--distrib-name=Setup_W1_"},
                        {{Settings::CONFIG_FILE, Text("/c.json")},
                         {Settings::LOG_PATH, Text("/logs")},
                         {Settings::BUILD_NAME, Text("b")},
                         {Settings::MODULE_NAME, Text("m")},
                         {Settings::DISTRIB_NAME, Text("Setup_W1_")}}},
        CommandLineCase{"CaseDiffers", {"--Log-path=x"}, {{Settings::LOG_PATH, kAbsent}}},
        CommandLineCase{"OneDash", {"-log-path=x"}, {{Settings::LOG_PATH, kAbsent}}},
        CommandLineCase{"ExtraLetters", {"--log-pathx=y"}, {{Settings::LOG_PATH, kAbsent}}},
        CommandLineCase{"ProgramNameIsNoOption", {}, {{Settings::LOG_PATH, kAbsent}}},
        CommandLineCase{"DebugInfoLeavesDebug",
                        {"--debug-info"},
                        {{Settings::DEBUG_INFO, true}, {Settings::DEBUG, kAbsent}}},
        CommandLineCase{"BareDebug", {"--debug"}, {{Settings::DEBUG, true}}},
        CommandLineCase{"DebugOne", {"--debug=1"}, {{Settings::DEBUG, true}}},
        CommandLineCase{"DebugTrueAnyCase", {"--debug=TRUE"}, {{Settings::DEBUG, true}}},
        CommandLineCase{"DebugText", {"--debug=x"}, {{Settings::DEBUG, false}}},
        CommandLineCase{"DebugEmpty", {"--debug-info="}, {{Settings::DEBUG_INFO, false}}},
        CommandLineCase{"BareStringOptionIgnored", {"--log-path"}, {{Settings::LOG_PATH, kAbsent}}},
        CommandLineCase{"BareStringKeepsEarlier",
                        {"--log-path=/a", "--log-path"},
                        {{Settings::LOG_PATH, Text("/a")}}},
        CommandLineCase{"UnknownIgnored", {"--unknown=1", "plain"}, {{Settings::DEBUG, kAbsent}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, ProgramNameThatLooksLikeAnOptionIsIgnored) {
  // Bypasses the fixture's helper, which would add a program name and make this a real option.
  const char* argv[] = {"--log-path=/zzz"};
  Settings::Initialize({}, 1, argv);
  EXPECT_FALSE(Settings::GetImpl(Settings::LOG_PATH).has_value());
}

TEST_F(SettingsTest, DistribNameOptionReplacesTheComputedDefault) {
  Initialize({"--distrib-name=Orvane_Setup_W7_"});
  EXPECT_EQ(Settings::Get<std::string>(Settings::DISTRIB_NAME), "Orvane_Setup_W7_");
}

TEST_F(SettingsTest, LocaleStoresItsWideFormAndNotifiesOnce) {
  Settings::RegisterObserver(&observer);
  Settings::Set(Settings::LOCALE, std::string("de-DE"));
  // The wide text was never set directly; storing the locale derives it.
  EXPECT_EQ(Settings::Get<std::wstring>(Settings::LOCALE_WIDE), L"de-DE");
  // Two values changed but one notification arrives, for the narrow locale alone.
  ASSERT_EQ(observer.calls.size(), 1u);
  // Compares with the plain number, so renumbering the ID fails here even if all the names still
  // compile.
  EXPECT_EQ(observer.calls[0].first, 16);
  EXPECT_EQ(std::any_cast<std::string>(observer.calls[0].second), "de-DE");

  Settings::Set(Settings::LOCALE, "de-DE");  // an equal value notifies again
  EXPECT_EQ(observer.calls.size(), 2u);
  EXPECT_EQ(Settings::CurrentLocale(), "de-DE");
}

TEST_F(SettingsTest, WrongTypedValueIsRefusedAndLeavesTheOldValue) {
  Settings::Set(Settings::LOCALE, "fr-FR");
  Settings::RegisterObserver(&observer);
  // The type is checked before anything is stored or announced, and no conversion is tried: a
  // number, a wide string and, for a path ID, a narrow string are all refused.
  EXPECT_THROW(Settings::Set(Settings::LOCALE, 42), std::bad_any_cast);
  EXPECT_THROW(Settings::Set(Settings::LOCALE, std::wstring(L"x")), std::bad_any_cast);
  EXPECT_THROW(Settings::Set(Settings::DEBUG, std::string("true")), std::bad_any_cast);
  EXPECT_THROW(Settings::Set(Settings::INSTALL_FOLDER, std::string("/opt")), std::bad_any_cast);
  // A string is no valid value for this ID number either, although strings are the most common
  // type in the store.
  EXPECT_THROW(Settings::Set(static_cast<Settings::ID>(14), std::string("x")), std::bad_any_cast);
  // A null pointer is refused with the same exception as a wrong type, before a string could be
  // built from it.
  EXPECT_THROW(Settings::Set(Settings::LOCALE, static_cast<const char*>(nullptr)),
               std::bad_any_cast);
  EXPECT_EQ(Settings::CurrentLocale(), "fr-FR");
  EXPECT_EQ(Settings::Get<std::wstring>(Settings::LOCALE_WIDE), L"fr-FR");
  EXPECT_FALSE(Settings::GetImpl(Settings::DEBUG).has_value());
  // A refused value must not reach the observers, since they would act on a change that never took
  // place.
  EXPECT_TRUE(observer.calls.empty());
}

TEST_F(SettingsTest, EachTypedIdTakesItsType) {
  Settings::Set(Settings::INSTALL_FOLDER, boost::filesystem::path("/opt"));
  EXPECT_EQ(Settings::Get<boost::filesystem::path>(Settings::INSTALL_FOLDER), "/opt");
  Settings::Set(Settings::TEST_CRASH, true);
  EXPECT_TRUE(Settings::Get<bool>(Settings::TEST_CRASH));
  // Reading with the wrong type throws, whereas reading an absent value does not.
  EXPECT_THROW(Settings::Get<std::string>(Settings::TEST_CRASH), std::bad_any_cast);
  // These two IDs are not in the list that SetUp clears.
  Settings::Unset(Settings::TEST_CRASH);
  Settings::Unset(Settings::INSTALL_FOLDER);
  EXPECT_FALSE(Settings::Get<bool>(Settings::TEST_CRASH, false));
}

TEST_F(SettingsTest, UnsetNotifiesWithAnEmptyValueEvenWhenAbsent) {
  Settings::RegisterObserver(&observer);
  Settings::Unset(Settings::CONFIG_FILE);
  ASSERT_EQ(observer.calls.size(), 1u);
  EXPECT_EQ(observer.calls[0].first, Settings::CONFIG_FILE);
  // The empty any is how an observer tells a removal from a new value. It arrives even though
  // SetUp had already removed the ID.
  EXPECT_FALSE(observer.calls[0].second.has_value());
}

TEST_F(SettingsTest, UnsetLocaleTakesTheWideFormWithIt) {
  Settings::Set(Settings::LOCALE, "ja-JP");
  Settings::Unset(Settings::LOCALE);
  // The wide form is derived from the locale and must not outlive it, or readers of the two would
  // disagree.
  EXPECT_FALSE(Settings::GetImpl(Settings::LOCALE_WIDE).has_value());
}

TEST_F(SettingsTest, ObserverRegisteredTwiceIsCalledOnceAndNullIsIgnored) {
  Settings::RegisterObserver(&observer);
  Settings::RegisterObserver(&observer);
  Settings::RegisterObserver(nullptr);
  Settings::Set(Settings::BUILD_NAME, "b");
  // Counts one call after two registrations, and a single unregistration below is enough to end
  // the calls.
  EXPECT_EQ(observer.calls.size(), 1u);
  Settings::UnregisterObserver(&observer);
  Settings::Set(Settings::BUILD_NAME, "c");
  EXPECT_EQ(observer.calls.size(), 1u);
}

// An observer may read and write the store from its callback: the nested change reaches every
// observer at once, before the outer notification goes on.
TEST_F(SettingsTest, ObserverMayWriteTheStoreFromItsCallback) {
  // Writes a second setting while the first is still being announced. A lock that the same thread
  // cannot take again would hang here.
  struct Chaining : ISettingsObserver {
    void OnSettingsChanged(Settings::ID id, const std::any&) override {
      seen.push_back(id);
      // The condition ends the recursion: the nested notification carries another ID and triggers
      // no further write.
      if (id == Settings::PRODUCT_VERSION) {
        Settings::Set(Settings::USER_AGENT,
                      "User-Agent: " + Settings::Get<std::string>(Settings::PRODUCT_VERSION));
      }
    }
    std::vector<Settings::ID> seen;
  } chaining;
  // The order of registration matters. The chaining observer comes first, so its nested change
  // reaches the recording observer before the outer one does.
  Settings::RegisterObserver(&chaining);
  Settings::RegisterObserver(&observer);
  Settings::Set(Settings::PRODUCT_VERSION, "3.1");
  // The observer is a local variable and is gone before TearDown runs, so it must be removed here.
  Settings::UnregisterObserver(&chaining);
  EXPECT_EQ(chaining.seen,
            (std::vector<Settings::ID>{Settings::PRODUCT_VERSION, Settings::USER_AGENT}));
  ASSERT_EQ(observer.calls.size(), 2u);
  EXPECT_EQ(observer.calls[0].first, Settings::USER_AGENT);  // nested, delivered first
  EXPECT_EQ(observer.calls[1].first, Settings::PRODUCT_VERSION);
  // Shows that the new version was already readable inside the callback, so the value is stored
  // before observers are called.
  EXPECT_EQ(Settings::Get<std::string>(Settings::USER_AGENT), "User-Agent: 3.1");
}

TEST_F(SettingsTest, ObserverExceptionPassesOutAfterTheValueIsStored) {
  struct Throwing : ISettingsObserver {
    void OnSettingsChanged(Settings::ID, const std::any&) override {
      throw std::runtime_error("observer failed");
    }
  } throwing;
  // Registered ahead of the recording observer so that the exception cuts off the rest of the
  // round.
  Settings::RegisterObserver(&throwing);
  Settings::RegisterObserver(&observer);
  EXPECT_THROW(Settings::Set(Settings::MODULE_NAME, "m"), std::runtime_error);
  Settings::UnregisterObserver(&throwing);
  EXPECT_EQ(Settings::Get<std::string>(Settings::MODULE_NAME), "m");
  // The exception ends the notification, so observers registered later miss this change although
  // the value is stored.
  EXPECT_TRUE(observer.calls.empty());
  // The lock of the notification was released: the next change is delivered.
  Settings::Set(Settings::MODULE_NAME, "n");
  EXPECT_EQ(observer.calls.size(), 1u);
}

TEST_F(SettingsTest, ConcurrentWritersAndReadersSeeWholeValues) {
  // Different letters and lengths make a mixture of the two recognisable, and both are too long
  // for the usual small-string buffer.
  const std::vector<std::string> texts = {std::string(100, 'a'), std::string(200, 'b')};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop changes it. The texts may be
    // captured by reference, as they live until the threads are joined.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // Neighbouring threads start with different texts and swap at each step: thread 0 begins
        // with a, thread 1 with b.
        Settings::Set(Settings::CONFIG_NAME, texts[(t + i) % 2]);
        const auto read = Settings::Get<std::string>(Settings::CONFIG_NAME);
        // Another thread may have written in between, so either text is correct and only a mixture
        // counts as a failure.
        if (read != texts[0] && read != texts[1]) ADD_FAILURE() << "torn value";
      }
    });
  }
  // Destroying a thread that is still joinable would terminate the whole test program.
  for (auto& thread : threads) thread.join();
}

}  // namespace
}  // namespace Orvane
