#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace Orvane::Core {

// The tag that a distribution file carries in a trailer at its very end: the tag's bytes (a JSON
// object when made by our tools), their length as 8 bytes little-endian, then the 8 bytes
// "ORVTAG01". The reader judges the trailer only (magic, length, size bound, readability) and hands
// the bytes over as they are: what they mean is for the program to judge, as unauthenticated input.
class DistributionTag {
 public:
  static constexpr std::string_view kMagic = "ORVTAG01";
  static constexpr std::size_t kFooterSize = 16;
  static constexpr std::size_t kMaxSize = 64 * 1024;

  enum class Status {
    None,    // no trailer: unreadable or not a regular file, shorter than the footer, no magic
    Broken,  // the magic is there but the length is not acceptable or the bytes cannot be read
    Valid,   // a trailer of at most kMaxSize bytes (possibly none)
  };

  struct Trailer {
    Status status = Status::None;
    // Where the tag bytes begin when the length is acceptable (the file's size otherwise).
    std::uint64_t start = 0;
    std::string json;     // the tag bytes when Valid
    std::string problem;  // why it is Broken
  };

  // Examines the end of `file`. Never throws.
  static Trailer inspect(const std::filesystem::path& file) noexcept;

  // The trailer to append for `json` of at most kMaxSize bytes; throws std::invalid_argument when
  // it is longer.
  static std::string encode(const std::string& json);

  // The file the running program was distributed as: $APPIMAGE when it is set and not empty,
  // else /proc/self/exe. ReadTagFromSignature reads $APPIMAGE only when it is trusted.
  static std::filesystem::path distributionFile();
};

// The tag text of the running distribution file (DistributionTag::distributionFile()), empty when
// it has none. $APPIMAGE is read only when the effective user or root owns it and nobody else can
// write it; otherwise the program itself is read, with a warning. A broken trailer is logged as a
// warning naming the file (the program's own path for /proc/self/exe) and read as no tag. The
// distribution name is not used to find the file: on Linux the tag travels with the running file
// itself. Never throws.
std::string ReadTagFromSignature(const std::string& distribName) noexcept;

}  // namespace Orvane::Core
