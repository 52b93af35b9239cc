/*
 * Checks which visitor identifiers are found in stored preference plists and how missing, broken
 * or refused files are reported. Tests put plists into the preference folder by file name, then
 * look one up by key and organization or scan for the products that have one. Manager() has no
 * time budget, so construction asks the service nothing; the scan test uses a real budget because
 * it needs the user's identifier confirmed. Construction also reads the user plist and may log, so
 * tests that inspect the log have to mind when they clear it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "App/Visitorid/VisitorIdManager.h"
#include "platform/filesystem/UserFolderRefused.h"
#include "platform/os/PreferencePlists.h"
#include "tests/support/IdentityServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::App {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A user other than the one running the tests ("nobody").
constexpr uid_t kOtherUser = 65534;

// Each entry of `folder` with its size: what a read leaves and a write changes.
std::map<std::string, std::uintmax_t> Listing(const fs::path& folder) {
  // The map sorts by name, so two listings compare equal whatever order the directory is read in.
  std::map<std::string, std::uintmax_t> entries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    entries[entry.path().filename().string()] = entry.file_size();
  }
  return entries;
}

class VisitorIdPlistsTest : public testing::Test {
 protected:
  // A manager that makes no request: the budget is used up from the start.
  VisitorIdManager Manager() const {
    VisitorIdManager::Parameters parameters;
    parameters.timeout = 0ms;
    parameters.loopbackServiceUrl = server_.baseUrl();
    return VisitorIdManager(parameters);
  }

  static fs::path Preferences() { return Util::GetPlistFolder().path(); }

  // Takes the full file name, so tests can also place plists of another organization or files with
  // another ending.
  static void Store(const std::string& fileName, const std::string& key, const std::string& id) {
    auto plist = Util::CreatePlistDictionary(fileName);
    plist->setString(key, id);
  }

  // Goes around the plist code to store content that it could not parse. The folder is created
  // first because a stream does not create it, and the temporary stream closes at the end of the
  // statement, so the file is complete on return.
  static void WriteRaw(const std::string& fileName, const std::string& content) {
    fs::create_directories(Preferences());
    std::ofstream(Preferences() / fileName, std::ios::binary) << content;
  }

  Orvane::Test::TempEnvironment environment_;
  Orvane::Test::LogCapture log_;
  Orvane::Test::IdentityServer server_;
};

TEST_F(VisitorIdPlistsTest, RegistryKeyReadsTheOrganizationsPlist) {
  Store("com.orvane.framewrightplus26.plist", "VISITORID", "p-1");
  Store("com.labs.user.plist", "VISITORID", "l-1");
  Store("com.orvane.other.plist", "LOCALE", "de-DE");
  WriteRaw("com.orvane.broken.plist", "<plist><dict><key>VISITORID</key>");
  const VisitorIdManager manager = Manager();
  // There is no user plist of the default organization here, so construction has logged an open
  // error that must not count below.
  log_.clear();

  EXPECT_EQ(manager.getVisitorIdFromRegistryKey("framewrightplus26", ""), "p-1");
  EXPECT_EQ(manager.getVisitorIdFromRegistryKey("user", "labs"), "l-1");
  // A readable plist without the key gives an empty string and no log line, unlike a file that
  // cannot be opened.
  EXPECT_EQ(manager.getVisitorIdFromRegistryKey("other", ""), "");
  EXPECT_TRUE(log_.lines().empty());

  // A missing file, a broken one and names with path parts must all end alike: an empty result and
  // one error line that repeats the arguments.
  const std::map<std::pair<std::string, std::string>, std::string> failing = {
      {{"missing", ""}, "Error opening plist, key = missing, organization name = , error = "},
      {{"broken", ""}, "Error opening plist, key = broken, organization name = , error = "},
      {{"../user", ""}, "Error opening plist, key = ../user, organization name = , error = "},
      {{"user", "../x"}, "Error opening plist, key = user, organization name = ../x, error = "},
  };
  for (const auto& [arguments, line] : failing) {
    SCOPED_TRACE(line);
    log_.clear();
    EXPECT_EQ(manager.getVisitorIdFromRegistryKey(arguments.first, arguments.second), "");
    const auto lines = log_.linesContaining(line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("E ", 0), 0u);
  }
}

TEST_F(VisitorIdPlistsTest, AvailableIdentifiersComeFromTheMakersProductPlists) {
  server_.answer("/used/u-1", R"({"exist":true})");
  Store("com.orvane.user.plist", "VISITORID", "u-1");
  Store("com.orvane.framewrightplus26.plist", "VISITORID", "p-1");
  Store("com.orvane.viewer.helper.plist", "VISITORID", "v-1");
  Store("com.orvane.empty.plist", "VISITORID", "");
  Store("com.orvane.locale.plist", "LOCALE", "fr-FR");
  Store("com.labs.tool.plist", "VISITORID", "l-1");
  Store("com.orvane.notes.txt", "VISITORID", "t-1");

  VisitorIdManager::Parameters parameters;
  parameters.timeout = 30s;
  parameters.loopbackServiceUrl = server_.baseUrl();
  const VisitorIdManager manager(parameters);
  // Makes sure that u-1 is a confirmed identifier, so its absence from the scan result is no
  // accident of a failed check.
  ASSERT_EQ(manager.getUserVisitorId(), "u-1");

  // Maps identifier to product name, and viewer.helper is cut to viewer. Left out are the user
  // plist, the empty identifier, the plist without the key, the other organization and the name
  // ending in .txt.
  const std::map<std::string, std::string> expected = {{"p-1", "framewrightplus26"},
                                                       {"v-1", "viewer"}};
  EXPECT_EQ(manager.getAvailableVisitorIds(), expected);
}

TEST_F(VisitorIdPlistsTest, AnUnreadableProductPlistEndsTheScanWithAnError) {
  Store("com.orvane.good.plist", "VISITORID", "g-1");
  WriteRaw("com.orvane.bad.plist", "not a plist");
  // One readable plist does not save the scan: the caller gets the exception and no partial map.
  EXPECT_THROW(Manager().getAvailableVisitorIds(), std::runtime_error);
}

// A root run whose XDG_CONFIG_HOME is root's own folder inside another user's home (left there by
// an earlier sudo): the plists there are neither read nor written, and the run says so once, as
// a warning that names the folder escaped once.
TEST_F(VisitorIdPlistsTest, APreferenceFolderInAnotherUsersHomeIsOneWarning) {
  // The line break in the folder name makes the escaping visible in the logged warning.
  const fs::path home = environment_.root() / "their\nhome";
  const fs::path config = home / ".config";
  fs::create_directories(config / "Preferences");
  for (const auto* name : {"user", "framewrightplus26"}) {
    std::ofstream(config / "Preferences" / ("com.orvane." + std::string(name) + ".plist"))
        << "<plist><dict><key>VISITORID</key><string>stored</string></dict></plist>";
  }
  // Only the outer folder changes owner, while .config and the plists stay with the running user,
  // so the refusal has to come from looking further up the path. The group argument -1 leaves the
  // group as it is.
  if (::chown(home.c_str(), kOtherUser, -1) != 0) GTEST_SKIP() << "needs root to give a folder";
  environment_.set("XDG_CONFIG_HOME", config.string());
  const auto before = Listing(config / "Preferences");
  log_.clear();

  const VisitorIdManager manager = Manager();
  EXPECT_EQ(manager.getVisitorIdFromRegistryKey("user", ""), "");
  EXPECT_EQ(manager.getVisitorIdFromRegistryKey("framewrightplus26", ""), "");
  // The two lookups above hide the refusal behind an empty string, but the scan passes it on as an
  // exception.
  EXPECT_THROW(manager.getAvailableVisitorIds(), Core::UserFolderRefused);

  EXPECT_EQ(Listing(config / "Preferences"), before);
  const auto lines = log_.linesContaining("Not using the folder");
  // Construction, two lookups and a scan all meet the refused folder, yet they must share one
  // warning.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines.front().rfind("W Not using the folder \"", 0), 0u) << lines.front();
  EXPECT_NE(lines.front().find("their\\x0Ahome"), std::string::npos) << lines.front();
  // The line break must appear as \x0A with a single backslash; two in a row would mean that the
  // name was escaped twice.
  EXPECT_EQ(lines.front().find("\\\\"), std::string::npos) << lines.front();
  for (const auto& line : log_.lines()) EXPECT_NE(line.rfind("E ", 0), 0u) << line;
}

}  // namespace
}  // namespace Orvane::App
