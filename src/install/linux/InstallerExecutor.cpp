#include "src/install/linux/InstallerExecutor.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <glog/logging.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/algorithm/string/join.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/core/demangle.hpp>
#include <boost/process/args.hpp>
#include <boost/process/exe.hpp>
#include <boost/process/extend.hpp>
#include <boost/process/io.hpp>
#include <cerrno>
#include <memory>
#include <thread>
#include <typeinfo>

#include "platform/crash/TrackException.h"
#include "platform/filesystem/UserFolder.h"
#include "platform/networking/LogSafe.h"
#include "platform/os/AppLocations.h"
#include "platform/os/PlistDictionary.h"
#include "src/install/OutputPieces.h"
#include "src/install/linux/InstallEnvironmentFiles.h"
#include "src/utils/Resources.h"
#include "src/utils/Settings.h"

namespace Orvane {

namespace {

constexpr const char* kAutostartValue = "true";
// What is read from a script's output at once, and at most after it has ended (a process it
// started may keep the pipe open and writing).
constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kMaxDrainAfterExit = 1024 * 1024;

struct ActionSetting {
  const char* key;
  Settings::ID id;
};

constexpr std::array<ActionSetting, 4> kActionSettings{{
    {"BUNDLE_NAME", Settings::BUNDLE_NAME},
    {"BUNDLE_VERSION", Settings::BUNDLE_VERSION},
    {"INSTALLED_WITH_IPC_IDS", Settings::INSTALLED_WITH_IPC_IDS},
    {"PLATFORM_TYPE", Settings::PLATFORM_TYPE},
}};

// Read from the settings by the first runner of the process; later runners keep these values.
const InstallerExecutor::Pairs& Actions() {
  static const InstallerExecutor::Pairs actions = [] {
    InstallerExecutor::Pairs read;
    for (const auto& action : kActionSettings) {
      read.emplace_back(action.key, Settings::Get<std::string>(action.id, ""));
    }
    return read;
  }();
  return actions;
}

bool IsReservedKey(const std::string& key) {
  if (key == InstallerExecutor::kInstallFolderKey || key == InstallerExecutor::kImageSha256Key) {
    return true;
  }
  return std::any_of(kActionSettings.begin(), kActionSettings.end(),
                     [&](const ActionSetting& action) { return key == action.key; });
}

boost::filesystem::path InstallFolder() {
  auto folder = Settings::Get<boost::filesystem::path>(Settings::INSTALL_FOLDER);
  if (folder.empty()) folder = Core::AppLocations::ApplicationsFolder().string();
  return folder;
}

// Runs in the script's process between fork and exec, so it makes only async-signal-safe calls.
void PrepareScriptProcess() {
  // A group of its own, so that stopping the script reaches what it started.
  ::setpgid(0, 0);
  // Nothing the installer has open reaches the script (which may run as root) or what it leaves
  // running, such as another runner's output pipe: only the standard descriptors stay open.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  // The signal handling of a fresh process: the installer ignores SIGPIPE (its HTTP client does),
  // and a shell cannot trap a signal that was ignored when it started, so the script could not
  // clean up when it is stopped.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &byDefault, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// What the script writes, archive member names among it, stays on one log line.
void LogPiece(const std::string& name, const std::string& piece) {
  LOG(INFO) << fmt::format("process {} wrote output: {}\n", Core::LogSafeText(name),
                           Core::LogSafeText(piece));
}

// The arguments as the log shows them: the configuration's values are among them.
std::string ShownArgs(const std::vector<std::string>& args) {
  std::vector<std::string> shown;
  for (const auto& arg : args) shown.push_back(Core::LogSafeText(arg));
  return boost::algorithm::join(shown, "' '");
}

// Reads what `fd` has now; false once the writers have closed it.
bool ReadAvailable(int fd, OutputPieces& pieces, std::size_t limit) {
  std::array<char, kReadChunk> buffer{};
  for (std::size_t total = 0; total < limit;) {
    const auto got = ::read(fd, buffer.data(), buffer.size());
    if (got > 0) {
      pieces.Add(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
      total += static_cast<std::size_t>(got);
    } else if (got == 0) {
      return false;
    } else {
      return errno == EAGAIN || errno == EINTR;
    }
  }
  return true;
}

}  // namespace

InstallerExecutor::InstallerExecutor(IInstallerExecutorObserver& observer, const std::string& name,
                                     const boost::filesystem::path& diskImage,
                                     const std::string& imageSha256)
    : InstallerExecutor(observer, name, diskImage, imageSha256, Options()) {}

InstallerExecutor::InstallerExecutor(IInstallerExecutorObserver& observer, const std::string& name,
                                     const boost::filesystem::path& diskImage,
                                     const std::string& imageSha256, const Options& options)
    : InstallerExecutor(observer, name, PrepareArgs(diskImage, name, imageSha256, options),
                        options) {}

InstallerExecutor::InstallerExecutor(IInstallerExecutorObserver& observer, const std::string& name,
                                     Prepared prepared, const Options& options)
    : AbstractInstallerExecutor(observer, name, prepared.args, options.limits),
      installEnvPlist_(std::move(prepared.installEnvPlist)) {}

InstallerExecutor::~InstallerExecutor() {
  StopAndJoin();
  RemoveInstallEnvPlist();
}

InstallerExecutor::Pairs InstallerExecutor::InstallEnvironmentPairs(
    const Pairs& actions, const std::string& disableAutostart) {
  Pairs pairs;
  for (const auto& [key, value] : actions) {
    if (!value.empty()) pairs.emplace_back(key, value);
  }
  std::vector<std::string> pieces;
  boost::algorithm::split(pieces, disableAutostart, [](char c) { return c == ','; });
  for (const auto& piece : pieces) {
    if (piece.empty()) continue;
    if (!Util::IsPlistIdentifier(piece) || IsReservedKey(piece)) {
      LOG(WARNING) << "Autostart entry \"" << Core::LogSafeText(piece)
                   << "\" left out: not a plain name, or a key of its own";
      continue;
    }
    pairs.emplace_back(piece, kAutostartValue);
  }
  return pairs;
}

InstallerExecutor::Prepared InstallerExecutor::PrepareArgs(const boost::filesystem::path& diskImage,
                                                           const std::string& name,
                                                           const std::string& imageSha256,
                                                           const Options& options) {
  const auto scripts = options.scriptsFolder.empty()
                           ? boost::filesystem::path(Util::GetResourcesPath()) / "scripts"
                           : options.scriptsFolder;
  Prepared prepared;
  prepared.args = {options.shell.string(),
                   (scripts / kLauncherScript).string(),
                   (scripts / kInstallScript).string(),
                   diskImage.string(),
                   diskImage.parent_path().string(),
                   name,
                   kInstallFolderKey,
                   InstallFolder().string(),
                   kImageSha256Key,
                   imageSha256};
  const auto pairs =
      InstallEnvironmentPairs(Actions(), Settings::Get<std::string>(Settings::DISABLE_AUTOSTART));
  std::unique_ptr<Util::PlistDictionary> plist;
  try {
    plist = CreateInstallEnvPlist(name);
  } catch (const Core::UserFolderRefused&) {
    // Logged where it was refused; the script still gets every pair as arguments.
  }
  try {
    for (const auto& [key, value] : pairs) {
      prepared.args.push_back(key);
      prepared.args.push_back(value);
      if (plist) plist->setString(key, value);
    }
  } catch (...) {
    if (plist) plist->remove();
    throw;
  }
  prepared.installEnvPlist = std::move(plist);
  return prepared;
}

std::filesystem::path InstallerExecutor::installEnvPlist() const {
  return installEnvPlist_ ? installEnvPlist_->path() : std::filesystem::path();
}

void InstallerExecutor::RemoveInstallEnvPlist() noexcept {
  if (installEnvPlist_) installEnvPlist_->remove();
}

boost::process::child InstallerExecutor::StartProcess(const std::vector<std::string>& args,
                                                      boost::process::ipstream& output) {
  LOG(INFO) << fmt::format("Creating process from command line with args '{}'", ShownArgs(args));
  try {
    return boost::process::child(
        boost::process::exe = args.front(),
        boost::process::args = std::vector<std::string>(args.begin() + 1, args.end()),
        (boost::process::std_out & boost::process::std_err) > output,
        boost::process::extend::on_exec_setup = [](auto&) { PrepareScriptProcess(); });
  } catch (const boost::process::process_error& e) {
    const auto code = fmt::format("{}:{}", e.code().category().name(), e.code().value());
    LOG(INFO) << "Creating process failed, system error " << code << " meaning " << e.what();
    Core::TrackException(boost::core::demangle(typeid(e).name()), code);
    return boost::process::child();
  }
}

void InstallerExecutor::WaitInstaller(boost::process::ipstream& output,
                                      boost::process::child& process, const std::string& name) {
  const auto deadline = std::chrono::steady_clock::now() + limits().timeLimit;
  OutputPieces pieces([&name](const std::string& piece) { LogPiece(name, piece); });
  const int fd = output.pipe().native_source();
  bool open = fd >= 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
  while (IsRunning(process)) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
        std::min<std::chrono::steady_clock::duration>(left, limits().pollInterval));
    if (!open) {
      std::this_thread::sleep_for(wait);
      continue;
    }
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(wait.count())) > 0) {
      open = ReadAvailable(fd, pieces, kReadChunk);
    }
  }
  if (open) ReadAvailable(fd, pieces, kMaxDrainAfterExit);
  pieces.Finish();
}

std::unique_ptr<IInstallerExecutor> CreateInstallerExecutor(
    IInstallerExecutorObserver& observer, const std::string& name,
    const boost::filesystem::path& diskImage, const std::string& imageSha256) {
  return std::make_unique<InstallerExecutor>(observer, name, diskImage, imageSha256);
}

}  // namespace Orvane
