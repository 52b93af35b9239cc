/*
 * Turns the tracker's initializer into checked settings and builds the running event pipeline from
 * them. Resolve comes first and throws on missing or unusable input before BuildPipeline makes an
 * object or a thread. BuildPipeline then makes the pieces in order of need: clock, serializer and
 * sender, then the store, whose folder the lock works in, and last the scheduler, which starts
 * working at once. A process that must not send gets the same pipeline with a lock that is never
 * granted.
 */
#include "Tracking/EventRelay/Impl/Pipeline.h"

#include <glog/logging.h>

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "Tracking/EventRelay/Impl/DroppedEvents.h"
#include "Tracking/EventRelay/Impl/FileLock.h"
#include "Tracking/EventRelay/Impl/IdGenerator.h"
#include "Tracking/EventRelay/Impl/JsonEventSerializer.h"
#include "Tracking/EventRelay/Impl/NeverLocked.h"
#include "Tracking/EventRelay/Impl/Scheduler.h"
#include "Tracking/EventRelay/Impl/Sender.h"
#include "Tracking/EventRelay/Impl/Storage.h"
#include "platform/base/ClockFactory.h"
#include "platform/base/Exception.h"
#include "platform/filesystem/IDirectoryWatcher.h"
#include "platform/filesystem/UserFolder.h"
#include "platform/networking/LogSafe.h"
#include "platform/tracking/IApplicationInfoProvider.h"

namespace Orvane::Tracking::Instant {
namespace {

constexpr const char* kPreventSending = "STAT_PREVENT_EVENTS_SENDING";

// The field's value, else the provider's, else a failure naming the field.
template <typename T, typename Getter>
T FieldOrProvided(const std::optional<T>& field, const IApplicationInfoProvider* provider,
                  Getter getter, const char* name) {
  // A set field wins even when its value is empty; the provider is asked only when the field is
  // unset.
  if (field) return *field;
  if (provider == nullptr) {
    throw std::invalid_argument(std::string("Cant get ") + name + ", which is required");
  }
  return (provider->*getter)();
}

// The leading numbers of a dotted version text, up to the first piece that is not all digits
// ("1.2.0-beta" gives 1.2.0); 0 when it does not start with a number. The batch "version" carries
// numbers only, and a label on the product's version must not switch analytics off.
Core::Version VersionOf(const std::string& text) {
  std::vector<std::uint32_t> numbers;
  std::string_view rest(text);
  // Tells whether the numbers used up the text. An empty text counts as whole, so it gives version
  // 0 without a warning.
  bool whole = text.empty();
  while (!rest.empty()) {
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    // A number above 4294967295 ends the reading just as a non-digit does, so "1.4294967296" gives
    // 1 and a warning.
    if (error != std::errc()) break;
    numbers.push_back(number);
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    whole = rest.empty();
    // A lone trailing dot stops here with whole still false: "1.2." gives 1.2 and a warning.
    if (rest.size() < 2 || rest.front() != '.') break;
    rest.remove_prefix(1);
  }
  if (numbers.empty()) numbers.push_back(0);
  Core::Version version(std::move(numbers));
  if (!whole) {
    LOG(WARNING) << "Product version \"" << Core::LogSafeText(text)
                 << "\" is not a dotted version; events carry "
                 << Core::Util::VersionToString(version, 0, ".");
  }
  return version;
}

}  // namespace

PipelineSettings PipelineSettings::Resolve(const IApplicationTracker::Initializer& initializer) {
  const IApplicationInfoProvider* provider = initializer.applicationInfoProvider.get();
  PipelineSettings settings;
  if (initializer.productVersion) {
    settings.version = VersionOf(*initializer.productVersion);
  } else {
    // The provider already returns a Core::Version, so nothing is parsed; nullopt sends the call
    // straight to the provider, or to the failure when there is none.
    settings.version = FieldOrProvided<Core::Version>(
        std::nullopt, provider, &IApplicationInfoProvider::getProductVersion, "product version");
  }
  settings.statisticsUrl = Networking::Url(
      FieldOrProvided(initializer.statisticsUrl, provider,
                      &IApplicationInfoProvider::getStatisticsUrl, "statistics URL"),
      Networking::Url::ParsingMode::HttpUrl);
  if (!settings.statisticsUrl.isValid()) {
    throw AddStack(std::logic_error("Invalid STATISTICS_URL"));
  }
  // The header may be absent altogether: with neither field nor provider the pair stays empty, and
  // Sender then adds no header.
  if (initializer.additionalHeader || provider != nullptr) {
    settings.additionalHeader =
        FieldOrProvided(initializer.additionalHeader, provider,
                        &IApplicationInfoProvider::getAdditionalHeader, "additional header");
  }
  settings.httpVersion = initializer.httpVersion.value_or(Networking::HttpVersion::Default);
  settings.companyName = FieldOrProvided(initializer.companyName, provider,
                                         &IApplicationInfoProvider::getCompanyName, "company name");
  settings.productName = FieldOrProvided(initializer.productName, provider,
                                         &IApplicationInfoProvider::getProductName, "product name");
  // Checks the folder names before anything is made.
  Storage::FolderFor(settings.companyName, settings.productName);
  // Without a provider there is no setting to ask, so sending stays on.
  settings.sendingSwitchedOff =
      provider != nullptr && provider->getSettings().getBool(kPreventSending, false);
  return settings;
}

std::shared_ptr<IScheduler> BuildPipeline(const PipelineSettings& settings) {
  const std::shared_ptr<Time::ISystemClock> clock = Time::ClockFactory::CreateSystemClock();
  const auto serializer = std::make_shared<JsonEventSerializer>(settings.version, clock);
  // Given a null client, the sender makes its own Curl client.
  const auto sender = std::make_shared<Sender>(settings.statisticsUrl, settings.additionalHeader,
                                               settings.httpVersion, nullptr);
  std::shared_ptr<Storage> storage;
  try {
    storage = std::make_shared<Storage>(serializer, settings.companyName, settings.productName,
                                        std::make_shared<IdGenerator>(clock), clock);
  } catch (const Core::UserFolderRefused&) {
    // Logged where the folder was refused; the run goes on without analytics.
    return std::make_shared<DroppedEvents>();
  }
  // Only a process that sends ever takes the lock.
  const std::shared_ptr<IConcurrency> lock =
      settings.sendingSwitchedOff ? std::shared_ptr<IConcurrency>(std::make_shared<NeverLocked>())
                                  : std::make_shared<FileLock>(storage->folder());
  // The threads start inside this constructor, so the pieces must be complete by now. The poll
  // interval is 5 seconds.
  return std::make_shared<Scheduler>(sender, serializer, storage, lock,
                                     Core::CreateDirectoryWatcherFactory(),
                                     settings.sendingSwitchedOff, PipelineSettings::kPollInterval);
}

}  // namespace Orvane::Tracking::Instant
