/*
 * Reads up to three members from the tag's JSON text. A std::exception while reading is logged,
 * not passed on, and the members read before it are kept.
 */
#include "src/installer/SignatureTag.h"

#include <glog/logging.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/base/BoundedJson.h"
#include "platform/base/Identifier.h"
#include "src/utils/PreferredBrowser.h"

namespace Orvane {
namespace {

std::optional<std::string> Member(const nlohmann::json& tag, const char* name) {
  const auto found = tag.find(name);
  if (found == tag.end()) {
    return std::nullopt;
  }
  // Throws when the member is present but not a string, null included, which ends the whole read.
  return found->get<std::string>();
}

void ReadMembers(const std::string& text, SignatureTag& result) {
  const char* const notJson = "Cannot parse this tag as JSON";
  const auto tag = Core::ParseBoundedJson(text);
  if (!tag.is_object() || tag.empty()) {
    throw std::runtime_error(notJson);
  }
  if (const auto letter = Member(tag, "browser")) {
    result.browser = Util::GetPreferredBrowserFromTagLetter(*letter);
  }
  // Order matters on failure: a config_url of 5 throws here, so the browser stays set but
  // visitorid is never read.
  result.configUrl = Member(tag, "config_url");
  result.visitorId = Member(tag, "visitorid");
}

}  // namespace

SignatureTag ParseSignatureTag(const std::string& text) {
  SignatureTag result;
  if (text.empty()) {
    return result;
  }
  try {
    ReadMembers(text, result);
  } catch (const std::exception& e) {
    LOG(ERROR) << "Failed to parse Signature Tag. " << e.what();
  }
  // An empty id passes this check and stays distinct from a missing one.
  if (result.visitorId && !result.visitorId->empty() && !Util::IsIdentifier(*result.visitorId)) {
    LOG(WARNING) << "Signature Tag visitorid ignored: not a plain identifier";
    result.visitorId.reset();
  }
  return result;
}

}  // namespace Orvane
