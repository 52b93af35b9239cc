/*
 * Drives the configuration from its request to the start page. Download only queues work; the
 * outcome arrives in OnFinished or OnFailed, which build a parser for one call, and that parser
 * runs the other callbacks before the call returns. Products are requested and added to the bundle
 * while parsing goes on, and OnConfigReady then sorts them and shows the page. The instance lock
 * must be set before the outcome is handled, since the flag starts as false and then nothing is
 * fetched and the run ends.
 */
#include "src/logic/logic/ConfigFlow.h"

#include <glog/logging.h>

#include <boost/algorithm/string/join.hpp>
#include <boost/algorithm/string/replace.hpp>
#include <utility>

#include "platform/networking/Url.h"
#include "platform/networking/UrlPolicy.h"
#include "src/logic/logic/BuiltInServers.h"
#include "src/logic/logic/DownloadFlow.h"
#include "src/logic/logic/ElapsedMilliseconds.h"
#include "src/logic/logic/Events.h"
#include "src/utils/DistributionTags.h"
#include "src/utils/PreferredBrowser.h"
#include "src/utils/Settings.h"
#include "src/utils/TempDir.h"

namespace Orvane {
namespace {

using Clock = ControllerContext::Clock;
using Event = Tracking::Instant::Event;

constexpr const char* kLocalePlaceholder = "--locale--";

std::string JoinedNames(const ValidationErrorInfo& info) {
  return boost::algorithm::join(info.names, ", ");
}

}  // namespace

ConfigFlow::ConfigFlow(ControllerContext& context, DownloadFlow& downloads,
                       const InstallerLogic::Collaborators& collaborators,
                       Clock::time_point constructionTime)
    : context_(context),
      downloads_(downloads),
      collaborators_(collaborators),
      constructionTime_(constructionTime) {}

void ConfigFlow::Download(const std::string& url) {
  DownloadItem request(DownloadType::CONFIG, "config", url);
  // Judged as the HTTP client would judge every attempt, so that a refusal is neither retried nor
  // waited for.
  if (const auto refusal =
          Networking::UrlRefusal(Networking::Url(url), Networking::ProcessTargetRule())) {
    LOG(WARNING) << "Config URL " << LoggableUrl(url) << " refused: " << *refusal
                 << "; the built-in configuration takes over";
    // Posted as an event instead of calling OnFailed here, so a refusal takes the same route
    // through the loop as other download events.
    context_.loop.postEvent<FailDownload>(std::move(request));
    return;
  }
  context_.downloads.download(std::move(request));
}

void ConfigFlow::OnFinished(const DownloadItem& download) {
  // The result is dropped because ParseConfig falls back to the built-in configuration itself, and
  // a failure of that one arrives in OnFailedToParseDefaultConfig.
  TryParseConfig(download, Event{"CONFIG_DOWNLOAD_COMPLETED", {}}, &ConfigParser::ParseConfig);
}

void ConfigFlow::OnFailed(const DownloadItem& download) {
  const FailureTexts texts = TextsOf(download.state);
  Event failed{"CONFIG_DOWNLOAD_FAILED",
               {{"CURL_ERROR", texts.network}, {"DOWNLOAD_ERROR", texts.download}}};
  // Must precede the parse: the parser's callbacks request the product downloads within that call,
  // and these have to be judged by the new rule.
  UseBuiltInServersRule();
  // When this returns false, OnFailedToParseDefaultConfig has already requested the exit.
  if (!TryParseConfig(download, std::move(failed), &ConfigParser::ParseDefaultConfig)) {
    downloads_.ShowNoConnectionPopup();
  }
}

bool ConfigFlow::TryParseConfig(const DownloadItem& item, Event&& event,
                                bool (ConfigParser::*parse)()) {
  // The path is stored after a failed download too. Setting and event come before the parse, so
  // the download's event is tracked ahead of those the callbacks send, such as
  // BUNDLE_INSTALL_STARTED.
  Settings::Set(Settings::ID::CONFIG_FILE, item.path.string());
  context_.Track(std::move(event.name), std::move(event.params));
  ConfigParser parser(*this, item.path);
  return (parser.*parse)();
}

bool ConfigFlow::ProcessConfigParserErrorInfo(const ValidationErrorsMap& errors) {
  bool configUpdated = false;
  for (const auto& [kind, info] : errors) {
    if (kind == ValidationErrors::MISSING_TAG) {
      context_.Track("WI_CONFIG_GET_PARAM_ERROR",
                     {{"WI_CONFIG_GET_PARAM_NAME", JoinedNames(info)}});
    } else if (kind == ValidationErrors::INVALID_FIELD) {
      context_.Track("WI_CONFIG_GET_FEATURE_ERROR",
                     {{"WI_CONFIG_GET_FEATURE_NAME", JoinedNames(info)},
                      {"WI_CONFIG_GET_PARAM_NAME", info.tag}});
    } else if (kind == ValidationErrors::CONFIG_CHANGED) {
      // Sends no event of its own; OnConfigParsed turns the returned flag into its summary event.
      configUpdated = true;
    }
  }
  return configUpdated;
}

void ConfigFlow::OnConfigNameParsed(const std::string& name) {
  Settings::Set(Settings::ID::CONFIG_NAME, name);
}

void ConfigFlow::OnInstallerParsed(InstallerItem&& item) {
  if (!singleInstanceLocked_) {
    // Another installer of this bundle runs: this one closes once the configuration is read and
    // must not fetch anything meanwhile.
    LOG(INFO) << "Not downloading " << item.id << ": the bundle is installing already";
    return;
  }
  for (const auto& [key, value] : item.parameters) {
    if (key.ends_with("exe_name")) {
      item.exeName = value;
    } else if (item.displayName.empty() && key.ends_with("uninstall_registry_key_name")) {
      item.displayName = value;
    }
  }
  // Replaces the architecture folder in the URL, so "/x86_64/app.dmg" becomes "/arm64/app.dmg".
  // The collaborator is optional and is tested before it is called. This has to happen before the
  // request below, which uses the URL.
  if (item.autodetectArch && item.url.find("x86_64") != std::string::npos &&
      collaborators_.isRunningTranslated && collaborators_.isRunningTranslated()) {
    boost::algorithm::replace_all(item.url, "/x86_64/", "/arm64/");
    context_.Track("PRODUCT_ARCH_CHANGED", {{"PRODUCT_NAME", item.id}});
  }
  // A visitor identifier that is not fit for a file name is left out of it.
  std::string fileName;
  if (const std::string visitorId = Settings::Text(Settings::ID::VISITOR_ID); !visitorId.empty()) {
    fileName = Util::GetVisitorIDTag() + visitorId + "_";
  }
  // The name is the tag, the identifier, "_" and the browser part, or the browser part alone when
  // there is no identifier.
  fileName += Util::GetPreferredBrowserInfo().second;
  item.Move(StatusChange::kDownloadRequested);
  item.localPath = Util::CreateTempPath(Util::GetTempDir(), "dmg", fileName);
  item.startTime = Clock::now();
  // A default-constructed time point stands for "not set yet", so only the first product requested
  // records its start here.
  if (context_.firstDownloadStartTime == Clock::time_point{}) {
    context_.firstDownloadStartTime = item.startTime;
  }
  // Status, path and start time are filled in by now. The request comes before Add because Add
  // moves the item away, after which it must not be read.
  downloads_.Request(item);
  context_.bundle.Add(std::move(item));
}

void ConfigFlow::OnSplashImageParsed(ISplash::Page page, std::string&& url) {
  if (!singleInstanceLocked_) {
    return;
  }
  // Replaces each occurrence: with the locale "en", "/img/--locale--/start.png" becomes
  // "/img/en/start.png".
  boost::algorithm::replace_all(url, kLocalePlaceholder, Settings::CurrentLocale());
  // A file of its own per page: images of the same name in different folders never meet.
  const std::string id = std::string(PageName(page));
  context_.downloads.download(DownloadItem(
      DownloadType::IMAGE, id, url, Util::CreateTempPath(Util::GetTempDir(), "png", "_" + id)));
}

void ConfigFlow::OnStatisticsParsed(const std::string& url, const std::string& id,
                                    const std::string& targetApplicationId) {
  // Without a tracker the statistics values are dropped.
  if (context_.tracker) {
    context_.tracker->Initialize(url, id, targetApplicationId);
  }
}

void ConfigFlow::OnConfigParsed(const ValidationErrorsMap& errors) {
  // The findings are processed while the argument is evaluated, so their own events precede this
  // summary.
  context_.Track(ProcessConfigParserErrorInfo(errors) ? "WI_CONFIG_FILE_UPDATED"
                                                      : "WI_CONFIG_FILE_NOT_UPDATED");
}

void ConfigFlow::OnFailedToParseConfig(const ValidationErrorsMap& errors) {
  // Only the events matter here; whether the configuration changed is of no interest once it has
  // been rejected.
  ProcessConfigParserErrorInfo(errors);
  // The parser goes on with the built-in configuration.
  UseBuiltInServersRule();
}

// Called on both ways into the built-in configuration, from OnFailed and from
// OnFailedToParseConfig. Nothing in this class sets the former rule back.
void ConfigFlow::UseBuiltInServersRule() {
  // The run's rule may let this machine be reached for the configuration URL the command line
  // named; the built-in configuration names the distributor's servers only, so its requests and
  // their redirects are judged by its own rule from here on.
  Networking::SetProcessTargetRule(BuiltInServers::Rule());
}

void ConfigFlow::OnFailedToParseDefaultConfig(const ValidationErrorsMap&) {
  // No further configuration is left to try, so the run is asked to end; the findings are not
  // tracked here.
  context_.requestExit(static_cast<ISplash::Page>(0), "Failed to parse default JSON config.");
}

void ConfigFlow::OnConfigReady() {
  LOG(INFO) << "Config parsed";
  const std::string browser =
      Settings::Get<std::string>(Settings::ID::PREFERRED_BROWSER, std::string("UNDEFINED"));
  // Tracked before the lock is checked, so a repeated installer sends this event as well, followed
  // by BUNDLE_INSTALL_REPEATED_DETECTED.
  context_.Track("BUNDLE_INSTALL_STARTED",
                 {{"INITIALIZATION_TIME", MillisecondsSince(constructionTime_)},
                  {"PREFERRED_BROWSER", browser}});
  if (!singleInstanceLocked_) {
    LOG(INFO) << "Bundle " << Settings::Text(Settings::ID::PRODUCT_ID) << " already installing";
    context_.Track("BUNDLE_INSTALL_REPEATED_DETECTED");
    if (collaborators_.bringToFront) {
      collaborators_.bringToFront();
    }
    context_.requestExit(static_cast<ISplash::Page>(0),
                         "Self-closing another WI: installer for bundle " +
                             Settings::Text(Settings::ID::PRODUCT_DISPLAY_NAME) +
                             " already running.");
    // Returning here keeps the start screen from being posted or shown after the exit was
    // requested.
    return;
  }
  context_.splash.UpdateInstallerInfo();
  // Possible only now that all products have been added. Their downloads were already requested in
  // the configuration's order, so sorting affects just the later walks over the bundle.
  context_.bundle.SortByInstallOrder();
  // Queued before the page is shown, so that an Install press on it is handled after it.
  context_.loop.postEvent<StateChanged>(State::START_SCREEN);
  context_.splash.SetPage(ISplash::START);
}

}  // namespace Orvane
