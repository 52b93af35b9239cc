#pragma once

#include <string>
#include <utility>

#include "platform/base/Version.h"

namespace Orvane::Tracking {

// The application's own facts, for the parts of an IApplicationTracker::Initializer that a caller
// leaves unset. Getters are called on the thread that calls Initialize; they may throw, which fails
// that Initialize.
class IApplicationInfoProvider {
 public:
  // Boolean settings by name.
  class ISettings {
   public:
    virtual ~ISettings() = default;
    // The setting `name`, or `defaultValue` when it is not set.
    virtual bool getBool(const std::string& name, bool defaultValue) const = 0;
  };

  virtual ~IApplicationInfoProvider() = default;

  virtual std::string getModuleName() const = 0;
  virtual Core::Version getProductVersion() const = 0;
  virtual std::string getStatisticsUrl() const = 0;
  // Header name and value for every statistics request; an empty name adds none.
  virtual std::pair<std::string, std::string> getAdditionalHeader() const = 0;
  virtual std::string getCompanyName() const = 0;
  virtual std::string getProductName() const = 0;
  // Never null.
  virtual const ISettings& getSettings() const = 0;
};

}  // namespace Orvane::Tracking
