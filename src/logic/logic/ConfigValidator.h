#pragma once

#include <optional>

#include "platform/networking/UrlPolicy.h"
#include "src/logic/logic/ConfigJson.h"
#include "src/logic/logic/ValidationErrors.h"

namespace Orvane {

// Decides whether a loaded configuration may be applied: every section and value the application
// reads is there and of its type, installer identifiers and digests are sound, and every URL it
// hands on is one a server rule allows. Reads the configuration only; changes no setting. Lives on
// the parse's thread.
class ConfigValidator {
 public:
  // The servers a configuration's URLs may name: any (the run's rule decides at download time), or
  // only those a rule allows.
  using ServerRule = std::optional<Networking::TargetRule>;

  // Keeps a reference: `config` must outlive the validator.
  explicit ConfigValidator(const ConfigJson::Json& config);

  // True when the configuration passes every check; otherwise the first failure is added to
  // `errors` (a refused URL is only logged). Throws nlohmann::json's errors for a configuration
  // that is not an object.
  bool Validate(ValidationErrorsMap& errors, ServerRule rule) const;
  // Adds CONFIG_CHANGED to `errors` when the configuration's data lacks or changes a value of
  // `defaultConfig`'s, or when `defaultConfig` is no configuration.
  void CompareWithDefault(const ConfigJson::Json& defaultConfig, ValidationErrorsMap& errors) const;

 private:
  const ConfigJson::Json& config_;
};

}  // namespace Orvane
