/*
 * Writes the files into a temporary folder, packs them with a shell pipeline and returns the
 * archive's bytes, leaving no folder behind.
 */
#include "tests/support/ProductImage.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace Orvane::Test {
namespace {

namespace fs = std::filesystem;

// Single quotes around `text`, for the fixed command below; the paths are our own.
std::string Quoted(const fs::path& path) {
  // A quote inside the path closes the string, adds an escaped quote and opens it again: it's
  // becomes 'it'\''s'.
  std::string quoted = "'";
  for (char c : path.string()) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

}  // namespace

std::string MakeProductImage(const std::map<std::string, std::string>& files) {
  const char* base = std::getenv("TMPDIR");
  // A relative TMPDIR is passed over for /tmp.
  std::string pattern =
      std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/orvane-image-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a folder for a product image");
  }
  const fs::path folder = pattern;
  const fs::path content = folder / "content";
  const fs::path image = folder / "image.dmg";
  fs::create_directories(content);
  for (const auto& [name, text] : files) {
    const fs::path file = content / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  const std::string command =
      "tar -C " + Quoted(content) + " -cf - . | bzip2 -1 > " + Quoted(image);
  const int status = std::system(command.c_str());
  std::ifstream in(image, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::error_code ignored;
  // Removed before the result is checked, so a failed run cleans up too; the bytes are already in
  // memory.
  fs::remove_all(folder, ignored);
  // The status is that of bzip2, the last command of the pipeline; the prefix test also refuses an
  // output that is missing or empty.
  if (status != 0 || bytes.rfind("BZh11", 0) != 0) {
    throw std::runtime_error("tar and bzip2 did not make a product image");
  }
  return bytes;
}

}  // namespace Orvane::Test
