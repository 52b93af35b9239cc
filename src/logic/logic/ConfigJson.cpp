/*
 * Looks values up in a parsed configuration and turns a wrong shape into null, nothing or a
 * fallback instead of letting the JSON library throw. A value sits inside an object of its own:
 * for {"version": {"DefaultValue": "1.2"}}, GetValue with the key "version" yields "1.2". Returned
 * pointers, and references to sections found, lead into the caller's document and hold only while
 * it lives unchanged.
 */
#include "src/logic/logic/ConfigJson.h"

#include <glog/logging.h>

#include "src/utils/TextConversions.h"

namespace Orvane::ConfigJson {

bool IsValidConfigObject(const Json& value, bool requireDefaultValue) {
  if (!value.is_object() || value.empty()) {
    LOG(ERROR) << "Invalid or empty configuration item";
    return false;
  }
  if (requireDefaultValue && !value.contains(kDefaultValue)) {
    LOG(ERROR) << "Invalid configuration item: DefaultValue is missing";
    return false;
  }
  return true;
}

const Json* FindMember(const Json& value, std::string_view key) {
  if (!value.is_object()) {
    return nullptr;
  }
  const auto found = value.find(std::string(key));
  return found == value.end() ? nullptr : &*found;
}

std::optional<std::string> GetValueFromObject(const Json& value, std::string_view key) {
  const Json* item = FindMember(value, key);
  // An absent key ends here silently, while an item that is present but malformed has been logged
  // by the check.
  if (item == nullptr || !IsValidConfigObject(*item, true)) {
    return std::nullopt;
  }
  const Json& text = item->at(kDefaultValue);
  // Numbers and booleans are not converted, so {"DefaultValue": 5} counts as no value. The type
  // test must come first, as get_ref throws on another type.
  if (!text.is_string() || text.get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return text.get<std::string>();
}

std::string GetValue(const Json& value, std::string_view key, const std::string& fallback) {
  return GetValueFromObject(value, key).value_or(fallback);
}

bool GetValue(const Json& value, std::string_view key, bool fallback) {
  const auto text = GetValueFromObject(value, key);
  // The flag has to be written as text: a JSON true without quotes is no string and gives the
  // fallback.
  return text ? Util::StringToBool(*text) : fallback;
}

std::vector<const Json*> InstallerElements(const Json& section) {
  std::vector<const Json*> elements;
  if (section.is_array() || section.is_object()) {
    for (const Json& element : section) {
      elements.push_back(&element);
    }
  } else if (!section.is_null()) {
    elements.push_back(&section);
  }
  return elements;
}

const Json& Section(const Json& config, std::string_view name) {
  // Static, so the reference returned for a missing section stays valid after the call.
  static const Json kNull;
  const Json* data = FindMember(config, kData);
  const Json* section = data ? FindMember(*data, name) : nullptr;
  return section ? *section : kNull;
}

}  // namespace Orvane::ConfigJson
