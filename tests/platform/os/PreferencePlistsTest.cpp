/*
 * Checks how preference plists are found, guarded, read and written below the user's configuration
 * folder. Each test gets its own environment and log; it lays out folders or files by hand, calls
 * the open and create functions, and then looks at the disk directly as well as through a newly
 * opened plist. Parameterized suites cover folders that must be refused, layouts that must work
 * without a warning, and folders exchanged while plists are in use. The remaining tests cover
 * names, keys, values, malformed files and failing writes. Layouts that need another owner skip
 * themselves when the tests do not run as root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/os/PreferencePlists.h"
#include "tests/support/ExchangeLoop.h"
#include "tests/support/FileContent.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::Util {
namespace {

namespace fs = std::filesystem;

// A user other than the one running the tests ("nobody").
constexpr uid_t kOtherUser = 65534;

// Makes the parent folders too, so a test can place a plist before the code under test has created
// anything.
void WriteFile(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// The text before `body` is 60 characters long, which the "cut short" case further down relies on.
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
  // The expected place, worked out apart from the code under test. Calling this does not create
  // the folder.
  fs::path Preferences() const { return environment_.configHome() / "Preferences"; }

  Orvane::Test::TempEnvironment environment_;
  Orvane::Test::LogCapture log_;
};

TEST_F(PreferencePlistsTest, FolderFollowsXdgConfigHomeThenHome) {
  EXPECT_EQ(GetPlistFolder().path(), Preferences());
  // A relative value is passed over, not resolved against the working directory, and gives the
  // same folder as no value at all.
  environment_.set("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(GetPlistFolder().path(), environment_.home() / ".config" / "Preferences");
  environment_.set("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(GetPlistFolder().path(), environment_.home() / ".config" / "Preferences");
}

// The table of cases is built before any test has an environment, so a case holds a function that
// makes its layout later, in the test body, instead of finished paths.
struct ForeignFolderCase {
  const char* name;
  // Lays out the configuration folder `config` (which exists); returns the folder whose entries
  // must stay, `theirs` being another folder. No value when the layout cannot be made (not root).
  std::function<std::optional<fs::path>(const fs::path& config, const fs::path& theirs)> layout;
  // Whether XDG_CONFIG_HOME names the configuration folder; else it is found as "~/.config".
  bool named = true;
};

// GoogleTest finds this overload by argument lookup and shows the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const ForeignFolderCase& value, std::ostream* out) { *out << value.name; }

class ForeignFolderTest : public PreferencePlistsTest,
                          public testing::WithParamInterface<ForeignFolderCase> {};

// Preferences that lie in a link or in another user's folder, or below a home that others may
// write, are neither read nor written.
TEST_P(ForeignFolderTest, IsNeitherReadNorWritten) {
  // Without the variable the folder is looked for from the home, which brings the home itself
  // under the check.
  if (!GetParam().named) environment_.set("XDG_CONFIG_HOME", std::nullopt);
  const fs::path theirs = environment_.root() / "theirs";
  // Where a layout links to this folder, a plist that could be read is waiting there, so following
  // the link would show as a missing exception.
  WriteFile(theirs / "com.orvane.user.plist", XmlPlist("<dict/>"));
  const auto watched = GetParam().layout(environment_.configHome(), theirs);
  if (!watched) GTEST_SKIP() << "needs to give a folder to another user";
  // Only names are compared, which is enough to notice a plist, a temporary file or a folder that
  // was added or removed.
  std::set<std::string> before;
  for (const auto& entry : fs::directory_iterator(*watched)) before.insert(entry.path().filename());

  // Holding the folder, opening a plist and creating one must each refuse on their own; an earlier
  // refusal must not let a later call through.
  EXPECT_THROW(HoldPlistFolder(false), Core::UserFolderRefused);
  EXPECT_THROW(OpenOrganizationPlistDictionary("user", ""), Core::UserFolderRefused);
  EXPECT_THROW(CreateOrganizationPlistDictionary("other", ""), Core::UserFolderRefused);

  std::set<std::string> after;
  for (const auto& entry : fs::directory_iterator(*watched)) after.insert(entry.path().filename());
  EXPECT_EQ(after, before);
  // Three calls were refused above, yet the folder is reported once.
  EXPECT_EQ(log_.linesContaining("Not using the folder \"" + Preferences().string() + "\"").size(),
            1u);
}

// Changes the owner of a link itself, not of what it leads to, and leaves the group alone. Returns
// false when the run lacks the right to do so, which the layouts turn into "no value" and the test
// into a skip.
bool GiveToOtherUser(const fs::path& path) { return ::lchown(path.c_str(), kOtherUser, -1) == 0; }

// Each layout spoils one thing and leaves the rest as the running user's own, so a refusal points
// to the rule that the case is named after.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignFolderTest,
    testing::Values(
        ForeignFolderCase{"PreferencesIsALinkOfAnotherUser",
                          [](const fs::path& config, const fs::path& theirs) {
                            fs::create_directory_symlink(theirs, config / "Preferences");
                            // Only the link changes hands while the folder behind it stays the
                            // runner's. That folder is the one watched, since a write through the
                            // link would land there.
                            return GiveToOtherUser(config / "Preferences") ? std::optional(theirs)
                                                                           : std::nullopt;
                          }},
        ForeignFolderCase{"PreferencesLeadsToAFolderOfAnotherUser",
                          [](const fs::path& config, const fs::path& theirs) {
                            fs::create_directory_symlink(theirs, config / "Preferences");
                            // The reverse of the case above: the link is the runner's own, and the
                            // folder it leads to is not.
                            return GiveToOtherUser(theirs) ? std::optional(theirs) : std::nullopt;
                          }},
        ForeignFolderCase{"ConfigurationFolderOfAnotherUser",
                          [](const fs::path& config, const fs::path&) {
                            // A "Preferences" folder made in here would show up as a new entry.
                            return GiveToOtherUser(config) ? std::optional(config) : std::nullopt;
                          }},
        // Root with the caller's XDG_CONFIG_HOME: root's own folder inside the caller's home.
        ForeignFolderCase{"ConfigurationFolderInsideAnotherUsersHome",
                          [](const fs::path& config, const fs::path&) {
                            // Made before the home is given away, so both folders below it still
                            // belong to the runner and only the home's owner can cause the
                            // refusal.
                            fs::create_directories(config / "Preferences");
                            WriteFile(config / "Preferences" / "com.orvane.user.plist",
                                      XmlPlist("<dict/>"));
                            return GiveToOtherUser(config.parent_path())
                                       ? std::optional(config / "Preferences")
                                       : std::nullopt;
                          }},
        // "~/.config" is the base: the home above it is held to the parents' rule.
        ForeignFolderCase{"HomeOthersMayWrite",
                          [](const fs::path& config, const fs::path&) {
                            // Needs no special rights, so this case always has a value and runs
                            // for ordinary users too.
                            fs::permissions(config.parent_path(), static_cast<fs::perms>(0777));
                            return std::optional(config);
                          },
                          false},
        ForeignFolderCase{"HomeAGroupOfOthersMayWrite",
                          [](const fs::path& config, const fs::path&) -> std::optional<fs::path> {
                            // "nogroup" is nobody's private group.
                            if (::chown(config.parent_path().c_str(), -1, kOtherUser) != 0) {
                              // An ordinary user cannot give a folder to a group they do not
                              // belong to, so the case is skipped for them.
                              return std::nullopt;
                            }
                            // Others may read but not write with 0775, which leaves the group's
                            // write bit as the reason to refuse.
                            fs::permissions(config.parent_path(), static_cast<fs::perms>(0775));
                            return config;
                          },
                          false}),
    [](const auto& info) { return std::string(info.param.name); });

// Layouts ordinary users have: the plists are kept where the user's configuration lies, and
// nothing is reported.
struct UserLayoutCase {
  const char* name;
  // Lays out the user's folders in `environment`, `tmp` being a folder of the user's directly in
  // /tmp; returns the folder the plists must land in, no value when the layout cannot be made
  // (not root).
  std::function<std::optional<fs::path>(Orvane::Test::TempEnvironment& environment,
                                        const fs::path& tmp)>
      layout;
};

void PrintTo(const UserLayoutCase& value, std::ostream* out) { *out << value.name; }

class UserLayoutTest : public PreferencePlistsTest,
                       public testing::WithParamInterface<UserLayoutCase> {
 protected:
  // A folder of the user's directly in /tmp (TMPDIR points into the test's own environment).
  const Orvane::Test::ScratchFolder tmp_{"orvane-xdg", "/tmp"};
};

TEST_P(UserLayoutTest, KeepsThePlistsWithoutAWarning) {
  // The layout runs before the first plist call, so the folder is looked up and checked with the
  // finished layout in place.
  const auto folder = GetParam().layout(environment_, tmp_.path());
  if (!folder) GTEST_SKIP() << "needs root to give the home root's private group";
  // setString has put the value on disk when it returns, so the plist object may go away at the
  // end of the statement.
  OpenOrganizationPlistDictionary("user", "")->setString("VISITORID", "u-1");
  CreateOrganizationPlistDictionary("install_env", "")->setString("BUNDLE_NAME", "b");

  // A newly opened plist has to take the value from the file, not from the object that stored it.
  EXPECT_EQ(OpenOrganizationPlistDictionary("user", "")->getString("VISITORID"), "u-1");
  // Read through the path the layout returned, which shows where the file really lies, even when
  // the library reached it through a link.
  EXPECT_NE(Orvane::Test::ReadFile(*folder / "com.orvane.user.plist").find("u-1"),
            std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(*folder / "com.orvane.install_env.plist"));
  // Compared with an empty list, not tested with empty(), so that a failure prints the unexpected
  // lines.
  EXPECT_EQ(log_.lines(), std::vector<std::string>{});
}

// Gives the home the wanted group and mode while its owner stays the running user, and returns
// where the plists are then expected. There is no value when the group cannot be set; the runner's
// own group needs no special rights.
std::optional<fs::path> HomeWithMode(Orvane::Test::TempEnvironment& environment, fs::perms mode,
                                     gid_t group) {
  if (::chown(environment.home().c_str(), ::geteuid(), group) != 0) return std::nullopt;
  fs::permissions(environment.home(), mode);
  return environment.configHome() / "Preferences";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, UserLayoutTest,
    testing::Values(
        UserLayoutCase{"HomePrivate",
                       [](auto& environment, const fs::path&) {
                         return HomeWithMode(environment, fs::perms::owner_all, ::getegid());
                       }},
        UserLayoutCase{"HomeReadableByItsGroup",
                       [](auto& environment, const fs::path&) {
                         return HomeWithMode(environment, static_cast<fs::perms>(0750),
                                             ::getegid());
                       }},
        UserLayoutCase{"HomeReadableByAll",
                       [](auto& environment, const fs::path&) {
                         return HomeWithMode(environment, static_cast<fs::perms>(0755),
                                             ::getegid());
                       }},
        // Root's group has no other member on a stock system: root's own private group.
        UserLayoutCase{"HomeWritableByTheOwnersPrivateGroup",
                       [](auto& environment, const fs::path&) -> std::optional<fs::path> {
                         // The same 0775 is refused above when the group is 65534. Here it is
                         // group 0 on a home owned by root, which must be accepted.
                         if (::geteuid() != 0) return std::nullopt;
                         return HomeWithMode(environment, static_cast<fs::perms>(0775), 0);
                       }},
        UserLayoutCase{"ConfigurationFolderIsTheUsersLink",
                       [](auto& environment, const fs::path&) {
                         // The real folder lies outside the home, so the plists reach it only by
                         // following the link.
                         const fs::path dotfiles = environment.root() / "dotfiles" / "config";
                         fs::create_directories(dotfiles);
                         // A link cannot be made over an existing folder, so the old one has to go
                         // first.
                         fs::remove_all(environment.configHome());
                         fs::create_directory_symlink(dotfiles, environment.configHome());
                         // Unset so that the link is reached as "~/.config" and not through the
                         // variable.
                         environment.set("XDG_CONFIG_HOME", std::nullopt);
                         // The target of the link, not the link, so the test looks at the real
                         // place.
                         return std::optional(dotfiles / "Preferences");
                       }},
        UserLayoutCase{"ConfigurationHomeIsTheUsersLink",
                       [](auto& environment, const fs::path&) {
                         // Here the variable itself names a link, while in the case before the
                         // link was found from the home.
                         const fs::path elsewhere = environment.root() / "disk" / "config";
                         fs::create_directories(elsewhere);
                         fs::create_directory_symlink(elsewhere, environment.root() / "config");
                         environment.set("XDG_CONFIG_HOME",
                                         (environment.root() / "config").string());
                         return std::optional(elsewhere / "Preferences");
                       }},
        UserLayoutCase{"ConfigurationHomeUnderTmp",
                       [](auto& environment, const fs::path& tmp) {
                         // "config" does not exist yet: the first write has to make it as well as
                         // "Preferences". That everyone may write to /tmp above must not count
                         // against the user's own folder in it.
                         environment.set("XDG_CONFIG_HOME", (tmp / "config").string());
                         return std::optional(tmp / "config" / "Preferences");
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

// A root run with the caller's environment: the caller moves the preference folder (or the folder
// above it) aside and puts a folder of theirs in its place, over and over, while plists are read
// and written. Their folder holds links to root's files, or is a link to root's folder.
struct SwapCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // be unique in the suite.
  const char* name;
  // Makes the caller's folder from `victims` (root's files) in `root`; returns it and the entry
  // of the run's folders that it is exchanged with, `config` being the configuration folder.
  std::function<std::pair<fs::path, fs::path>(const fs::path& root, const fs::path& config,
                                              const fs::path& victims)>
      layout;
};

void PrintTo(const SwapCase& value, std::ostream* out) { *out << value.name; }

class SwapTest : public PreferencePlistsTest, public testing::WithParamInterface<SwapCase> {};

// Each entry of `folder`: a link's target, a file's content, or "folder".
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  // A sorted map, so two snapshots compare equal whatever order the directory lists its entries
  // in.
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto name = entry.path().filename().string();
    // Must be asked first: is_directory follows links, so a link to a folder would otherwise be
    // recorded as "folder" and a changed target would go unnoticed.
    if (entry.is_symlink()) {
      entries[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[name] = "folder";
    } else {
      entries[name] = Orvane::Test::ReadFile(entry.path());
    }
  }
  return entries;
}

TEST_P(SwapTest, AfterTheCheckNothingOutsideTheHeldFolderChanges) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the swapped folder to another user";
  const fs::path victims = environment_.root() / "victims";
  // A well-formed plist with a telltale value: if a read ever goes through the caller's link,
  // getString returns "stolen" and is counted below.
  WriteFile(victims / "secret.plist",
            XmlPlist("<dict><key>VISITORID</key><string>stolen</string></dict>"));
  WriteFile(victims / "other.plist", "root's own");
  // `theirs` is the caller's folder and `swapped` the entry of the run that changes places with
  // it.
  const auto [theirs, swapped] =
      GetParam().layout(environment_.root(), environment_.configHome(), victims);
  ASSERT_TRUE(GiveToOtherUser(theirs));
  // The links inside change owner too, while the files they lead to stay root's.
  for (const auto& entry : fs::directory_iterator(theirs)) ASSERT_TRUE(GiveToOtherUser(entry));
  // Both snapshots are taken before the first write and before anything is exchanged.
  const auto victimsBefore = Snapshot(victims);
  const auto theirsBefore = Snapshot(theirs);
  // Checked and held at the first write.
  OpenOrganizationPlistDictionary("user", "")->setString("VISITORID", "v-0");

  // Starts only after the write above, which has made the "Preferences" folder; without it the
  // first case would have nothing to exchange.
  Orvane::Test::ExchangeLoop loop(swapped, theirs);
  std::vector<std::string> failures;
  int stolen = 0;
  constexpr int kRounds = 100;
  // Each round reads one plist, writes it back and creates another, so the exchange can fall
  // before, between or during these steps.
  for (int round = 1; round <= kRounds; ++round) {
    try {
      auto user = OpenOrganizationPlistDictionary("user", "");
      // Adds 1 when the value came from root's file, 0 otherwise.
      stolen += user->getString("VISITORID") == "stolen";
      user->setString("VISITORID", "v-" + std::to_string(round));
      CreateOrganizationPlistDictionary("other", "")->setString("ROUND", std::to_string(round));
    } catch (const std::exception& e) {
      // Collected instead of failing at once, so that the loop is still stopped and the snapshots
      // are still compared.
      failures.push_back(e.what());
    }
  }
  // Without at least one exchange the test would prove nothing. Stopping comes before the checks
  // below, which list folders by path and count on each being back in its place.
  EXPECT_GT(loop.stop(), 0);

  EXPECT_EQ(Snapshot(victims), victimsBefore);
  EXPECT_EQ(Snapshot(theirs), theirsBefore);
  EXPECT_EQ(stolen, 0);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(failures.empty()) << failures.front();
  const auto kept = Snapshot(Preferences());
  EXPECT_EQ(kept.size(), 2u);  // no temporary left beside them
  // The value of the last round, "v-100", has to be in the run's own folder: the writes reached it
  // even while its path led elsewhere.
  EXPECT_NE(kept.at("com.orvane.user.plist").find("v-" + std::to_string(kRounds)),
            std::string::npos);
  EXPECT_NE(kept.at("com.orvane.other.plist").find(std::to_string(kRounds)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwapTest,
    testing::Values(
        SwapCase{"PreferencesExchangedWithLinksToRootsFiles",
                 [](const fs::path& root, const fs::path& config, const fs::path& victims) {
                   const fs::path theirs = root / "their-preferences";
                   fs::create_directories(theirs);
                   // The links bear the names of the two plists the test writes, so opening or
                   // writing either by its path during an exchange would lead to root's files.
                   fs::create_symlink(victims / "secret.plist", theirs / "com.orvane.user.plist");
                   fs::create_symlink(victims / "other.plist", theirs / "com.orvane.other.plist");
                   return std::pair(theirs, config / "Preferences");
                 }},
        SwapCase{"ConfigurationFolderExchangedWithALinkToRootsFolder",
                 [](const fs::path& root, const fs::path& config, const fs::path& victims) {
                   const fs::path theirs = root / "their-config";
                   fs::create_directories(theirs);
                   // Here the whole configuration folder changes places, and "Preferences" below
                   // it leads to root's folder. A plist written by path would appear there as a
                   // new entry in the snapshot.
                   fs::create_directory_symlink(victims, theirs / "Preferences");
                   return std::pair(theirs, config);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreferencePlistsTest, OrganizationNamesMakeFileNamesAndAreChecked) {
  // An empty organization stands for "orvane".
  EXPECT_EQ(GetOrganizationPlistPrefix(""), "com.orvane.");
  EXPECT_EQ(GetOrganizationPlistPrefix("labs"), "com.labs.");
  EXPECT_EQ(GetPlistExtension(), ".plist");
  EXPECT_EQ(GetOrganizationPlistName("user", ""), "com.orvane.user.plist");
  // Both parts end up in a file name, so whatever could lead out of the folder is refused in
  // either of them, and so are spaces and a trailing newline.
  for (const std::string bad : {"../x", "a/b", "a b", "..", "x\n"}) {
    EXPECT_THROW(GetOrganizationPlistPrefix(bad), std::invalid_argument) << bad;
    EXPECT_THROW(GetOrganizationPlistName(bad, ""), std::invalid_argument) << bad;
  }
  // The organization may be left empty, the name may not.
  EXPECT_THROW(GetOrganizationPlistName("", ""), std::invalid_argument);
}

TEST_F(PreferencePlistsTest, WrittenValuesReadBackAndOtherKeysStay) {
  const auto path = Preferences() / "com.orvane.framewright.plist";
  WriteFile(path, XmlPlist("<dict><key>theme</key><string>dark</string>"
                           "<key>count</key><integer>3</integer></dict>"));
  // Mixes markup characters and quotes, which need escaping, with multibyte UTF-8, a tab and a
  // line break, which must come back unchanged.
  const std::string tricky = "<&>\"' \xE6\x97\xA5\xE6\x9C\xAC\tline\nbreak";
  {
    // The inner scope ends the writing object before the file is opened again, so the values below
    // can only come from the file.
    auto plist = OpenPlistDictionary(path.filename());
    plist->setString("locale", "zh_TW");
    plist->setString("VISITORID", tricky);
  }
  const auto reread = OpenPlistDictionary(path.filename());
  EXPECT_EQ(reread->getString("locale"), "zh_TW");
  EXPECT_EQ(reread->getString("VISITORID"), tricky);
  EXPECT_EQ(reread->getString("theme"), "dark");
  // The key is there but holds an integer, and findString gives no value for it. For an absent key
  // getString gives "", so only findString can tell absent from empty.
  EXPECT_EQ(reread->findString("count"), std::nullopt);
  EXPECT_EQ(reread->getString("absent"), "");
  // rfind with position 0 looks only at the start: the file is still written as XML.
  EXPECT_EQ(Orvane::Test::ReadFile(path).rfind("<?xml", 0), 0u);
}

TEST_F(PreferencePlistsTest, WritesArePrivateAndLeaveNoTemporaryFiles) {
  auto plist = OpenOrganizationPlistDictionary("user", "");
  EXPECT_FALSE(fs::exists(Preferences()));  // nothing is written before a value is stored
  plist->setString("VISITORID", "abc");

  const auto path = Preferences() / GetOrganizationPlistName("user", "");
  // The file is 0600 and the folder 0700, stricter than a usual umask would give.
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(Preferences()).permissions(), fs::perms::owner_all);
  EXPECT_TRUE(Leftovers(Preferences(), path.filename().string()).empty());
  EXPECT_EQ(OpenOrganizationPlistDictionary("user", "")->getString("VISITORID"), "abc");
}

// The folder removed while the run goes on (a cleaner, the user) is made again by the next write,
// through a plist already open and through a new one.
TEST_F(PreferencePlistsTest, ARemovedFolderIsMadeAgainByTheNextWrite) {
  // Stays open across the removals below, to show that an open plist can still store values after
  // its folder has gone.
  auto plist = OpenOrganizationPlistDictionary("user", "");
  plist->setString("VISITORID", "abc");
  fs::remove_all(Preferences());
  // A missing file reads as an empty plist here: neither an error nor the value stored before.
  EXPECT_EQ(OpenOrganizationPlistDictionary("user", "")->getString("VISITORID"), "");
  OpenOrganizationPlistDictionary("other", "")->setString("k", "v");
  EXPECT_EQ(OpenOrganizationPlistDictionary("other", "")->getString("k"), "v");
  fs::remove_all(Preferences());
  // The old object has to make the folder and the file again.
  plist->setString("VISITORID", "def");
  EXPECT_EQ(OpenOrganizationPlistDictionary("user", "")->getString("VISITORID"), "def");
  fs::remove_all(Preferences());
  CreateOrganizationPlistDictionary("install_env", "")->setString("BUNDLE_NAME", "b");
  EXPECT_TRUE(fs::is_regular_file(Preferences() / "com.orvane.install_env.plist"));
  // The folder made again is as private as the first one.
  EXPECT_EQ(fs::status(Preferences()).permissions(), fs::perms::owner_all);
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(PreferencePlistsTest, CreateStartsEmptyAndWritesAtOnce) {
  const auto path = Preferences() / "com.orvane.install_env.plist";
  WriteFile(path, XmlPlist("<dict><key>OLD</key><string>x</string></dict>"));
  auto plist = CreatePlistDictionary(path.filename());
  // No value has been set yet, but the old key is already gone from the disk: creating writes the
  // empty plist itself.
  EXPECT_EQ(OpenPlistDictionary(path.filename())->findString("OLD"), std::nullopt);
  plist->setString("BUNDLE_NAME", "Framewright");
  EXPECT_EQ(OpenPlistDictionary(path.filename())->getString("BUNDLE_NAME"), "Framewright");
}

TEST_F(PreferencePlistsTest, KeysAndValuesAreChecked) {
  auto plist = CreatePlistDictionary("checked.plist");
  // The last key needs its explicit length of 3, since a plain literal would end at the zero byte.
  // A key of 129 characters is refused, while one of 128 is accepted at the end of the test; dots
  // are fine unless two stand together.
  const std::vector<std::string> badKeys = {
      "", "a b", "../x", "a/b", "x..y", "ключ", std::string(129, 'k'), std::string("a\0b", 3)};
  for (const auto& key : badKeys) {
    EXPECT_THROW(plist->setString(key, "v"), std::invalid_argument) << key;
    // Reading checks the key as strictly as writing, so a bad key is an error and not merely an
    // absent value.
    EXPECT_THROW(plist->getString(key), std::invalid_argument) << key;
  }
  // A zero byte, a control character and bytes that are not UTF-8: none of them can stand in an
  // XML 1.0 document.
  const std::vector<std::string> badValues = {std::string("a\0b", 3), "bell\a", "\xFF\xFE"};
  for (const auto& value : badValues) {
    EXPECT_THROW(plist->setString("key", value), std::invalid_argument);
  }
  EXPECT_NO_THROW(plist->setString(std::string(128, 'k'), "v"));
  EXPECT_NO_THROW(plist->setString("com.orvane_x-1", "v"));
}

TEST_F(PreferencePlistsTest, BrokenFilesReadAsErrorsAndAreNotOverwritten) {
  // 40 arrays inside each other, more than the reader accepts.
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "<array>";
  for (int i = 0; i < 40; ++i) deep += "</array>";
  // Put in front of `deep`, these would fool a plain count of tags: 40 closings take it to -40,
  // the 40 openings bring it back to 0, and the nesting seems harmless.
  std::string closings;
  for (int i = 0; i < 40; ++i) closings += "</array>";
  // "Cut short" keeps 60 characters, exactly the XML declaration and the opening plist tag. The
  // cases with a zero byte give the length 45 because a plain literal would end at that byte. "Too
  // large" is 1 MiB of spaces plus the markup, so it lies just above 1 MiB.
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
    const auto path = Preferences() / GetOrganizationPlistName("user", "");
    WriteFile(path, c.content);
    // Opening by file name and opening by organization must both refuse. The second treats a
    // missing file as empty, but must not do the same with a malformed one.
    EXPECT_THROW(OpenPlistDictionary(path.filename()), std::runtime_error) << c.name;
    EXPECT_THROW(OpenOrganizationPlistDictionary("user", ""), std::runtime_error) << c.name;
    // The user's file stays byte for byte as it was, so nothing in it is lost to an empty plist
    // written over it.
    EXPECT_EQ(Orvane::Test::ReadFile(path), c.content) << c.name;
  }
}

// Markup that holds no elements, and nesting up to the bound, are read; what we write from such a
// file we read back.
TEST_F(PreferencePlistsTest, CommentsCdataAndDeepButBoundedNestingReadAndWriteBack) {
  // Starting at 1 gives kMaxDepth - 1 arrays; with the dict around them the nesting is exactly
  // kMaxDepth levels.
  std::string deep;
  for (int i = 1; i < PlistDictionary::kMaxDepth; ++i) deep += "<array>";
  for (int i = 1; i < PlistDictionary::kMaxDepth; ++i) deep += "</array>";
  const auto path = Preferences() / GetOrganizationPlistName("user", "");
  // The comment, the processing instruction and the CDATA section hold tags that must not count as
  // elements. The document type only names an external DTD and is accepted, unlike one with a
  // subset of its own.
  WriteFile(path,
            "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><dict>"
            "<!-- <array> </dict> --><?pi </array>?><key>note</key><string><![CDATA[</dict>]]>"
            "</string><key>tree</key>" +
                deep + "<key>text</key><string>tab\tline\nend</string></dict></plist>\n");
  auto plist = OpenPlistDictionary(path.filename());
  EXPECT_EQ(plist->getString("note"), "</dict>");
  EXPECT_EQ(plist->getString("text"), "tab\tline\nend");
  // An XML parser turns a literal CR LF into a single LF, so the value comes back whole only if
  // the CR is written as a character reference.
  plist->setString("added", "a\tb\r\nc <&> \xC3\xA9");

  auto again = OpenPlistDictionary(path.filename());
  EXPECT_EQ(again->getString("added"), "a\tb\r\nc <&> \xC3\xA9");
  EXPECT_EQ(again->getString("note"), "</dict>");
  // Writes a second time, now from a file that the library itself produced, and reads that back
  // too.
  again->setString("added", "again");
  EXPECT_EQ(OpenPlistDictionary(path.filename())->getString("added"), "again");
}

TEST_F(PreferencePlistsTest, MissingOrNonFilePlistsCannotBeOpened) {
  // Opening by file name needs an existing file, while OpenOrganizationPlistDictionary starts
  // empty without one.
  EXPECT_THROW(OpenPlistDictionary("missing.plist"), std::runtime_error);
  // Makes "Preferences" as well, which the fifo below needs.
  fs::create_directories(Preferences() / "folder.plist");
  EXPECT_THROW(OpenPlistDictionary("folder.plist"), std::runtime_error);
  // Nothing writes to the fifo, so an open that waited for a writer would hang the test instead of
  // throwing.
  const auto fifo = Preferences() / "fifo.plist";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(OpenPlistDictionary(fifo.filename()), std::runtime_error);
}

TEST_F(PreferencePlistsTest, AFailedWriteThrowsAndKeepsTheOldValue) {
  const auto path = Preferences() / "com.orvane.user.plist";
  auto plist = CreatePlistDictionary(path.filename());
  plist->setString("VISITORID", "old");
  // A folder in place of the file makes the rename fail, as a full disk would make the write fail.
  fs::remove(path);
  // The folder inside makes `path` a non-empty folder, which a rename cannot replace.
  fs::create_directories(path / "blocker");
  EXPECT_THROW(plist->setString("VISITORID", "new"), std::runtime_error);
  // The open object goes back to, or stays at, the last value that reached the disk, so memory
  // does not claim what was never stored.
  EXPECT_EQ(plist->getString("VISITORID"), "old");
  // The temporary file must be removed on the failing path too.
  EXPECT_TRUE(Leftovers(Preferences(), path.filename().string()).empty());
}

TEST_F(PreferencePlistsTest, AFileInPlaceOfTheFolderFailsCleanly) {
  // WriteFile makes the configuration folder and puts a plain file where "Preferences" should be.
  WriteFile(environment_.configHome() / "Preferences", "not a folder");
  EXPECT_THROW(OpenOrganizationPlistDictionary("user", "")->setString("VISITORID", "v"),
               std::runtime_error);
  // Creating writes at once, so it fails by itself without a value being set.
  EXPECT_THROW(CreateOrganizationPlistDictionary("install_env", ""), std::runtime_error);
}

}  // namespace
}  // namespace Orvane::Util
