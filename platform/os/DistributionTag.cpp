/*
 * Reads and builds the trailer that carries a tag at the end of a file. Inspect works backwards
 * from the end: the fixed footer gives magic and length, and the length gives the place of the tag
 * bytes; encode writes the same layout. ReadTagFromSignature takes the file from distributionFile,
 * falls back to the program itself when the owner check refuses it, and turns a failure into an
 * empty text. No state is kept between calls.
 */
#include "platform/os/DistributionTag.h"

#include <fcntl.h>
#include <glog/logging.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/filesystem/FileDescriptor.h"
#include "platform/networking/LogSafe.h"

namespace Orvane::Core {
namespace {

constexpr const char* kOwnProgram = "/proc/self/exe";

// Loops because pread may return fewer bytes than asked. End of file or an error gives false, and
// the buffer may then be partly filled.
bool ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const auto got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    if (got <= 0) return false;
    buffer += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

std::uint64_t LittleEndian64(const char* bytes) {
  std::uint64_t value = 0;
  // Starts at the last, most significant byte: 2C 01 and six zero bytes give 1, then 1 * 256 +
  // 0x2C = 300. The unsigned cast stops bytes from 0x80 up from being sign-extended over the rest.
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

std::string LittleEndianBytes(std::uint64_t value) {
  std::string bytes(8, '\0');
  for (auto& byte : bytes) {
    byte = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
  return bytes;
}

// The path a reader recognises: the program's own file rather than the link to it.
std::string ShownName(const std::filesystem::path& file) {
  std::error_code error;
  if (file == kOwnProgram) {
    if (auto target = std::filesystem::read_symlink(file, error); !error) return target.string();
  }
  return file.string();
}

// A file the environment names may carry a tag only when the user or root made it and nobody
// else can change it: a root run must not take its settings from another user's file.
bool IsTrustedOwner(const struct stat& status) {
  // In a root run both owner tests come down to root.
  return (status.st_uid == ::geteuid() || status.st_uid == 0) &&
         (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The trailer of `file`; with `ownerChecked`, `refused` is set instead when the file opened is not
// IsTrustedOwner's.
DistributionTag::Trailer Inspect(const std::filesystem::path& file, bool ownerChecked,
                                 bool& refused) {
  DistributionTag::Trailer trailer;
  // Non-blocking so that a FIFO named by $APPIMAGE is turned away instead of waiting for a writer.
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat status {};
  // fstat asks about the open descriptor, not the path, so the file judged here is the one read
  // below even if the path is replaced meanwhile.
  if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return trailer;
  refused = ownerChecked && !IsTrustedOwner(status);
  if (refused) return trailer;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  trailer.start = size;
  std::array<char, DistributionTag::kFooterSize> footer;
  // The size test must come first: for a file shorter than the footer the unsigned subtraction
  // would wrap round.
  if (size < footer.size() || !ReadAt(fd.get(), footer.data(), footer.size(), size - footer.size()))
    return trailer;
  const std::string_view magic(footer.data() + 8, 8);
  if (magic != DistributionTag::kMagic) return trailer;

  // With the magic found, the status stays Broken until the length and the read have both passed.
  trailer.status = DistributionTag::Status::Broken;
  const std::uint64_t length = LittleEndian64(footer.data());
  // Checked before the length sizes the string below, so a damaged footer cannot ask for a huge
  // allocation.
  if (length > DistributionTag::kMaxSize) {
    trailer.problem = "the tag length " + std::to_string(length) + " exceeds the limit";
    return trailer;
  }
  if (length > size - footer.size()) {
    trailer.problem = "the tag length " + std::to_string(length) + " exceeds the file";
    return trailer;
  }
  // A file of 1000 bytes with length 300 has its tag at 1000 - 16 - 300 = 684. The check above
  // keeps this from going below zero.
  trailer.start = size - footer.size() - length;
  std::string json(length, '\0');
  // A length of 0 reads nothing and succeeds, so an empty tag is Valid.
  if (!ReadAt(fd.get(), json.data(), json.size(), trailer.start)) {
    trailer.problem = "the tag cannot be read";
    return trailer;
  }
  trailer.status = DistributionTag::Status::Valid;
  trailer.json = std::move(json);
  return trailer;
}

}  // namespace

DistributionTag::Trailer DistributionTag::inspect(const std::filesystem::path& file) noexcept {
  try {
    bool refused = false;
    // No owner check here: the caller chose the file, and refused stays false.
    return Inspect(file, false, refused);
  } catch (const std::exception& e) {
    Trailer trailer;
    trailer.status = Status::Broken;
    trailer.problem = e.what();
    return trailer;
  }
}

std::string DistributionTag::encode(const std::string& json) {
  if (json.size() > kMaxSize) throw std::invalid_argument("The tag exceeds 65536 bytes");
  // A tag of 300 bytes becomes a trailer of 316.
  return json + LittleEndianBytes(json.size()) + std::string(kMagic);
}

std::filesystem::path DistributionTag::distributionFile() {
  const char* appImage = std::getenv("APPIMAGE");
  if (appImage != nullptr && appImage[0] != '\0') return appImage;
  return kOwnProgram;
}

std::string ReadTagFromSignature(const std::string& /*distribName*/) noexcept {
  try {
    auto file = DistributionTag::distributionFile();
    bool refused = false;
    // Only a file named by the environment gets the owner check.
    auto trailer = Inspect(file, file != kOwnProgram, refused);
    if (refused) {
      LOG(WARNING) << "Distribution file " << LogSafeText(file.string())
                   << " not read: it belongs to another user or others can write it; the tag "
                      "comes from the program itself";
      // file is changed as well, so that the warning below names the file really read.
      file = kOwnProgram;
      trailer = Inspect(file, false, refused);
    }
    if (trailer.status == DistributionTag::Status::Broken) {
      LOG(WARNING) << "Distribution tag of " << LogSafeText(ShownName(file))
                   << " ignored: " << trailer.problem;
    }
    // json is filled only for a Valid trailer, so a broken one also returns an empty text.
    return std::move(trailer.json);
  } catch (...) {
    return {};
  }
}

}  // namespace Orvane::Core
