#include <glog/logging.h>

#include <boost/core/demangle.hpp>
#include <boost/filesystem/operations.hpp>
#include <cstring>
#include <iostream>
#include <string>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "App/HardwareInfo/HardwareInfoFactory.h"
#include "platform/crash/BreadcrumbLogSink.h"
#include "platform/crash/CrashHandler.h"
#include "platform/crash/CrashReportFolder.h"
#include "platform/crash/TrackException.h"
#include "platform/os/DistributionTag.h"
#include "platform/os/RunFolders.h"
#include "platform/os/StopSignalWatcher.h"
#include "src/installer/IApplication.h"
#include "src/installer/RunTargetRule.h"
#include "src/installer/SignatureTag.h"
#include "src/installer/StopRequest.h"
#include "src/utils/DistributionName.h"
#include "src/utils/DistributionTags.h"
#include "src/utils/PreferredBrowser.h"
#include "src/utils/Settings.h"
#include "src/utils/TempDir.h"

namespace {

using Orvane::Settings;

// glog keeps this pointer for the life of the process.
constexpr const char* kProgramName = "Orvane Framewright Installer";

// "--debug": the run's temporary folder (its logs) stays, however the run ends.
bool KeepsTempDir() { return Settings::Get<bool>(Settings::ID::DEBUG, false); }

// What the settings' defaults take from the machine and the distribution, whose name is
// `distribName`.
Settings::Facts MachineFacts(const std::string& distribName) {
  return {
      .distribName = distribName,
      .stagingValue =
          Orvane::Util::GetTaggedValueFromName(distribName, Orvane::Util::GetStagingTag()),
      .hardwareId = Orvane::App::Activation::HardwareInfoFactory::V2::create()->getHardwareId()};
}

// The log folder: "--log-path" when given, else the process's temporary folder (created here in
// every case).
boost::filesystem::path LogFolder() {
  const boost::filesystem::path& temporary = Orvane::Util::GetTempDir();
  const std::string logPath = Settings::Text(Settings::ID::LOG_PATH);
  if (logPath.empty()) {
    return temporary;
  }
  boost::system::error_code ignored;
  boost::filesystem::create_directories(logPath, ignored);
  return logPath;
}

void StartLogging() {
  const boost::filesystem::path folder = LogFolder();
  FLAGS_log_dir = folder.string();
  google::InitGoogleLogging(kProgramName);
  Orvane::Core::SetCrashReportFolder(folder.string());
}

// Settings from the distribution: its signature tag first, then its file name `distribName`.
void ApplyDistributionTags(const std::string& distribName) {
  const Orvane::SignatureTag tag = Orvane::ParseSignatureTag(
      Orvane::Core::ReadTagFromSignature(Settings::Text(Settings::ID::DISTRIB_NAME)));
  // A tag's browser letter that names no browser leaves the choice to the file name, as an empty
  // visitor identifier does.
  std::string browser = tag.browser.value_or(std::string());
  if (browser.empty()) {
    browser = Orvane::Util::GetPreferredBrowserInfoFromName(distribName).first;
  }
  if (!browser.empty()) {
    Settings::Set(Settings::ID::PREFERRED_BROWSER, browser);
  }
  if (tag.configUrl && !tag.configUrl->empty()) {
    Settings::Set(Settings::ID::CONFIG_URL, *tag.configUrl);
  }
  std::string visitorId = tag.visitorId.value_or(std::string());
  if (visitorId.empty()) {
    visitorId = Orvane::Util::GetTaggedValueFromName(distribName, Orvane::Util::GetVisitorIDTag());
  }
  if (!visitorId.empty()) {
    Settings::Set(Settings::ID::VISITOR_ID, visitorId);
  }
}

// The application's result; 1 when it cannot be created or lets an exception out, so that the
// tear-down after it (and the removal of the temporary folder) still runs.
int RunApplication() {
  try {
    Orvane::CrashHandler::BreadcrumbLogSink breadcrumbs(std::unordered_set<int>{
        google::GLOG_INFO, google::GLOG_WARNING, google::GLOG_ERROR, google::GLOG_FATAL});
    auto application = Orvane::IApplication::CreateInstance();
    return application->Run();
  } catch (const std::exception& e) {
    Orvane::Core::TrackException(boost::core::demangle(typeid(e).name()), e.what());
  } catch (...) {
    Orvane::Core::TrackException("unknown", "Application failed with an unknown exception");
  }
  return 1;
}

// "SIGTERM" and the like.
std::string SignalName(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation == nullptr ? std::to_string(signal) : std::string("SIG") + abbreviation;
}

// `refusedFolders`: the lines of SettleRunFolders, logged once logging has started.
int RunInstaller(int argc, const char** argv, const std::vector<std::string>& refusedFolders) {
  // A stop signal ends the run as closing the window does, so that the run's temporary folder goes
  // with it and no crash is reported. One that comes before the run waits for it; one after it
  // changes nothing.
  const Orvane::Core::StopSignalWatcher stopSignals(
      [](int signal) { Orvane::StopRequest::Process().request(SignalName(signal)); });
  // Looked up once: finding it reads the mount table.
  const std::string distribName = Orvane::Util::GetDistribName();
  Settings::Initialize(MachineFacts(distribName), argc, argv);
  StartLogging();
  for (const std::string& line : refusedFolders) LOG(WARNING) << line;
  if (KeepsTempDir()) {
    Orvane::Util::KeepTempDir();
  }
  ApplyDistributionTags(distribName);
  Orvane::Networking::SetProcessTargetRule(Orvane::RunTargetRule(argc, argv));
  Orvane::Core::SetupCommonCrashHandler(
      [] { return Orvane::CrashHandler::ClientInfo{Settings::Text(Settings::ID::HARDWARE_ID)}; },
      false);
  const int result = RunApplication();
  Orvane::Core::RemoveCommonCrashHandler();
  google::ShutdownGoogleLogging();
  if (!KeepsTempDir()) {
    Orvane::Util::CleanupTempDir();
  }
  return result;
}

}  // namespace

// Failures before the application runs (the settings' defaults, the temporary folder) end the
// process with code 1 and a line on standard error instead of an abort.
int main(int argc, const char** argv) {
  try {
    // First of all, while no other thread runs: it changes the environment that the temporary
    // folders, Qt and the single-instance lock read later.
    const std::vector<std::string> refusedFolders = Orvane::Core::SettleRunFolders();
    return RunInstaller(argc, argv, refusedFolders);
  } catch (const std::exception& e) {
    std::cerr << kProgramName << ": " << e.what() << '\n';
  } catch (...) {
    std::cerr << kProgramName << ": unknown error\n";
  }
  return 1;
}
