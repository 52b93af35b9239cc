#include "platform/filesystem/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/filesystem/WriteAll.h"

namespace Orvane::Core {

namespace {

[[noreturn]] void Fail(const std::string& what, int error) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {
  const auto folder =
      target_.parent_path().empty() ? std::filesystem::path(".") : target_.parent_path();
  temporary_ = (folder / ("." + target_.filename().string() + ".XXXXXX")).string();
  fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd_ < 0) Fail("Cannot create a file next to " + target_.string(), errno);
}

AtomicFile::~AtomicFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(temporary_.c_str());
}

void AtomicFile::write(std::string_view bytes) {
  if (const int error = WriteAll(fd_, bytes); error != 0) Fail("Cannot write " + temporary_, error);
}

void AtomicFile::commit(mode_t mode) {
  if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) Fail("Cannot write " + temporary_, errno);
  const int fd = std::exchange(fd_, -1);
  int error = ::close(fd) == 0 ? 0 : errno;
  if (error == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary_.c_str());
    Fail("Cannot replace " + target_.string(), error);
  }
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
  AtomicFile file(target);
  file.write(bytes);
  file.commit(mode);
}

}  // namespace Orvane::Core
