#include "Keel/IO/DataOutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Keel/IO/IOException.h"
#include "Keel/IO/ThrowAt.h"

namespace Orvane::Core {
namespace {

constexpr mode_t kPrivateFileMode = 0600;
constexpr std::size_t kBufferBytes = 64 * 1024;

// Downloaded files are later run with administrator rights: never write through a planted link,
// and keep the file private to its owner.
FILE* OpenPrivateForWriting(const std::string& path) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

IOException SystemError() { return IOException() << TagDescription(std::strerror(errno)); }

}  // namespace

boost::intrusive_ptr<IDataOutput> DataOutputFile::Create(const ioPath& path) {
  return boost::intrusive_ptr<IDataOutput>(new DataOutputFile(path));
}

void DataOutputFile::Fclose(FILE* file) {
  if (file != nullptr) std::fclose(file);
}

DataOutputFile::DataOutputFile(const ioPath& path)
    : path_(path), buffer_(std::make_unique<char[]>(kBufferBytes)) {
  // A folder that cannot be made shows up as the failed open below.
  path.parent_path().create_directories();
  // Checked before wrapping, so that no allocation can change errno on its way to the exception.
  FILE* file = OpenPrivateForWriting(path.utf8string());
  if (file == nullptr) ORVANE_THROW_AT(SystemError(), "DataOutputFile");
  file_ = std::shared_ptr<FILE>(file, Fclose);
  std::setvbuf(file_.get(), buffer_.get(), _IOFBF, kBufferBytes);
  if (::fseeko(file_.get(), 0, SEEK_END) != 0) ORVANE_THROW_AT(SystemError(), "DataOutputFile");
  const off_t end = ::ftello(file_.get());
  if (end == -1) ORVANE_THROW_AT(SystemError(), "DataOutputFile");
  size_ = static_cast<uint64_t>(end);
  if (::fseeko(file_.get(), 0, SEEK_SET) != 0) ORVANE_THROW_AT(SystemError(), "DataOutputFile");
}

DataOutputFile::~DataOutputFile() = default;

bool DataOutputFile::Good() const { return file_ != nullptr; }

uint64_t DataOutputFile::Write(const uint8_t* buffer, uint64_t size) {
  const uint64_t written = std::fwrite(buffer, 1, size, file_.get());
  if (std::fflush(file_.get()) != 0) ORVANE_THROW_AT(SystemError(), "Write");
  return written;
}

const ioPath& DataOutputFile::GetFilename() const { return path_; }

uint64_t DataOutputFile::GetSize() const { return size_; }

void DataOutputFile::SetSize(uint64_t) {}

uint64_t DataOutputFile::GetPosition() const {
  return static_cast<uint64_t>(::ftello(file_.get()));
}

void DataOutputFile::SetPosition(uint64_t position) {
  if (::fseeko(file_.get(), static_cast<off_t>(position), SEEK_SET) != 0) {
    ORVANE_THROW_AT(SystemError(), "SetPosition");
  }
}

}  // namespace Orvane::Core
