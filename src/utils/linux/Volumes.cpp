/*
 * Turns a text report about volumes into a list of key/value maps, one map per record.
 * GetVolumesInfo builds the report and hands it to ParseVolumesInfo, which reads it line by line:
 * a /dev/ line gives the mount point, a line with a key before its colon gives an entry, and other
 * lines end the record.
 */
#include "src/utils/Volumes.h"

#include <sstream>
#include <utility>

#include "platform/base/AsciiText.h"
#include "platform/os/VolumeReport.h"

namespace Orvane::Util {

namespace {

bool IsDeviceLine(const std::string& line) {
  const auto start = line.find_first_not_of(" \t");
  return start != std::string::npos && line.compare(start, 5, "/dev/") == 0;
}

// The third tab-separated field onward; empty when the line has fewer fields.
std::string MountPointOf(const std::string& line) {
  const auto first = line.find('\t');
  if (first == std::string::npos) return {};
  const auto second = line.find('\t', first + 1);
  return second == std::string::npos ? std::string() : line.substr(second + 1);
}

}  // namespace

VolumesInfo ParseVolumesInfo(const std::string& report) {
  VolumesInfo records;
  std::map<std::string, std::string> current;
  // An empty record is pushed too. The clear() is needed because a moved-from map has unspecified
  // content.
  const auto endRecord = [&] {
    records.push_back(std::move(current));
    current.clear();
  };
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (IsDeviceLine(line)) {
      if (auto mountPoint = MountPointOf(line); !mountPoint.empty()) {
        current.emplace(kMountPointKey, std::move(mountPoint));
      }
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
      endRecord();
      continue;
    }
    const std::string key = std::string(Core::trimmed(line.substr(0, colon)));
    if (key.empty()) {
      endRecord();
      continue;
    }
    // Split at the first colon: "a: b:c" gives "a" and "b:c". A repeated key keeps its first
    // value.
    current.emplace(key, std::string(Core::trimmed(line.substr(colon + 1))));
  }
  if (!current.empty()) records.push_back(std::move(current));
  return records;
}

VolumesInfo GetVolumesInfo() {
  return ParseVolumesInfo(Core::VolumeReport::Build(Core::VolumeReport::Machine()));
}

}  // namespace Orvane::Util
