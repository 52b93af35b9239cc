/*
 * Tests the small helpers around the installer: values read from file names, temporary folders and
 * paths, URL handling, the user agent and text conversions. Pure functions are checked with tables
 * of inputs and results. The temporary folder exists once per process, so its tests run in child
 * processes that report back through their exit code. Tests that depend on Settings use fixtures
 * to reset the shared values. A recurring theme is that names, URLs and settings from outside must
 * not turn into extra path parts or header lines.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <boost/system/system_error.hpp>
#include <fstream>
#include <regex>

#include "platform/base/Identifier.h"
#include "src/utils/ConnectionMetrics.h"
#include "src/utils/DistributionTags.h"
#include "src/utils/Settings.h"
#include "src/utils/StagingValue.h"
#include "src/utils/TempDir.h"
#include "src/utils/TextConversions.h"
#include "src/utils/UrlFileName.h"
#include "src/utils/UserAgent.h"
#include "tests/src/utils/UtilsFixtures.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane {
namespace {

using Test::Expect;
using Test::HasLine;
using Test::LogCapture;
using Test::RunInChild;
using Test::ScratchFolder;

struct TagCase {
  std::string name;
  std::string tag;
  std::string expected;
};

// GoogleTest finds this overload through the namespace of the type and prints readable fields in a
// failure, where it would otherwise dump the bytes of the object.
void PrintTo(const TagCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.name) << " tag " << testing::PrintToString(c.tag) << " -> "
      << testing::PrintToString(c.expected);
}

class TaggedValueTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(TaggedValueTest, TakesTheValueUpToTheNextUnderscore) {
  EXPECT_EQ(Util::GetTaggedValueFromName(GetParam().name, GetParam().tag), GetParam().expected);
}

// The value starts right after the tag and ends at the next underscore: "_W" in
// "Setup_W12345_STGbeta_x" gives "12345". In "Product_Web_W12_" the first "_W" belongs to "_Web",
// so the result is "eb" and the later "12" is never reached. An empty tag matches at the very
// start, hence "abc". A missing tag, an empty value and a rejected value all give the same empty
// result, so a caller cannot tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Table, TaggedValueTest,
    ::testing::Values(TagCase{"Setup_W12345_STGbeta_x", "_W", "12345"},
                      TagCase{"Setup_W12345_STGbeta_x", "_STG", "beta"},
                      TagCase{"Setup_W12345", "_W", ""},  // unterminated value is absent
                      TagCase{"Setup_x_", "_W", ""}, TagCase{"Setup_W_x", "_W", ""},
                      TagCase{"Setup_Wab.c-d_", "_W", "ab.c-d"},
                      TagCase{"Product_Web_W12_", "_W", "eb"},  // the first occurrence counts
                      TagCase{"abc_def", "", "abc"},
                      // Values become path and URL parts: only identifiers pass.
                      TagCase{"Setup_STG.._", "_STG", ""}, TagCase{"Setup_STGa..b_", "_STG", ""},
                      TagCase{"Setup_STG$&_", "_STG", ""}, TagCase{"Setup_W%2F_", "_W", ""},
                      TagCase{"Setup_Wa b_", "_W", ""}));

// The program's two tags must not read each other's values out of one name.
TEST(UtilsTest, EachTagOfTheProgramReadsItsOwnValue) {
  // Both orders are tried, because a tag that also matched inside the other one would be noticed
  // only when the other comes first.
  for (const std::string name : {"Setup_STGbeta_W12345_x", "Setup_W12345_STGbeta_x"}) {
    EXPECT_EQ(Util::GetTaggedValueFromName(name, Util::GetVisitorIDTag()), "12345") << name;
    EXPECT_EQ(Util::GetTaggedValueFromName(name, Util::GetStagingTag()), "beta") << name;
  }
}

TEST(UtilsTest, IsIdentifierAcceptsOnlySafeSegments) {
  for (const char* good : {"a", "A-z_0.9", "v1.2.3", ".hidden"}) {
    EXPECT_TRUE(Util::IsIdentifier(good)) << good;
  }
  // Single dots are fine within a name, but "." alone and two dots in a row are refused, as are
  // separators, blanks, shell characters and letters outside ASCII.
  for (const char* bad : {"", ".", "..", "a..b", "a/b", "a\\b", "a b", "a$b", "ä"}) {
    EXPECT_FALSE(Util::IsIdentifier(bad)) << bad;
  }
}

TEST(TempDirTest, IsCreatedOncePrivateAndReused) {
  Orvane::Test::TempEnvironment environment;
  EXPECT_TRUE(RunInChild([&] {
    // With an empty mask the system removes no permission bits, so the mode 0700 checked below
    // must come from the code itself.
    umask(0);
    const auto first = Util::GetTempDir();
    const auto second = Util::GetTempDir();
    struct stat info {};
    stat(first.c_str(), &info);
    // The chain stops at the first failed check, so the child reports one failure at a time.
    return Expect(first == second, "same folder") &&
           Expect(first.parent_path() == environment.tmp().string(), "under TMPDIR") &&
           Expect(std::regex_match(first.filename().string(), std::regex("WebInstaller-[0-9]+")),
                  "name") &&
           Expect((info.st_mode & 07777) == 0700, "mode 0700") &&
           Expect(info.st_uid == geteuid(), "owner");
  }));
}

TEST(TempDirTest, ConcurrentFirstCallsCreateOneFolder) {
  Orvane::Test::TempEnvironment environment;
  EXPECT_TRUE(RunInChild([&] {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([] { Util::GetTempDir(); });
    // All threads must be finished before the count, or a folder made late could be missed.
    for (auto& thread : threads) thread.join();
    // Counts every entry under TMPDIR, so a second folder made by a thread that lost the race
    // would show.
    const auto count = std::distance(std::filesystem::directory_iterator(environment.tmp()),
                                     std::filesystem::directory_iterator());
    return Expect(count == 1, "one folder");
  }));
}

TEST(TempDirTest, CreationFailureThrowsAndTheNextCallTriesAgain) {
  Orvane::Test::TempEnvironment environment;
  ScratchFolder scratch;
  // A regular file as TMPDIR makes it impossible to create a folder below it, even for root.
  const auto notAFolder = scratch.write("file", "x");
  environment.set("TMPDIR", notAFolder.string());
  EXPECT_TRUE(RunInChild([&] {
    bool threw = false;
    try {
      Util::GetTempDir();
    } catch (const boost::filesystem::filesystem_error&) {
      threw = true;
    }
    // Changes the child's environment only. The second call must read TMPDIR again, which shows
    // that a failure is not remembered as the result for the process.
    setenv("TMPDIR", scratch.path().c_str(), 1);
    return Expect(threw, "throws on a file") &&
           Expect(Util::GetTempDir().parent_path() == scratch.path().string(), "retries");
  }));
}

TEST(TempDirTest, CleanupRemovesOnlyThisProcessFolder) {
  Orvane::Test::TempEnvironment environment;
  // Has the name pattern of a folder made by another process, so a cleanup that went by pattern
  // would delete it.
  const auto otherFolder = environment.tmp() / "WebInstaller-42";
  std::filesystem::create_directories(otherFolder);
  const auto plainFile = environment.tmp() / "WebInstaller-file";
  std::ofstream(plainFile) << "x";
  EXPECT_TRUE(RunInChild([&] {
    Util::CleanupTempDir();  // nothing created yet: nothing to remove
    const auto own = Util::GetTempDir();
    // The content makes the folder non-empty, so the cleanup has to remove it recursively.
    std::filesystem::create_directories(std::filesystem::path(own.string()) / "sub");
    Util::CleanupTempDir();
    return Expect(!boost::filesystem::exists(own), "own removed") &&
           Expect(std::filesystem::exists(otherFolder), "other process folder kept") &&
           Expect(std::filesystem::exists(plainFile), "plain file kept");
  }));
}

// Cleanup runs after logging has shut down, so it must not write a line even when it fails.
TEST(TempDirTest, CleanupThatFailsReportsNothing) {
  Orvane::Test::TempEnvironment environment;
  EXPECT_TRUE(RunInChild([&] {
    const std::filesystem::path own = Util::GetTempDir().string();
    const auto stuck = own / "stuck";
    std::ofstream(stuck) << "x";
    // The descriptor stays open during the cleanup, as it is needed again to clear the flag.
    const int fd = ::open(stuck.c_str(), O_RDONLY | O_CLOEXEC);
    // An immutable file cannot be deleted even by root, whereas plain permissions would not stop
    // root.
    int flags = FS_IMMUTABLE_FL;
    // Setting the flag needs support from the file system and a special privilege. Without them
    // the child returns true, and the test passes without having checked anything.
    if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
      std::cerr << "skipped: the file system or the user cannot make a file immutable\n";
      return true;
    }
    bool quiet = false;
    {
      // The capture starts after the folder was made, so only lines written by the cleanup itself
      // can count.
      LogCapture log;
      Util::CleanupTempDir();
      quiet = Expect(log.lines().empty(), "no log line");
    }
    // The flag must be cleared again, or the file could not be deleted when the test environment
    // is taken down.
    flags = 0;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    // The surviving file proves that the cleanup did fail; otherwise the silence would mean
    // nothing.
    return quiet && Expect(std::filesystem::exists(stuck), "the fault took effect");
  }));
}

TEST(CreateTempPathTest, ReturnsANewNameInTheFolderAndCreatesNothing) {
  ScratchFolder scratch;
  const boost::filesystem::path dir = scratch.path().string();
  // Repeated because the digits in front differ from call to call, so one good name would prove
  // little.
  for (int i = 0; i < 20; ++i) {
    // The suffix already ends in the extension, and the result has it once: digits followed by
    // "product.dmg".
    const auto path = Util::CreateTempPath(dir, "dmg", "product.dmg");
    EXPECT_EQ(path.parent_path(), dir);
    EXPECT_EQ(path.extension(), ".dmg");
    EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex("[0-9]+product\\.dmg")));
    EXPECT_FALSE(boost::filesystem::exists(path));
  }
  // The call only proposes a name. Creating the file is up to the caller, and until then nothing
  // reserves the name.
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

TEST(CreateTempPathTest, SuffixThatIsNotAnIdentifierIsLeftOut) {
  ScratchFolder scratch;
  const boost::filesystem::path dir = scratch.path().string();
  // A refused suffix is dropped as a whole, not trimmed to its harmless part: "../../etc/x" leaves
  // just digits and ".dmg", still directly in the folder.
  for (const char* suffix : {"../../etc/x", "a/b", "..", "a b"}) {
    const auto path = Util::CreateTempPath(dir, ".dmg", suffix);
    EXPECT_EQ(path.parent_path(), dir) << suffix;
    EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex("[0-9]+\\.dmg"))) << suffix;
  }
}

TEST(CreateTempPathTest, FolderThatCannotBeExaminedStillGivesAName) {
  ScratchFolder scratch;
  const auto loop = scratch.path() / "loop";
  std::filesystem::create_symlink(loop, loop);  // every name below it fails with ELOOP
  // The alarm ends just the child. RunInChild then returns false, since the child did not exit
  // normally, and the other tests go on.
  EXPECT_TRUE(RunInChild([&] {
    alarm(60);  // a name search that never ends fails the test instead of hanging it
    const auto path = Util::CreateTempPath(loop.string(), ".dmg", "");
    return Expect(path.parent_path() == loop.string(), "in the folder");
  }));
}

// For tests that change the staging value, which would otherwise stay set and alter the URLs of
// later tests.
class StagingTest : public ::testing::Test {
 protected:
  void TearDown() override { Settings::Unset(Settings::STAGING_VALUE); }
};

TEST_F(StagingTest, EmptyOrAbsentValueLeavesTheUrlAlone) {
  // Contains "release" as a path part and in the query, so a replacement made by mistake would
  // show.
  const std::string url = "https://h.example/content/wi/resources/release/x?a=release";
  Settings::Unset(Settings::STAGING_VALUE);
  EXPECT_EQ(Util::AppendStagingValue(url), url);
  Settings::Set(Settings::STAGING_VALUE, "");
  EXPECT_EQ(Util::AppendStagingValue(url), url);
}

TEST_F(StagingTest, ReplacesEveryReleaseLiterally) {
  Settings::Set(Settings::STAGING_VALUE, "abc");
  EXPECT_EQ(Util::AppendStagingValue("https://h.example/content/wi/resources/release/x"),
            "https://h.example/content/wi/resources/staging/abc/x");
  // Each "/release/" becomes "/staging/abc/", not just the first one.
  EXPECT_EQ(Util::AppendStagingValue("/release/a/release/b"), "/staging/abc/a/staging/abc/b");
  // Replacement-pattern sequences in the value are plain text.
  Settings::Set(Settings::STAGING_VALUE, "a$&b$'$1$$");
  // In a regular expression replacement "$&" would insert the matched text and "$$" would shrink
  // to one dollar sign.
  EXPECT_EQ(Util::AppendStagingValue("/release/x"), "/staging/a$&b$'$1$$/x");
}

struct FilenameCase {
  std::string url;
  std::string expected;
};

void PrintTo(const FilenameCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.url) << " -> " << testing::PrintToString(c.expected);
}

class FilenameFromUrlTest : public ::testing::TestWithParam<FilenameCase> {};

TEST_P(FilenameFromUrlTest, IsTheLastDecodedSegment) {
  EXPECT_EQ(Util::GetFilenameFromUrl(GetParam().url), GetParam().expected);
}

// The path is split before it is decoded: the last segment of "/a/..%2F..%2Fetc" is
// "..%2F..%2Fetc", which decodes to "../../etc" and is refused. Refused names and URLs without a
// file both give an empty string. A trailing slash is skipped, so "/a/b/" gives "b", and query and
// fragment do not count.
INSTANTIATE_TEST_SUITE_P(
    Table, FilenameFromUrlTest,
    ::testing::Values(FilenameCase{"/a/b.dmg", "b.dmg"}, FilenameCase{"/a/b/", "b"},
                      FilenameCase{"/a%20b.png", "a b.png"}, FilenameCase{"", ""},
                      FilenameCase{"/", ""},
                      FilenameCase{"https://h.example/x/y.png?q=1#f", "y.png"},
                      FilenameCase{"https://h.example", ""}, FilenameCase{"https://h.example/", ""},
                      // A decoded name that could leave its folder is refused.
                      FilenameCase{"/a/..%2F..%2Fetc", ""}, FilenameCase{"/a/%2e%2e", ""},
                      FilenameCase{"/a/%2E", ""}, FilenameCase{"/a/x.dmg%00.png", ""},
                      FilenameCase{"/a/b%5Cc", ""}));

TEST(FilenameFromUrlErrorTest, InvalidUriReferenceThrows) {
  // An unclosed address bracket, an escape without hex digits and a raw blank. These are errors in
  // the URL itself, so they throw, unlike a well-formed URL with a refused name; callers must be
  // ready for both.
  for (const char* bad : {"http://[::1", "/a%zz", "a b"}) {
    EXPECT_THROW(Util::GetFilenameFromUrl(bad), boost::system::system_error) << bad;
  }
}

struct ExtensionCase {
  std::string url;
  int type;
  bool expected;
};

void PrintTo(const ExtensionCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.url) << " type " << c.type << " -> "
      << (c.expected ? "true" : "false");
}

class ValidateResourceByExtTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ValidateResourceByExtTest, MatchesTheTypeRule) {
  // A type known only to this test is accepted, so the function is generic and needs no more than
  // the members type and url.
  struct Item {
    int type;
    std::string url;
  } item{GetParam().type, GetParam().url};
  EXPECT_EQ(Util::ValidateResourceByExt(item), GetParam().expected);
}

// Type 0 needs ".png" in lower case at the very end, type 1 needs ".dmg", type 2 passes without an
// extension, and the other types, 3 and -1, fail even with a good name. The last row ends in
// ".png" but holds an encoded null character, where C functions would stop reading and see
// "x.dmg".
INSTANTIATE_TEST_SUITE_P(Table, ValidateResourceByExtTest,
                         ::testing::Values(ExtensionCase{"https://h.example/i.png", 0, true},
                                           ExtensionCase{"https://h.example/i.PNG", 0, false},
                                           ExtensionCase{"https://h.example/i.png.dmg", 0, false},
                                           ExtensionCase{"https://h.example/p.dmg", 1, true},
                                           ExtensionCase{"https://h.example/p.png", 1, false},
                                           ExtensionCase{"https://h.example/config", 2, true},
                                           ExtensionCase{"https://h.example/i.png", 3, false},
                                           ExtensionCase{"https://h.example/i.png", -1, false},
                                           ExtensionCase{"https://h.example/x.dmg%00.png", 0,
                                                         false}));

TEST(ConnectionMetricsTest, AddsDecodedPartsOfTheEffectiveUrl) {
  // The host loses its port and the escapes are decoded, but "+" stays a plus sign and is not
  // turned into a blank. A SOURCE already in the map is overwritten, while unrelated entries stay.
  const auto params = Util::AppendConnectionMetricsParams(
      {{"EFFECTIVE_URL", "https://h%2Eexample:8443/a%20b/c?x=1+2&y=%41"},
       {"SOURCE", "old"},
       {"OTHER", "kept"}});
  EXPECT_EQ(params.at("SOURCE"), "h.example");
  EXPECT_EQ(params.at("URI"), "/a b/c");
  EXPECT_EQ(params.at("ARGS"), "x=1+2&y=A");
  EXPECT_EQ(params.at("OTHER"), "kept");
}

TEST(ConnectionMetricsTest, WithoutOrWithABadUrlTheMapIsUnchanged) {
  const std::map<std::string, std::string> without = {{"A", "1"}};
  EXPECT_EQ(Util::AppendConnectionMetricsParams(without), without);

  LogCapture log;
  // The bracket is never closed, so the URL cannot be parsed. Here that is logged and the map
  // returned as it came, whereas GetFilenameFromUrl throws for the same URL.
  const std::map<std::string, std::string> bad = {{"EFFECTIVE_URL", "http://[::1"}};
  EXPECT_EQ(Util::AppendConnectionMetricsParams(bad), bad);
  EXPECT_TRUE(HasLine(log, 'E', "Error on getConnectionMetricsParams: "));
}

class UserAgentTest : public ::testing::Test {
 protected:
  // Gives each test a fixed brand and product but no version. TearDown runs it again, so versions
  // set by a test are gone afterwards, while brand and product stay set.
  void SetUp() override {
    Settings::Set(Settings::BRAND, "orvane");
    Settings::Set(Settings::PRODUCT_ID, "framewright");
    Settings::Unset(Settings::PRODUCT_VERSION);
    Settings::Unset(Settings::INSTALLER_VERSION);
  }
  void TearDown() override { SetUp(); }
};

TEST_F(UserAgentTest, VersionFallsBackToInstallerVersionThenLastResort) {
  EXPECT_EQ(Util::GetUserAgent(), "User-Agent: orvane framewright 1.0.0.0 web");
  Settings::Set(Settings::INSTALLER_VERSION, "2.0.0");
  EXPECT_EQ(Util::GetUserAgentWithoutPrefix(), "orvane framewright 2.0.0 web");
  // The installer version is still set here, so this shows that the product version takes
  // precedence over it.
  Settings::Set(Settings::PRODUCT_VERSION, "5.1");
  EXPECT_EQ(Util::GetUserAgentWithoutPrefix(), "orvane framewright 5.1 web");
}

TEST_F(UserAgentTest, ControlCharactersCannotAddHeaderLines) {
  Settings::Set(Settings::PRODUCT_VERSION, "5.1\r\nX-Injected: 1");
  // The carriage return and line feed are dropped and the text around them joined, so the value
  // stays on one header line.
  EXPECT_EQ(Util::GetUserAgent(), "User-Agent: orvane framewright 5.1X-Injected: 1 web");
}

TEST(TextTest, StringToBool) {
  for (const char* yes : {"true", "TRUE", "True", "tRuE", "1"})
    EXPECT_TRUE(Util::StringToBool(yes));
  // Only "1" and the word "true" in any case count. Blanks are not trimmed and numbers are not
  // parsed, so "10" and "01" are false.
  for (const char* no : {"yes", "0", " true", "true ", "10", "", "01"}) {
    EXPECT_FALSE(Util::StringToBool(no)) << no;
  }
}

TEST(TextTest, FixLocaleNameReplacesTheFirstDash) {
  EXPECT_EQ(Util::FixLocaleName("de-DE"), "de_DE");
  // The second dash stays, so a name with a script part is converted only in part.
  EXPECT_EQ(Util::FixLocaleName("zh-Hans-CN"), "zh_Hans-CN");
  EXPECT_EQ(Util::FixLocaleName("en"), "en");
  EXPECT_EQ(Util::FixLocaleName(""), "");
}

TEST(TextTest, WideConversionRoundTripsAndReplacesInvalidBytes) {
  // The texts cover characters of one to four UTF-8 bytes and the empty string; each must come
  // back byte for byte.
  for (const std::string text : {"", "en-US", "Русский", "日本語", "\xF0\x9F\x98\x80"}) {
    EXPECT_EQ(Util::ToMultiByte(Util::ToWide(text)), text);
  }
  EXPECT_EQ(Util::ToWide("Español"), L"Español");
  // The byte FF cannot occur in UTF-8. It becomes the replacement character instead of raising an
  // error, so such input does not survive a round trip.
  EXPECT_EQ(Util::ToWide("a\xFF"), std::wstring(L"a\uFFFD"));
}

}  // namespace
}  // namespace Orvane
