#pragma once

#include <optional>
#include <string>

namespace Orvane {

// The values a distribution's signature tag gives, each absent when the tag has none.
struct SignatureTag {
  std::optional<std::string> browser;  // the browser name for the tag's browser letter
  std::optional<std::string> configUrl;
  std::optional<std::string> visitorId;
};

// Reads a tag text: a JSON object with optional string members "browser", "config_url" and
// "visitorid", read in that order. An empty text is no tag. A text that is not a non-empty JSON
// object (a NUL byte anywhere included), or a member that is not a string, logs one ERROR line
// ("Failed to parse Signature Tag. " and the reason); what was read before the failure stays. A
// visitor identifier that is not safe as a file-name part (Util::IsIdentifier) is dropped with a
// WARNING. Never throws.
SignatureTag ParseSignatureTag(const std::string& text);

}  // namespace Orvane
