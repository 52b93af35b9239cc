/*
 * Loads, validates and then applies a configuration, and chooses between the given one and the
 * built-in one. Both entry points go through HandleParseConfig, which takes a loader and an action
 * for failure; for ParseConfig that action is ParseDefaultConfig, whose own failure ends the
 * attempt, so at most two rounds run. Sections are applied only after validation has passed, and a
 * successful round ends with OnConfigParsed followed by OnConfigReady.
 */
#include "src/logic/logic/ConfigParser.h"

#include <glog/logging.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "platform/base/BoundedJson.h"
#include "platform/crash/TrackException.h"
#include "src/logic/logic/BuiltInServers.h"
#include "src/logic/logic/ConfigApplier.h"
#include "src/logic/logic/ConfigDataProvider.h"
#include "src/logic/logic/ConfigJson.h"
#include "src/logic/logic/ConfigValidator.h"
#include "src/utils/Settings.h"

namespace Orvane {
namespace {

using ConfigJson::IsValidConfigObject;
using ConfigJson::Json;

bool LoadJson(const std::string& text, Json& target) {
  try {
    // If parsing throws, the assignment does not happen and `target` keeps its former content.
    target = Core::ParseBoundedJson(text);
  } catch (const std::exception& e) {
    LOG(ERROR) << "Failed to parse json: " << e.what();
    return false;
  }
  // The document as a whole needs no "DefaultValue", but an array, a scalar or an empty object is
  // refused.
  return IsValidConfigObject(target, false);
}

// Runs the steps before the first observer call; an unexpected error fails the parse.
template <class F>
bool Guarded(F&& steps) {
  try {
    return steps();
  } catch (const std::exception& e) {
    Core::TrackException("ConfigParser", e.what());
  } catch (...) {
    Core::TrackException("ConfigParser", "unknown exception");
  }
  return false;
}

}  // namespace

class ConfigParser::Impl {
 public:
  Impl(IConfigParserObserver& observer, std::shared_ptr<IConfigDataProvider> provider)
      : observer_(observer), provider_(std::move(provider)) {}

  bool ParseConfig() {
    return HandleParseConfig(&Impl::ParseConfigImpl, [this](const ValidationErrorsMap& errors) {
      observer_.OnFailedToParseConfig(errors);
      // The result of the fallback is passed on, so true can also mean that the built-in
      // configuration was applied.
      return ParseDefaultConfig();
    });
  }

  bool ParseDefaultConfig() {
    return HandleParseConfig(&Impl::ParseDefaultConfigImpl,
                             [this](const ValidationErrorsMap& errors) {
                               observer_.OnFailedToParseDefaultConfig(errors);
                               return false;
                             });
  }

 private:
  using Loader = bool (Impl::*)(const std::string&, const std::optional<std::string>&,
                                ValidationErrorsMap&);

  bool HandleParseConfig(Loader loader,
                         const std::function<bool(const ValidationErrorsMap&)>& onFailure) {
    // A fresh map for each round, so findings about a rejected configuration are not reported
    // again with the built-in one.
    ValidationErrorsMap errors;
    const std::string data = provider_->Data();
    const std::string defaultData = provider_->DefaultData();
    if ((this->*loader)(data, defaultData, errors)) {
      LOG(INFO) << "Configuration loaded successfully";
      observer_.OnConfigParsed(errors);
      observer_.OnConfigReady();
      return true;
    }
    LOG(ERROR) << "Failed to parse configuration";
    return onFailure(errors);
  }

  bool ParseConfigImpl(const std::string& data, const std::optional<std::string>& defaultData,
                       ValidationErrorsMap& errors) {
    const bool valid = Guarded([&] {
      const ConfigValidator validator(config_);
      // Validation runs only on a document that loaded. No target rule is given here, whereas the
      // built-in configuration is validated with its own.
      if (!Load(data, defaultData) || !validator.Validate(errors, std::nullopt)) {
        return false;
      }
      // The comparison only adds findings and does not change the result. It needs a default text
      // to compare with.
      if (defaultData && !defaultData->empty()) {
        validator.CompareWithDefault(defaultConfig_, errors);
      }
      return true;
    });
    // Applied outside Guarded: an exception from a callback reaches the caller. Were it caught as
    // a failed parse, the built-in configuration would be applied on top of a partly applied one.
    if (valid) {
      ConfigApplier(observer_).Apply(config_);
    }
    return valid;
  }

  bool ParseDefaultConfigImpl(const std::string&, const std::optional<std::string>&,
                              ValidationErrorsMap& errors) {
    // Set before loading, so this name stands unless the built-in configuration carries one, which
    // is reported to the observer later.
    Settings::Set(Settings::ID::CONFIG_NAME, std::string("CONFIG_FROM_INSTALLER"));
    const bool valid = Guarded([&] {
      // Takes the default text as the main text, with nothing to compare it against.
      return Load(provider_->DefaultData(), std::nullopt) &&
             ConfigValidator(config_).Validate(errors, BuiltInServers::Rule());
    });
    if (valid) {
      ConfigApplier(observer_).Apply(config_);
    }
    return valid;
  }

  bool Load(const std::string& text, const std::optional<std::string>& defaultText) {
    if (!LoadJson(text, config_)) {
      return false;
    }
    // Only the main text decides the result; a default text that does not load is logged and
    // parsing goes on.
    if (defaultText && !defaultText->empty() && !LoadJson(*defaultText, defaultConfig_)) {
      LOG(ERROR) << "Invalid default json";
    }
    return true;
  }

  IConfigParserObserver& observer_;
  std::shared_ptr<IConfigDataProvider> provider_;
  // Holds the document being validated and applied; the fallback round loads the built-in one over
  // it. The member below serves the comparison alone.
  Json config_;
  Json defaultConfig_;
};

// The provider reads the file during this construction, so the file must be complete by then.
ConfigParser::ConfigParser(IConfigParserObserver& observer, boost::filesystem::path configFile)
    : ConfigParser(observer, std::make_shared<ConfigDataProvider>(configFile)) {}

ConfigParser::ConfigParser(IConfigParserObserver& observer,
                           const std::shared_ptr<IConfigDataProvider>& provider)
    : impl_(std::make_unique<Impl>(observer, provider)) {}

// Defined here, where Impl is complete, because std::unique_ptr needs the full type to delete it.
ConfigParser::~ConfigParser() = default;

bool ConfigParser::ParseConfig() { return impl_->ParseConfig(); }

bool ConfigParser::ParseDefaultConfig() { return impl_->ParseDefaultConfig(); }

}  // namespace Orvane
