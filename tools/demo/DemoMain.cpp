// orvane-demo: an installer run against servers of its own, end to end, without any network.
//
//   orvane-demo [--installer PATH] [--folder DIR] [--xvfb]
//
// Starts the demo site on 127.0.0.1 (HTTPS with a certificate authority made for this run and
// trusted by this run only, through --debug and ORVANE_CA_BUNDLE), runs the installer on the
// current display, or on a private Xvfb when there is none or --xvfb is given, ticks the consent
// box and presses Install with real clicks, and waits for the end. Everything the run leaves is
// under DIR (default: "demo" beside the program's folder): the installed products in "install",
// the logs, a home folder for the preferences, and screenshots. Prints where the products went
// and what the statistics and identity endpoints received, then stops its servers. The exit code
// is the installer's.

#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/demo/DemoSite.h"
#include "tools/demo/InstallerDriver.h"

namespace {

namespace fs = std::filesystem;
using Orvane::Demo::DemoSite;

struct Arguments {
  fs::path installer;
  fs::path folder;
  bool xvfb = false;
};

Arguments Parse(int argc, char** argv) {
  const fs::path binaries = fs::canonical("/proc/self/exe").parent_path();
  Arguments arguments{binaries / "installer", binaries.parent_path() / "demo", false};
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--installer" && i + 1 < argc) {
      arguments.installer = argv[++i];
    } else if (argument == "--folder" && i + 1 < argc) {
      arguments.folder = argv[++i];
    } else if (argument == "--xvfb") {
      arguments.xvfb = true;
    } else {
      std::cerr << "usage: orvane-demo [--installer PATH] [--folder DIR] [--xvfb]\n";
      std::exit(2);
    }
  }
  return arguments;
}

void PrintTree(const fs::path& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      std::cout << "  " << entry.path().string() << " (" << entry.file_size() << " bytes)\n";
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments arguments = Parse(argc, argv);
  const fs::path folder = fs::absolute(arguments.folder);
  fs::remove_all(folder);
  for (const char* sub : {"install", "logs", "home", "screenshots"}) {
    fs::create_directories(folder / sub);
  }

  DemoSite::Options siteOptions;
  siteOptions.products = {"framewright", "framewright-tools"};
  siteOptions.https = true;
  DemoSite site(siteOptions);
  std::cout << "Demo site: " << site.configUrl() << "\nIdentity service: " << site.identityUrl()
            << "\n";

  Orvane::Demo::XDisplay display(arguments.xvfb);
  std::cout << "Display: " << display.name() << (display.isPrivate() ? " (Xvfb)" : "") << "\n";
  Orvane::Demo::EnsureGui();

  Orvane::Demo::RunOptions run;
  run.program = arguments.installer.string();
  run.arguments = {"--debug", "--log-path=" + (folder / "logs").string(),
                   "--config-url=" + site.configUrl()};
  run.environment = {{"ORVANE_INSTALL_FOLDER", (folder / "install").string()},
                     {"ORVANE_VISITORID_URL", site.identityUrl()},
                     {"ORVANE_CA_BUNDLE", site.caFile().string()},
                     {"HOME", (folder / "home").string()},
                     {"XDG_CONFIG_HOME", (folder / "home" / ".config").string()}};
  run.screenshots = folder / "screenshots";
  run.prefix = "demo";
  const auto result = Orvane::Demo::DriveInstaller(run);

  std::cout << "\nInstaller exited with code " << result.exitCode
            << (result.startPageShown ? "" : " (the start page never showed)") << "\n";
  std::cout << "Installed into " << (folder / "install").string() << ":\n";
  PrintTree(folder / "install");
  std::cout << "Preference plists (the products' locale and the visitor identifier):\n";
  PrintTree(folder / "home" / ".config" / "Preferences");
  const auto statistics = site.statisticsRequests();
  std::cout << "Statistics server received " << statistics.size() << " request(s)\n";
  for (const auto& request : statistics) {
    std::cout << "  " << request.method << " " << request.target << ":";
    const auto batch = nlohmann::json::parse(request.body, nullptr, false);
    if (batch.is_object() && batch.contains("events") && batch["events"].is_array()) {
      for (const auto& event : batch["events"]) std::cout << " " << event.value("name", "?");
    }
    std::cout << "\n";
  }
  const auto identity = site.identityRequests();
  std::cout << "Identity service received " << identity.size() << " request(s)\n";
  for (const auto& request : identity) {
    std::cout << "  " << request.method << " " << request.path << "\n";
  }
  std::cout << "Logs: " << (folder / "logs").string()
            << "\nScreenshots: " << (folder / "screenshots").string() << "\n";
  return result.exitCode;
}
