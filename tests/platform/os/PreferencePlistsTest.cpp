#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "platform/os/PreferencePlists.h"
#include "tests/support/FileContent.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::Util {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

std::string XmlPlist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
         "</plist>\n";
}

// Names of the entries of `folder` that are not `keep`: leftovers of a write.
std::vector<std::string> Leftovers(const fs::path& folder, const std::string& keep) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() != keep) names.push_back(entry.path().filename().string());
  }
  return names;
}

class PreferencePlistsTest : public testing::Test {
 protected:
  fs::path Preferences() const { return environment_.configHome() / "Preferences"; }

  Orvane::Test::TempEnvironment environment_;
  Orvane::Test::LogCapture log_;
};

TEST_F(PreferencePlistsTest, FolderFollowsXdgConfigHomeThenHome) {
  EXPECT_EQ(GetPlistDirectory(), Preferences());
  environment_.set("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(GetPlistDirectory(), environment_.home() / ".config" / "Preferences");
  environment_.set("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(GetPlistDirectory(), environment_.home() / ".config" / "Preferences");
}

struct ForeignFolderCase {
  const char* name;
  // Lays out the configuration folder `config` (which exists); returns the folder whose entries
  // must stay, `theirs` being another folder. No value when the layout cannot be made (not root).
  std::function<std::optional<fs::path>(const fs::path& config, const fs::path& theirs)> layout;
};

void PrintTo(const ForeignFolderCase& value, std::ostream* out) { *out << value.name; }

class ForeignFolderTest : public PreferencePlistsTest,
                          public testing::WithParamInterface<ForeignFolderCase> {};

// Preferences that lie in a link or in another user's folder are neither read nor written.
TEST_P(ForeignFolderTest, IsNeitherReadNorWritten) {
  const fs::path theirs = environment_.root() / "theirs";
  WriteFile(theirs / "com.orvane.user.plist", XmlPlist("<dict/>"));
  const auto watched = GetParam().layout(environment_.configHome(), theirs);
  if (!watched) GTEST_SKIP() << "needs to give a folder to another user";
  std::set<std::string> before;
  for (const auto& entry : fs::directory_iterator(*watched)) before.insert(entry.path().filename());

  EXPECT_THROW(GetPlistDirectory(), Core::UserFolderRefused);
  EXPECT_THROW(OpenOrganizationPlistDictionary("user", ""), Core::UserFolderRefused);
  EXPECT_THROW(CreateOrganizationPlistDictionary("other", ""), Core::UserFolderRefused);

  std::set<std::string> after;
  for (const auto& entry : fs::directory_iterator(*watched)) after.insert(entry.path().filename());
  EXPECT_EQ(after, before);
  EXPECT_EQ(log_.linesContaining("Not using the folder \"" + Preferences().string() + "\"").size(),
            1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignFolderTest,
    testing::Values(ForeignFolderCase{"PreferencesIsALink",
                                      [](const fs::path& config, const fs::path& theirs) {
                                        fs::create_directory_symlink(theirs,
                                                                     config / "Preferences");
                                        return std::optional(theirs);
                                      }},
                    ForeignFolderCase{
                        "ConfigurationFolderOfAnotherUser",
                        [](const fs::path& config, const fs::path&) -> std::optional<fs::path> {
                          if (::chown(config.c_str(), 65534, 65534) != 0) {
                            return std::nullopt;
                          }
                          return config;
                        }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreferencePlistsTest, OrganizationNamesMakeFileNamesAndAreChecked) {
  EXPECT_EQ(GetOrganizationPlistPrefix(""), "com.orvane.");
  EXPECT_EQ(GetOrganizationPlistPrefix("labs"), "com.labs.");
  EXPECT_EQ(GetPlistExtension(), ".plist");
  EXPECT_EQ(GetOrganizationPlistPath("user", ""), Preferences() / "com.orvane.user.plist");
  for (const std::string bad : {"../x", "a/b", "a b", "..", "x\n"}) {
    EXPECT_THROW(GetOrganizationPlistPrefix(bad), std::invalid_argument) << bad;
    EXPECT_THROW(GetOrganizationPlistPath(bad, ""), std::invalid_argument) << bad;
  }
  EXPECT_THROW(GetOrganizationPlistPath("", ""), std::invalid_argument);
}

TEST_F(PreferencePlistsTest, WrittenValuesReadBackAndOtherKeysStay) {
  const auto path = Preferences() / "com.orvane.framewright.plist";
  WriteFile(path, XmlPlist("<dict><key>theme</key><string>dark</string>"
                           "<key>count</key><integer>3</integer></dict>"));
  const std::string tricky = "<&>\"' \xE6\x97\xA5\xE6\x9C\xAC\tline\nbreak";
  {
    auto plist = OpenPlistDictionary(path);
    plist->setString("locale", "zh_TW");
    plist->setString("VISITORID", tricky);
  }
  const auto reread = OpenPlistDictionary(path);
  EXPECT_EQ(reread->getString("locale"), "zh_TW");
  EXPECT_EQ(reread->getString("VISITORID"), tricky);
  EXPECT_EQ(reread->getString("theme"), "dark");
  EXPECT_EQ(reread->findString("count"), std::nullopt);
  EXPECT_EQ(reread->getString("absent"), "");
  EXPECT_EQ(Orvane::Test::ReadFile(path).rfind("<?xml", 0), 0u);
}

TEST_F(PreferencePlistsTest, WritesArePrivateAndLeaveNoTemporaryFiles) {
  auto plist = OpenOrganizationPlistDictionary("user", "");
  EXPECT_FALSE(fs::exists(Preferences()));  // nothing is written before a value is stored
  plist->setString("VISITORID", "abc");

  const auto path = GetOrganizationPlistPath("user", "");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(Preferences()).permissions(), fs::perms::owner_all);
  EXPECT_TRUE(Leftovers(Preferences(), path.filename().string()).empty());
  EXPECT_EQ(OpenOrganizationPlistDictionary("user", "")->getString("VISITORID"), "abc");
}

TEST_F(PreferencePlistsTest, CreateStartsEmptyAndWritesAtOnce) {
  const auto path = Preferences() / "com.orvane.install_env.plist";
  WriteFile(path, XmlPlist("<dict><key>OLD</key><string>x</string></dict>"));
  auto plist = CreatePlistDictionary(path);
  EXPECT_EQ(OpenPlistDictionary(path)->findString("OLD"), std::nullopt);
  plist->setString("BUNDLE_NAME", "Framewright");
  EXPECT_EQ(OpenPlistDictionary(path)->getString("BUNDLE_NAME"), "Framewright");
}

TEST_F(PreferencePlistsTest, KeysAndValuesAreChecked) {
  auto plist = CreatePlistDictionary(Preferences() / "checked.plist");
  const std::vector<std::string> badKeys = {
      "", "a b", "../x", "a/b", "x..y", "ключ", std::string(129, 'k'), std::string("a\0b", 3)};
  for (const auto& key : badKeys) {
    EXPECT_THROW(plist->setString(key, "v"), std::invalid_argument) << key;
    EXPECT_THROW(plist->getString(key), std::invalid_argument) << key;
  }
  const std::vector<std::string> badValues = {std::string("a\0b", 3), "bell\a", "\xFF\xFE"};
  for (const auto& value : badValues) {
    EXPECT_THROW(plist->setString("key", value), std::invalid_argument);
  }
  EXPECT_NO_THROW(plist->setString(std::string(128, 'k'), "v"));
  EXPECT_NO_THROW(plist->setString("com.orvane_x-1", "v"));
}

TEST_F(PreferencePlistsTest, BrokenFilesReadAsErrorsAndAreNotOverwritten) {
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "<array>";
  for (int i = 0; i < 40; ++i) deep += "</array>";
  std::string closings;
  for (int i = 0; i < 40; ++i) closings += "</array>";
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"garbage", "garbage<dict><key>a</key>"},
      {"binary plist", std::string("bplist00\xD0\x08\0\0\0\0\0\0\x01\x01", 16)},
      {"array at the root", XmlPlist("<array><string>x</string></array>")},
      {"too large", XmlPlist("<dict>" + std::string(1024 * 1024, ' ') + "</dict>")},
      {"nested too deep", XmlPlist("<dict><key>k</key>" + deep + "</dict>")},
      {"cut short", XmlPlist("<dict><key>k</key><string>v</string></dict>").substr(0, 60)},
      {"NUL in a string",
       XmlPlist(std::string("<dict><key>k</key><string>a\0b</string></dict>", 45))},
      {"NUL in a key", XmlPlist(std::string("<dict><key>k\0j</key><string>v</string></dict>", 45))},
      {"control byte in a string", XmlPlist("<dict><key>k</key><string>a\x01</string></dict>")},
      {"control character reference", XmlPlist("<dict><key>k</key><string>&#1;</string></dict>")},
      {"control character reference in a key",
       XmlPlist("<dict><key>&#x1b;</key><string>v</string></dict>")},
      // Closing tags where the parser sees none must not hide the nesting that follows.
      {"closing tags in a comment",
       XmlPlist("<dict><!--" + closings + "--><key>k</key>" + deep + "</dict>")},
      {"closing tags in CDATA", XmlPlist("<dict><key>c</key><string><![CDATA[" + closings +
                                         "]]></string><key>k</key>" + deep + "</dict>")},
      {"closing tags in an attribute", XmlPlist("<dict><key>a</key><array x=\"" + closings +
                                                "\"/><key>k</key>" + deep + "</dict>")},
      {"closing tags that match nothing", XmlPlist("<dict>" + closings + deep + "</dict>")},
      {"document type with a subset",
       "<!DOCTYPE plist [<!ENTITY e \"x\">]>" + XmlPlist("<dict></dict>")},
      {"comment without end", XmlPlist("<dict><!--</dict>")},
  };
  for (const auto& c : cases) {
    const auto path = GetOrganizationPlistPath("user", "");
    WriteFile(path, c.content);
    EXPECT_THROW(OpenPlistDictionary(path), std::runtime_error) << c.name;
    EXPECT_THROW(OpenOrganizationPlistDictionary("user", ""), std::runtime_error) << c.name;
    EXPECT_EQ(Orvane::Test::ReadFile(path), c.content) << c.name;
  }
}

// Markup that holds no elements, and nesting up to the bound, are read; what we write from such a
// file we read back.
TEST_F(PreferencePlistsTest, CommentsCdataAndDeepButBoundedNestingReadAndWriteBack) {
  std::string deep;
  for (int i = 1; i < PlistDictionary::kMaxDepth; ++i) deep += "<array>";
  for (int i = 1; i < PlistDictionary::kMaxDepth; ++i) deep += "</array>";
  const auto path = GetOrganizationPlistPath("user", "");
  WriteFile(path,
            "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><dict>"
            "<!-- <array> </dict> --><?pi </array>?><key>note</key><string><![CDATA[</dict>]]>"
            "</string><key>tree</key>" +
                deep + "<key>text</key><string>tab\tline\nend</string></dict></plist>\n");
  auto plist = OpenPlistDictionary(path);
  EXPECT_EQ(plist->getString("note"), "</dict>");
  EXPECT_EQ(plist->getString("text"), "tab\tline\nend");
  plist->setString("added", "a\tb\r\nc <&> \xC3\xA9");

  auto again = OpenPlistDictionary(path);
  EXPECT_EQ(again->getString("added"), "a\tb\r\nc <&> \xC3\xA9");
  EXPECT_EQ(again->getString("note"), "</dict>");
  again->setString("added", "again");
  EXPECT_EQ(OpenPlistDictionary(path)->getString("added"), "again");
}

TEST_F(PreferencePlistsTest, MissingOrNonFilePlistsCannotBeOpened) {
  EXPECT_THROW(OpenPlistDictionary(Preferences() / "missing.plist"), std::runtime_error);
  fs::create_directories(Preferences() / "folder.plist");
  EXPECT_THROW(OpenPlistDictionary(Preferences() / "folder.plist"), std::runtime_error);
  const auto fifo = Preferences() / "fifo.plist";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(OpenPlistDictionary(fifo), std::runtime_error);
}

TEST_F(PreferencePlistsTest, AFailedWriteThrowsAndKeepsTheOldValue) {
  const auto path = Preferences() / "com.orvane.user.plist";
  auto plist = CreatePlistDictionary(path);
  plist->setString("VISITORID", "old");
  // A folder in place of the file makes the rename fail, as a full disk would make the write fail.
  fs::remove(path);
  fs::create_directories(path / "blocker");
  EXPECT_THROW(plist->setString("VISITORID", "new"), std::runtime_error);
  EXPECT_EQ(plist->getString("VISITORID"), "old");
  EXPECT_TRUE(Leftovers(Preferences(), path.filename().string()).empty());
}

TEST_F(PreferencePlistsTest, AFileInPlaceOfTheFolderFailsCleanly) {
  WriteFile(environment_.configHome() / "Preferences", "not a folder");
  EXPECT_THROW(OpenOrganizationPlistDictionary("user", "")->setString("VISITORID", "v"),
               std::runtime_error);
  EXPECT_THROW(CreateOrganizationPlistDictionary("install_env", ""), std::runtime_error);
}

}  // namespace
}  // namespace Orvane::Util
