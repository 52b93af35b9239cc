/*
 * Writes a file under a temporary name in the target's folder and renames it into place on commit.
 * The public constructors obtain a folder descriptor and delegate to the private one, which
 * creates the file; write may then be called repeatedly until commit ends the sequence. A
 * non-negative fd_ means the temporary file still belongs to the object, and the destructor must
 * close and remove it.
 */
#include "platform/filesystem/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/filesystem/FolderDescriptors.h"
#include "platform/filesystem/RandomSuffix.h"
#include "platform/filesystem/WriteAll.h"

namespace Orvane::Core {

namespace {

// O_EXCL makes the open fail when the name exists, so an existing file is never opened or
// overwritten.
constexpr int kTemporaryFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kTemporaryMode = 0600;
// Names tried before giving up: each is random, so a clash means someone makes them on purpose.
constexpr int kNameAttempts = 100;
const std::string kCannotCreate = "Cannot create a file next to";

[[noreturn]] void Fail(const std::string& what, int error) {
  throw std::system_error(error, std::generic_category(), what);
}

// ".<name>.XXXXXX" with six random letters or digits.
std::string TemporaryName(const std::string& name) { return "." + name + "." + RandomSuffix(); }

}  // namespace

AtomicFile::AtomicFile(const std::filesystem::path& target)
    : AtomicFile(OpenFolderOf(target, kCannotCreate), target.filename().string(), target.string()) {
}

AtomicFile::AtomicFile(int folder, std::string name)
    : AtomicFile(DuplicateFolder(folder, kCannotCreate + (" " + name)), name, name) {}

AtomicFile::AtomicFile(FileDescriptor folder, std::string name, std::string shown)
    : folder_(std::move(folder)), name_(std::move(name)), shown_(std::move(shown)) {
  for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
    temporary_ = TemporaryName(name_);
    fd_ = ::openat(folder_.get(), temporary_.c_str(), kTemporaryFlags, kTemporaryMode);
    // A name clash gets a new random name; other errors end the attempts at once.
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) Fail("Cannot create a file next to " + shown_, errno);
}

AtomicFile::~AtomicFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlinkat(folder_.get(), temporary_.c_str(), 0);
}

void AtomicFile::write(std::string_view bytes) {
  if (const int error = WriteAll(fd_, bytes); error != 0) Fail("Cannot write " + temporary_, error);
}

void AtomicFile::commit(mode_t mode) {
  // The data is flushed before the rename, so the target's name does not lead to unwritten content
  // after a power loss. A failure here leaves fd_ set, and the destructor cleans up.
  if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) Fail("Cannot write " + temporary_, errno);
  // Taken out of fd_ first so that the destructor cannot close the same number again. From here
  // on, commit must remove the temporary file itself on failure.
  const int fd = std::exchange(fd_, -1);
  int error = ::close(fd) == 0 ? 0 : errno;
  if (error == 0 &&
      ::renameat(folder_.get(), temporary_.c_str(), folder_.get(), name_.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::unlinkat(folder_.get(), temporary_.c_str(), 0);
    Fail("Cannot replace " + shown_, error);
  }
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
  // If write throws, the destructor removes the temporary file and the old target stays.
  AtomicFile file(target);
  file.write(bytes);
  file.commit(mode);
}

}  // namespace Orvane::Core
