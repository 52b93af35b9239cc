#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "Tracking/EventRelay/IScheduler.h"
#include "platform/base/Version.h"
#include "platform/networking/HttpVersion.h"
#include "platform/networking/Url.h"
#include "platform/tracking/IApplicationTracker.h"

namespace Orvane::Tracking::Instant {

// What a new event pipeline is built from: the Initializer's fields, unset ones taken from its
// provider, all checked.
struct PipelineSettings {
  static constexpr std::chrono::microseconds kPollInterval{5'000'000};

  Core::Version version;
  Networking::Url statisticsUrl;
  std::pair<std::string, std::string> additionalHeader;
  Networking::HttpVersion httpVersion = Networking::HttpVersion::Default;
  std::string companyName;
  std::string productName;
  bool sendingSwitchedOff = false;

  // Throws std::invalid_argument "Cant get <field>, which is required" when a field is unset and
  // there is no provider, std::logic_error "Invalid STATISTICS_URL" (with the call stack) for a URL
  // that is not an absolute http(s) URL, and std::invalid_argument for folder names that are not
  // identifiers. A version text counts by its leading dotted numbers, 0 when there are none; one
  // that holds more is logged as a warning.
  static PipelineSettings Resolve(const IApplicationTracker::Initializer& initializer);
};

// Builds the serializer, sender, store, lock and directory watcher factory and starts the
// scheduler over them. Throws what a piece throws.
std::shared_ptr<IScheduler> BuildPipeline(const PipelineSettings& settings);

}  // namespace Orvane::Tracking::Instant
