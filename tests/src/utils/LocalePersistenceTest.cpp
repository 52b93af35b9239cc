#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/os/PlistDictionary.h"
#include "src/utils/LocalePersistence.h"
#include "tests/src/utils/UtilsFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane {
namespace {

using Test::HasLine;
using Test::LogCapture;
using Test::TempEnvironment;

const std::string kBundle = "com.orvane.product";

std::filesystem::path PreferencesOf(const std::filesystem::path& home, const std::string& id) {
  return home / "Library" / "Preferences" / (id + ".plist");
}

std::string Content(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class LocalePersistenceTest : public ::testing::Test {
 protected:
  TempEnvironment environment_;
  LogCapture log_;
};

TEST_F(LocalePersistenceTest, WritesTheFixedLocaleAndKeepsTheOtherKeys) {
  const auto file = PreferencesOf(environment_.home(), kBundle);
  Util::PlistDictionary::openOrEmpty(file)->setString("theme", "dark");

  EXPECT_TRUE(Util::SetLocale("zh-TW", kBundle));
  const auto plist = Util::PlistDictionary::open(file);
  EXPECT_EQ(plist->getString("locale"), "zh_TW");
  EXPECT_EQ(plist->getString("theme"), "dark");
  EXPECT_TRUE(
      HasLine(log_, 'I', "for bundleId: " + kBundle + " SetLocale called with locale: zh-TW"));
  EXPECT_TRUE(HasLine(log_, 'I', "write locale to plist: " + file.string() + " locale: zh_TW"));
  EXPECT_TRUE(HasLine(log_, 'I', "defaults write output: defaults write exitCode: 0"));
}

struct RefusedCase {
  const char* name;
  std::string locale;
  std::string bundleId;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedLocaleTest : public LocalePersistenceTest,
                          public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedLocaleTest, WritesNothing) {
  EXPECT_FALSE(Util::SetLocale(GetParam().locale, GetParam().bundleId));
  EXPECT_FALSE(std::filesystem::exists(environment_.home() / "Library"));
  EXPECT_FALSE(std::filesystem::exists(environment_.root() / "evil.plist"));
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedLocaleTest,
                         ::testing::Values(RefusedCase{"EmptyLocale", "", kBundle},
                                           RefusedCase{"EmptyBundle", "de-DE", ""},
                                           RefusedCase{"BundleLeavesTheFolder", "de-DE",
                                                       "../../../evil"},
                                           RefusedCase{"BundleWithSlash", "de-DE", "a/b"}),
                         [](const auto& info) { return info.param.name; });

struct HomeCase {
  const char* name;
  std::optional<std::string> home;
  std::optional<std::string> profile;
  std::optional<std::string> drive;
  std::optional<std::string> path;
  // The home folder the file lands in, relative to the test's root; empty when none is known.
  std::string expected;
};

void PrintTo(const HomeCase& c, std::ostream* os) { *os << c.name; }

class HomeFolderTest : public LocalePersistenceTest,
                       public ::testing::WithParamInterface<HomeCase> {};

TEST_P(HomeFolderTest, FileLiesUnderTheFirstKnownHome) {
  const auto root = environment_.root().string();
  const auto under = [&](const std::optional<std::string>& value) {
    return value ? std::optional<std::string>(root + *value) : std::nullopt;
  };
  environment_.set("HOME", under(GetParam().home));
  environment_.set("USERPROFILE", under(GetParam().profile));
  environment_.set("HOMEDRIVE", under(GetParam().drive));
  environment_.set("HOMEPATH", GetParam().path);

  const bool stored = Util::SetLocale("de-DE", kBundle);
  if (GetParam().expected.empty()) {
    EXPECT_FALSE(stored);
    EXPECT_TRUE(HasLine(log_, 'I', "Failed to determine home directory"));
    return;
  }
  EXPECT_TRUE(stored);
  const auto file = PreferencesOf(root + GetParam().expected, kBundle);
  EXPECT_EQ(Util::PlistDictionary::open(file)->getString("locale"), "de_DE");
}

INSTANTIATE_TEST_SUITE_P(
    Table, HomeFolderTest,
    ::testing::Values(HomeCase{"Home", "/h", "/p", std::nullopt, std::nullopt, "/h"},
                      HomeCase{"UserProfileWithoutHome", std::nullopt, "/p", "/d", "/x", "/p"},
                      HomeCase{"DriveAndPath", std::nullopt, std::nullopt, "/d", "/x", "/d/x"},
                      HomeCase{"DriveWithoutPath", std::nullopt, std::nullopt, "/d", std::nullopt,
                               ""},
                      HomeCase{"None", std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(LocalePersistenceTest, BrokenPreferencesStayAsTheyWere) {
  const auto file = PreferencesOf(environment_.home(), kBundle);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "not a plist";
  EXPECT_FALSE(Util::SetLocale("fr-FR", kBundle));
  EXPECT_EQ(Content(file), "not a plist");
  EXPECT_TRUE(HasLine(log_, 'I', "defaults write exitCode: 1"));
}

TEST_F(LocalePersistenceTest, UnwritableFolderGivesFalse) {
  // A file where the preferences folder should be: no rights can make this writable.
  std::filesystem::create_directories(environment_.home() / "Library");
  std::ofstream(environment_.home() / "Library" / "Preferences") << "a file";
  EXPECT_FALSE(Util::SetLocale("fr-FR", kBundle));
  EXPECT_TRUE(HasLine(log_, 'I', "defaults write exitCode: 1"));
}

}  // namespace
}  // namespace Orvane
