/*
 * Feeds a string, two buffers in turn or a file's blocks through one Core::Hasher per call and
 * returns the text from its finish().
 */
#include "platform/base/Hash.h"

#include <array>
#include <fstream>

#include "platform/base/Hasher.h"

namespace Orvane {
namespace {

std::string Digest(Core::Hasher::Algorithm algorithm, const std::string& data) {
  Core::Hasher hasher(algorithm);
  hasher.update(data);
  return hasher.finish();
}

}  // namespace

std::string Util::SHA1(const std::string& text) {
  return Digest(Core::Hasher::Algorithm::SHA1, text);
}

std::string Core::MD5Generate(const std::vector<std::uint8_t>& data, const std::string& text) {
  Hasher hasher(Hasher::Algorithm::MD5);
  hasher.update(data.data(), data.size());
  // Two updates give the digest of the joined bytes without building a joined copy.
  hasher.update(text);
  return hasher.finish();
}

std::string Core::SHA256(const std::string& data) {
  return Digest(Hasher::Algorithm::SHA256, data);
}

std::optional<std::string> Core::SHA256File(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  Hasher hasher(Hasher::Algorithm::SHA256);
  std::array<char, 64 * 1024> block;
  // A short last read fails the stream, yet gcount() still holds its bytes: 70,000 bytes come as
  // 65,536 and 4,464, then a count of 0 ends the loop.
  while (in.read(block.data(), block.size()) || in.gcount() > 0) {
    hasher.update(block.data(), static_cast<std::size_t>(in.gcount()));
  }
  // Tells a read error from the plain end of file, so a partly read file gives no digest.
  if (in.bad()) return std::nullopt;
  return hasher.finish();
}

}  // namespace Orvane
