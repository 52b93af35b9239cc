/*
 * Opens a regular file and serves reads and seeks from a C stream over its descriptor. The
 * constructor does not throw on a failed open but records the error, which Create turns into an
 * exception. A stream handed out by Create therefore has an open file, and the other methods use
 * it without checking.
 */
#include "Keel/IO/DataInputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Keel/IO/IOException.h"
#include "Keel/IO/ThrowAt.h"

namespace Orvane::Core {
namespace {

constexpr const char* kCanNotOpen = "Can not open file for reading";

// Opens without blocking (a FIFO would wait for a writer) and takes only regular files: a folder or
// a device has no meaningful size to read whole.
int OpenRegularFile(const std::string& path, uint64_t& size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat status {};
  int error = 0;
  if (::fstat(fd, &status) != 0) {
    error = errno;
  } else if (!S_ISREG(status.st_mode)) {
    // Opening a folder read-only can succeed, so the type has to be checked here; the chosen code
    // supplies the error text.
    error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
  } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::close(fd);
    // Closing may overwrite errno, which the constructor reads next.
    errno = error;
    return -1;
  }
  size = static_cast<uint64_t>(status.st_size);
  return fd;
}

}  // namespace

boost::intrusive_ptr<IDataInput> DataInputFile::Create(const ioPath& path) {
  auto* stream = new DataInputFile(path);
  // Owned before the check, so the throw below releases the stream.
  boost::intrusive_ptr<IDataInput> result(stream);
  if (!stream->Good()) {
    ORVANE_THROW_AT(
        AddStack(IOException() << TagFilename(path.utf8string()) << TagDescription(kCanNotOpen)
                               << TagDetails(std::strerror(stream->openError_))),
        "Create");
  }
  return result;
}

DataInputFile::DataInputFile(const ioPath& path) : path_(path) {
  const int fd = OpenRegularFile(path.utf8string(), size_);
  if (fd < 0) {
    openError_ = errno;
    return;
  }
  file_ = ::fdopen(fd, "rb");
  if (file_ == nullptr) {
    // Saved before the close, which may change errno.
    openError_ = errno;
    ::close(fd);
    // The open had already filled in the size; a stream without a file reports 0.
    size_ = 0;
  }
}

DataInputFile::~DataInputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool DataInputFile::Good() const { return file_ != nullptr; }

uint64_t DataInputFile::Read(uint8_t* buffer, uint64_t size) {
  return std::fread(buffer, 1, size, file_);
}

const ioPath& DataInputFile::GetFilename() const { return path_; }

uint64_t DataInputFile::GetSize() const { return size_; }

uint64_t DataInputFile::GetPosition() const { return static_cast<uint64_t>(::ftello(file_)); }

void DataInputFile::SetPosition(uint64_t position) {
  ::fseeko(file_, static_cast<off_t>(position), SEEK_SET);
}

}  // namespace Orvane::Core
