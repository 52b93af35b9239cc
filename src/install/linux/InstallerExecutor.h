#pragma once

#include <boost/filesystem/path.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/PlistDictionary.h"
#include "src/install/AbstractInstallerExecutor.h"

namespace Orvane {

// The install script runner on Linux: `/bin/sh adminRightsLauncher.sh install.sh IMAGE FOLDER ID
// INSTALL_FOLDER <install folder> IMAGE_SHA256 <digest or empty> [KEY VALUE]...`, where the
// launcher runs install.sh directly or through pkexec. The script starts in a process group of its
// own, with none of the installer's descriptors but the standard ones, no signal ignored and none
// blocked. The KEY VALUE pairs are also written to an install environment plist of this runner's
// own ("com.orvane.install_env.<pid>.<n>.<id>.plist" in the plist folder), which only this runner
// removes (and, at exit, the program for runners it never destroyed); InstallEnvironmentFiles.h
// says how the files of installers that ended are found and removed.
class InstallerExecutor final : public AbstractInstallerExecutor {
 public:
  using Pairs = std::vector<std::pair<std::string, std::string>>;

  struct Options {
    boost::filesystem::path shell{"/bin/sh"};
    // The folder of the launcher and install.sh; empty means "scripts" in the resources folder.
    boost::filesystem::path scriptsFolder;
    Limits limits;
  };

  static constexpr const char* kLauncherScript = "adminRightsLauncher.sh";
  static constexpr const char* kInstallScript = "install.sh";
  static constexpr const char* kInstallFolderKey = "INSTALL_FOLDER";
  static constexpr const char* kImageSha256Key = "IMAGE_SHA256";

  // Prepares the arguments and writes the install environment plist; throws as
  // CreateInstallerExecutor says.
  InstallerExecutor(IInstallerExecutorObserver& observer, const std::string& name,
                    const boost::filesystem::path& diskImage, const std::string& imageSha256);
  InstallerExecutor(IInstallerExecutorObserver& observer, const std::string& name,
                    const boost::filesystem::path& diskImage, const std::string& imageSha256,
                    const Options& options);
  // Stops the script, joins the waiting thread, then removes the install environment plist.
  ~InstallerExecutor() override;

  boost::process::child StartProcess(const std::vector<std::string>& args,
                                     boost::process::ipstream& output) override;
  void WaitInstaller(boost::process::ipstream& output, boost::process::child& process,
                     const std::string& name) override;

  // The KEY VALUE pairs of a runner: those of `actions` whose value is not empty, in order, then
  // each piece of the comma-separated `disableAutostart` followed by "true". A piece that is not
  // an identifier or that names one of the keys above is left out (logged): it would become a
  // plist key and an argument of a script run as root.
  static Pairs InstallEnvironmentPairs(const Pairs& actions, const std::string& disableAutostart);

  // Where this runner's install environment plist lies; empty when it has none.
  std::filesystem::path installEnvPlist() const;

 private:
  struct Prepared {
    std::vector<std::string> args;
    std::unique_ptr<Util::PlistDictionary> installEnvPlist;
  };

  InstallerExecutor(IInstallerExecutorObserver& observer, const std::string& name,
                    Prepared prepared, const Options& options);
  static Prepared PrepareArgs(const boost::filesystem::path& diskImage, const std::string& name,
                              const std::string& imageSha256, const Options& options);
  void RemoveInstallEnvPlist() noexcept;

  // Written once, then only removed: through the plist folder it was made in.
  const std::unique_ptr<Util::PlistDictionary> installEnvPlist_;
};

}  // namespace Orvane
