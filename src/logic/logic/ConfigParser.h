#pragma once

#include <boost/filesystem/path.hpp>
#include <memory>

#include "src/logic/logic/IConfigDataProvider.h"
#include "src/logic/logic/IConfigParserObserver.h"

namespace Orvane {

// Parses one configuration: loads it, validates all of it (sections, every value's type, installer
// identifiers, every URL), compares it with the built-in default, then writes its values into
// Settings and reports the rest to the observer. Falls back to the built-in default when the
// configuration fails. Lives for one parse, on one thread; every observer call happens on that
// thread inside ParseConfig or ParseDefaultConfig. Storing the configuration's PRODUCT_VERSION
// also rebuilds USER_AGENT, right after it, on the same thread.
class ConfigParser {
 public:
  ConfigParser(IConfigParserObserver& observer, boost::filesystem::path configFile);
  ConfigParser(IConfigParserObserver& observer,
               const std::shared_ptr<IConfigDataProvider>& provider);
  ConfigParser(const ConfigParser&) = delete;
  ConfigParser& operator=(const ConfigParser&) = delete;
  ~ConfigParser();

  // Parses the provider's configuration; on failure reports it and parses the default instead.
  // True when either parse succeeded. Never throws for a bad configuration.
  bool ParseConfig();
  // Parses the built-in default alone. True on success. Never throws for a bad configuration.
  bool ParseDefaultConfig();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane
