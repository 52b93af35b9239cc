// The runner reads four settings once per process, at its first runner, so these checks run in an
// executable of their own where no runner was made before.
#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/AppLocations.h"
#include "platform/os/PreferencePlists.h"
#include "src/install/linux/InstallerExecutor.h"
#include "src/utils/Settings.h"
#include "tests/src/install/RunnerFixtures.h"
#include "tests/src/utils/UtilsFixtures.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane {
namespace {

// Passed as the runner's product name and expected back as the launcher's fourth argument.
const std::string kProduct = "com.orvane.product";

// Gives one entry for each line, empty lines included, so an empty argument keeps its place. A
// file that can't be opened gives an empty vector, which then fails the comparison with the
// expected arguments.
std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class InstallerExecutorArgumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorded_ = scripts_.path() / "args";
    // The launcher prints its own path and then each argument on a line of its own. The quoted
    // "$@" keeps spaces and empty arguments whole, and > empties the file first, so the second
    // run's arguments replace the first's.
    scripts_.write(InstallerExecutor::kLauncherScript,
                   "printf '%s\\n' \"$0\" \"$@\" > '" + recorded_.string() + "'\n");
    image_ = environment_.tmp() / "downloads" / "image.dmg";
  }
  void TearDown() override {
    // Settings outlive the fixture because they belong to the process, so each one the test sets
    // is unset here.
    for (const auto id : {Settings::BUNDLE_NAME, Settings::PLATFORM_TYPE,
                          Settings::DISABLE_AUTOSTART, Settings::INSTALL_FOLDER}) {
      Settings::Unset(id);
    }
  }

  std::unique_ptr<InstallerExecutor> Runner(const std::string& imageSha256) {
    InstallerExecutor::Options options;
    options.scriptsFolder = scripts_.path().string();
    return std::make_unique<InstallerExecutor>(observer_, kProduct, image_.string(), imageSha256,
                                               options);
  }

  // Runs `runner` and returns the launcher's arguments, its own path first.
  std::vector<std::string> RecordedArguments(InstallerExecutor& runner, std::size_t run) {
    // The observer is shared by all runners of the test, so `run` is the total of results so far:
    // 1 after the first runner, 2 after the second. The file is read only after that result, when
    // the launcher has finished writing.
    runner.Execute();
    EXPECT_EQ(observer_.waitForFinished(run).size(), run);
    return Lines(recorded_);
  }

  // Builds the list in the order the launcher receives it: script paths, image, the image's
  // folder, product, then names each followed by a value. INSTALL_FOLDER and IMAGE_SHA256 come
  // first and are passed even when empty; `pairs` holds what follows them.
  std::vector<std::string> Expected(const std::string& installFolder,
                                    const std::string& imageSha256,
                                    const std::vector<std::string>& pairs) const {
    std::vector<std::string> expected = {(scripts_.path() / "adminRightsLauncher.sh").string(),
                                         (scripts_.path() / "install.sh").string(),
                                         image_.string(),
                                         image_.parent_path().string(),
                                         kProduct,
                                         "INSTALL_FOLDER",
                                         installFolder,
                                         "IMAGE_SHA256",
                                         imageSha256};
    expected.insert(expected.end(), pairs.begin(), pairs.end());
    return expected;
  }

  Orvane::Test::TempEnvironment environment_;
  Orvane::Test::ScratchFolder scripts_;
  Orvane::Test::RecordingObserver observer_;
  std::filesystem::path recorded_;
  std::filesystem::path image_;
};

TEST_F(InstallerExecutorArgumentsTest, PairsReachTheLauncherAsTheyAreAndTheRunnersOwnPlist) {
  const auto applications = environment_.root() / "apps";
  environment_.set(Core::AppLocations::kInstallFolderVariable, applications.string());
  // Quotes, spaces and a command substitution would all change if a shell evaluated the value once
  // more on its way, so an equal result shows it was passed on as plain text.
  const std::string bundleName = "Bundle 'Name' $(id) \"quoted\"";
  Settings::Set(Settings::BUNDLE_NAME, bundleName);
  Settings::Set(Settings::PLATFORM_TYPE, "x64");
  // Splits at the commas into "a", "", "b", " c" and "". The empty pieces and the one with a
  // leading space are dropped, which leaves a and b, each with the value "true".
  Settings::Set(Settings::DISABLE_AUTOSTART, "a,,b, c,");

  auto first = Runner("");
  EXPECT_EQ(RecordedArguments(*first, 1), Expected(applications.string(), "",
                                                   {"BUNDLE_NAME", bundleName, "PLATFORM_TYPE",
                                                    "x64", "a", "true", "b", "true"}));
  const auto plist = Util::OpenPlistDictionary(first->installEnvPlist().filename());
  EXPECT_EQ(plist->getString("BUNDLE_NAME"), bundleName);
  EXPECT_EQ(plist->getString("PLATFORM_TYPE"), "x64");
  EXPECT_EQ(plist->getString("a"), "true");
  EXPECT_EQ(plist->getString("b"), "true");
  // BUNDLE_VERSION was never set, so it gets no key at all instead of an empty one. INSTALL_FOLDER
  // reaches the launcher as an argument but is not written to the plist.
  EXPECT_FALSE(plist->findString("BUNDLE_VERSION"));
  EXPECT_FALSE(plist->findString("INSTALL_FOLDER"));

  // The four action settings stay as the first runner read them; the autostart list and the
  // install folder are read again.
  Settings::Set(Settings::BUNDLE_NAME, "Other");
  Settings::Set(Settings::PLATFORM_TYPE, "arm64");
  Settings::Set(Settings::DISABLE_AUTOSTART, "z");
  // The environment variable still names the other folder, so the expected "/srv/products" also
  // shows that this setting takes precedence over it.
  Settings::Set(Settings::INSTALL_FOLDER, boost::filesystem::path("/srv/products"));
  // 64 characters, the length of a SHA-256 digest in hexadecimal.
  const std::string digest(64, 'e');
  auto second = Runner(digest);
  EXPECT_EQ(RecordedArguments(*second, 2),
            Expected("/srv/products", digest,
                     {"BUNDLE_NAME", bundleName, "PLATFORM_TYPE", "x64", "z", "true"}));
  const auto secondPlist = Util::OpenPlistDictionary(second->installEnvPlist().filename());
  EXPECT_EQ(secondPlist->getString("BUNDLE_NAME"), bundleName);
  EXPECT_EQ(secondPlist->getString("z"), "true");
  // The second runner has a plist of its own, so the first runner's autostart names don't carry
  // over into it.
  EXPECT_FALSE(secondPlist->findString("a"));
}

}  // namespace
}  // namespace Orvane
