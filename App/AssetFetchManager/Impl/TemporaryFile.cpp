/*
 * Gives one download attempt a file of its own and puts it at the destination only by rename. The
 * constructor creates the file, write fills it, and moveToDest closes and renames it, so all
 * writes must come first. The destructor uses path_ and moved_ to decide whether a file is left to
 * remove.
 */
#include "App/AssetFetchManager/Impl/TemporaryFile.h"

#include <fcntl.h>
#include <glog/logging.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "App/AssetFetchManager/Impl/FileUtils.h"
#include "platform/filesystem/WriteAll.h"

namespace Orvane::App {

TemporaryFile::TemporaryFile(const ioPath& temp, const ioPath& destination)
    : destination_(destination) {
  if (temp.empty()) return;
  // A temporary path equal to the destination names the very file a failed attempt must keep.
  if (temp != destination && !removeFile(temp)) return;
  temp.parent_path().create_directories();
  std::string name = temp.utf8string() + ".XXXXXX";
  // Replaces the six X in place, so name then holds the real path.
  const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
  if (descriptor < 0) {
    PLOG(ERROR) << "failed to create file for writing=" << temp.utf8string();
    return;
  }
  descriptor_ = descriptor;
  path_ = ioPath(name);
}

TemporaryFile::~TemporaryFile() {
  close();
  if (!moved_ && !path_.empty()) removeFile(path_);
}

bool TemporaryFile::write(std::string_view chunk) {
  return Core::WriteAll(descriptor_, chunk) == 0;
}

bool TemporaryFile::close() {
  if (descriptor_ < 0) return true;
  // Clearing descriptor_ first keeps the destructor from closing the same number again after
  // moveToDest.
  const int result = ::close(std::exchange(descriptor_, -1));
  return result == 0;
}

bool TemporaryFile::moveToDest() {
  std::error_code error;
  // Closed before the rename because close can still report a failed write.
  const bool closed = close();
  const ioPath folder = destination_.parent_path();
  if (closed && (folder.empty() || folder.create_directories())) {
    std::filesystem::rename(path_, destination_, error);
    if (!error) {
      moved_ = true;
      return true;
    }
  }
  LOG(ERROR) << "Failed to rename: " << path_.utf8string() << " -> " << destination_.utf8string();
  return false;
}

}  // namespace Orvane::App
