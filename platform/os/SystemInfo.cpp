/*
 * Answers questions about the system from an os-release file first, and from uname(2) when that
 * gives nothing. The name and version lookups share osReleaseValue, which finds one key's line and
 * passes its value through Unquote. Nothing is cached, so each call reads its source again.
 */
#include "platform/os/SystemInfo.h"

#include <sys/utsname.h>

#include <fstream>
#include <string>

namespace Orvane::Core {

namespace {

struct Uname {
  std::string sysname;
  std::string release;
  std::string machine;
};

Uname ReadUname() {
  struct utsname names {};
  // On failure all three texts are empty, which bits() then reports as "32".
  if (uname(&names) != 0) return {};
  return {names.sysname, names.release, names.machine};
}

// os-release values may be quoted and use backslash escapes (os-release(5)).
std::string Unquote(const std::string& raw) {
  if (raw.size() < 2 || (raw.front() != '"' && raw.front() != '\'') || raw.back() != raw.front()) {
    return raw;
  }
  std::string out;
  for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
    // A backslash just before the closing quote has nothing to escape and is kept: "a\" gives a\.
    if (raw[i] == '\\' && i + 2 < raw.size()) ++i;
    out += raw[i];
  }
  return out;
}

std::string ReplaceDots(std::string text, const std::string& separator) {
  std::string out;
  for (char c : text) {
    if (c == '.') {
      out += separator;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

SystemInfo::SystemInfo(std::filesystem::path root) : root_(std::move(root)) {}

std::string SystemInfo::osReleaseValue(const std::string& key) const {
  for (const char* file : {"etc/os-release", "usr/lib/os-release"}) {
    std::ifstream in(root_ / file);
    if (!in) continue;
    // The "=" keeps a lookup of ID from matching an ID_LIKE line.
    const std::string prefix = key + "=";
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(prefix, 0) == 0) return Unquote(line.substr(prefix.size()));
    }
    // The first file that opens decides alone: when it lacks the key, the second is not tried.
    return {};
  }
  return {};
}

std::string SystemInfo::name() const {
  for (const char* key : {"ID", "NAME"}) {
    if (std::string value = osReleaseValue(key); !value.empty()) return value;
  }
  return ReadUname().sysname;
}

std::string SystemInfo::version(const std::string& separator) const {
  std::string version = osReleaseValue("VERSION_ID");
  if (version.empty()) {
    const std::string release = ReadUname().release;
    // "6.1.0-13-amd64" gives "6.1.0"; a release of digits and dots alone gives npos and is kept
    // whole.
    version = release.substr(0, release.find_first_not_of("0123456789."));
  }
  return ReplaceDots(version, separator);
}

std::string SystemInfo::bits() const {
  return ReadUname().machine.find("64") != std::string::npos ? "64" : "32";
}

std::string SystemName() { return SystemInfo().name(); }

std::string SystemVersion(const std::string& separator) { return SystemInfo().version(separator); }

std::string AppBits() { return std::to_string(sizeof(void*) * 8); }

std::string ProcessorArchitecture() { return ReadUname().machine; }

}  // namespace Orvane::Core
