/*
 * Turns separated version text into numeric components and back. Parsing cuts the text at each
 * separator and passes the pieces to ParseComponent, which throws on a bad one; writing joins the
 * numbers again.
 */
#include "platform/base/Version.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>

namespace Orvane::Core::Util {
namespace {

std::uint32_t ParseComponent(const std::string& text, std::string_view component) {
  std::uint32_t value = 0;
  const auto* end = component.data() + component.size();
  const auto [stop, error] = std::from_chars(component.data(), end, value);
  // Stopping before the end means trailing characters, as in "1a".
  if (component.empty() || error != std::errc() || stop != end) {
    throw std::invalid_argument("Invalid version text: \"" + text + "\"");
  }
  return value;
}

}  // namespace

Version VersionFromString(const std::string& text, const std::string& separator) {
  // An empty separator would match at position 0 and cut an empty component, so the error would
  // blame the text instead.
  if (separator.empty()) throw std::invalid_argument("Empty version separator");
  std::vector<std::uint32_t> components;
  std::string_view rest(text);
  for (;;) {
    const auto at = rest.find(separator);
    // For the last piece `at` is npos and substr takes the rest. A trailing separator leaves an
    // empty piece, so "1." throws.
    components.push_back(ParseComponent(text, rest.substr(0, at)));
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + separator.size());
  }
  return Version(std::move(components));
}

std::string VersionToString(const Version& version, std::size_t minComponents,
                            const std::string& separator) {
  std::string text;
  const auto& components = version.components();
  const std::size_t count = std::max(components.size(), minComponents);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += separator;
    text += std::to_string(i < components.size() ? components[i] : 0);
  }
  return text;
}

}  // namespace Orvane::Core::Util
