#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/filesystem/ioPath.h"

namespace Orvane::App {

// What to do when a descriptor's localFile already exists at download time.
enum class UpdatePolicy : int {
  Always = 0,        // download anyway
  Validate = 1,      // keep the file unless the resource validator rejects it
  KeepExisting = 2,  // keep the file
  IfModified = 3,    // keep the file unless the server's Last-Modified is unknown or newer
};

// One file to download. Owned by the caller and identified by its address: the library keeps a raw
// pointer to it for the life of the scheduler that registered it, so it must outlive that
// scheduler and must not change while registered.
struct ResourceDescriptor {
  bool valid = false;  // the caller's own mark; never read by the library
  // An existing local copy that the update policy may accept instead of downloading.
  ioPath localFile;
  // Where the transfer is written: each attempt writes a file of its own next to this path (the
  // path plus a unique suffix); a stale file at this very path is removed first.
  ioPath tempFile;
  // The final path. A file appears here only complete, by rename.
  ioPath moveDestination;
  // Optional local file copied to moveDestination instead of downloading.
  ioPath cacheSource;
  std::string idPrefix;
  std::string idSuffix;
  // Appended to serverBaseUrl; the whole URL when serverBaseUrl is empty.
  std::string serverRelativePath;
  std::string serverBaseUrl;
  // Nonzero: after a transfer the post-processor is asked whether the file is corrupted.
  int postProcess = 0;
  // An UpdatePolicy value.
  int updatePolicy = static_cast<int>(UpdatePolicy::Always);
  // 1: when scheduled while localFile exists, the resource is reported Available at once.
  int availableAtSchedule = 0;
  std::map<std::string, std::string> attributes;  // never read by the library
  // Nonzero: a transfer whose body passes this many bytes is stopped and ends Cancelled (no retry),
  // its partial file removed.
  std::uint64_t maxBytes = 0;
};

// Files reported together. Owned by the caller and identified by its address; the same lifetime
// rule as for ResourceDescriptor applies. A descriptor may belong to several bundles: it is then
// downloaded once and reported in each.
struct ResourceDescriptorBundle {
  std::set<const ResourceDescriptor*> descriptors;
};

}  // namespace Orvane::App
