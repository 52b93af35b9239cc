#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace Orvane::Core {

// The content of one regular file, read whole up to a bound. Reentrant; never throws but
// std::bad_alloc.
struct RegularFileRead {
  enum class Outcome {
    Read,          // `text` holds the whole file
    OpenFailed,    // the file could not be opened (`error`)
    StatusFailed,  // its status could not be read (`error`)
    NotRegular,    // a FIFO, device, folder or socket stands at the path; nothing was read
    TooLarge,      // the file holds more than the bound, however it grew after it was opened
    ReadFailed,    // reading failed part-way (`error`)
  };
  Outcome outcome = Outcome::Read;
  int error = 0;  // errno of a failed step, else 0
  std::string text;
};

enum class FollowLinks : bool { No = false, Yes = true };

// Reads the file at `path`, relative to the open folder `folder` as openat takes them (AT_FDCWD
// for the working folder), when it is a regular file of at most `maxSize` bytes. Looked up in the
// folder held, never through a path that may have been re-pointed. It is opened without waiting,
// so a FIFO in place of the file is refused instead of blocking until a writer comes, and is
// checked on the open descriptor, so a file swapped in after a caller's own check is judged by what
// is actually read. FollowLinks::No refuses a link (OpenFailed, ELOOP).
RegularFileRead ReadRegularFileAt(int folder, const std::filesystem::path& path,
                                  std::size_t maxSize, FollowLinks follow = FollowLinks::Yes);

}  // namespace Orvane::Core
