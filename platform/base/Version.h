#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Orvane::Core {

// A dotted version such as 2.0.0.1234: its numeric components, most significant first.
class Version {
 public:
  Version() = default;
  explicit Version(std::vector<std::uint32_t> components) : components_(std::move(components)) {}

  const std::vector<std::uint32_t>& components() const { return components_; }
  bool empty() const { return components_.empty(); }

  friend bool operator==(const Version&, const Version&) = default;

 private:
  std::vector<std::uint32_t> components_;
};

namespace Util {

// Parses `text` split at every `separator` into numbers. Throws std::invalid_argument naming the
// text when it is empty, a component is empty or not all decimal digits, or a number exceeds
// 32 bits, or the separator is empty.
Version VersionFromString(const std::string& text, const std::string& separator);

// Writes the components joined by `separator`, padded with zero components up to
// `minComponents` (0 writes the version exactly as it was parsed; an empty version gives "").
std::string VersionToString(const Version& version, std::size_t minComponents,
                            const std::string& separator);

}  // namespace Util
}  // namespace Orvane::Core
