#include "platform/os/PlistDictionary.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/base/Identifier.h"
#include "platform/base/StringConversion.h"

namespace Orvane::Util {
namespace {

constexpr std::size_t kMaxIdentifierSize = 128;

struct PlistFree {
  void operator()(plist_t plist) const { plist_free(plist); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

std::runtime_error FileError(const std::string& what, const std::filesystem::path& path,
                             int error) {
  return std::runtime_error(what + " " + path.string() + ": " + std::strerror(error));
}

std::runtime_error Broken(const std::filesystem::path& path, const std::string& why) {
  return std::runtime_error("Broken preference file " + path.string() + ": " + why);
}

void CheckKey(const std::string& key) {
  if (!IsPlistIdentifier(key)) throw std::invalid_argument("Invalid plist key \"" + key + "\"");
}

// The deepest nesting of dictionaries and arrays, counted on the raw text so that a hostile file is
// refused before the parser (which recurses when it frees or writes) sees it.
int NestingDepth(std::string_view xml) {
  int depth = 0;
  int deepest = 0;
  for (auto at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
    const auto end = xml.find('>', at);
    if (end == std::string_view::npos) break;
    auto tag = xml.substr(at + 1, end - at - 1);
    const bool closing = tag.starts_with('/');
    const bool empty = tag.ends_with('/');
    if (closing) tag.remove_prefix(1);
    const auto name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
    if (name != "dict" && name != "array") continue;
    if (closing) {
      --depth;
    } else if (!empty) {
      deepest = std::max(deepest, ++depth);
    }
  }
  return deepest;
}

// Reads at most one byte more than the limit, so a file that is too large is told apart however it
// grew after it was opened.
std::string ReadBounded(const std::filesystem::path& path) {
  // Non-blocking so that a FIFO in place of the file is refused instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw FileError("Cannot open preference file", path, errno);
  struct stat status {};
  int error = 0;
  if (::fstat(fd, &status) != 0) {
    error = errno;
  } else if (!S_ISREG(status.st_mode)) {
    error = EINVAL;
  }
  std::string text(PlistDictionary::kMaxFileSize + 1, '\0');
  std::size_t size = 0;
  while (error == 0 && size < text.size()) {
    const auto got = ::read(fd, text.data() + size, text.size() - size);
    if (got < 0) error = errno;
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (error != 0) throw FileError("Cannot read preference file", path, error);
  if (size > PlistDictionary::kMaxFileSize) throw Broken(path, "too large");
  text.resize(size);
  return text;
}

PlistPtr ParseDictionary(const std::filesystem::path& path, const std::string& text) {
  if (NestingDepth(text) > PlistDictionary::kMaxDepth) throw Broken(path, "nested too deep");
  plist_t root = nullptr;
  plist_from_xml(text.data(), static_cast<uint32_t>(text.size()), &root);
  PlistPtr plist(root);
  if (!plist || plist_get_node_type(root) != PLIST_DICT) {
    throw Broken(path, "not an XML plist holding a dictionary");
  }
  return plist;
}

// Creates the missing folders of `folder`, each private to the user.
void CreateFolders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      throw FileError("Cannot create folder", partial, errno);
    }
  }
}

void WriteAtomically(const std::filesystem::path& path, const char* data, std::size_t size) {
  const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  CreateFolders(folder);
  std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) throw FileError("Cannot create a file next to", path, errno);
  int error = 0;
  for (std::size_t done = 0; done < size && error == 0;) {
    const auto wrote = ::write(fd, data + done, size - done);
    if (wrote < 0) {
      error = errno;
    } else {
      done += static_cast<std::size_t>(wrote);
    }
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    throw FileError("Cannot write preference file", path, error);
  }
}

// XML 1.0 cannot carry most control characters, and bytes that are not UTF-8 would make the file
// unreadable for every later reader.
bool IsXmlText(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return Core::Utf8FromWstring(Core::WstringFromUtf8(text)) == text;
}

}  // namespace

bool IsPlistIdentifier(const std::string& text) {
  return text.size() <= kMaxIdentifierSize && Util::IsIdentifier(text);
}

struct PlistDictionary::Impl {
  std::filesystem::path path;
  PlistPtr root;

  void write() const {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (xml == nullptr) throw std::runtime_error("Cannot encode preference file " + path.string());
    std::unique_ptr<char, decltype(&plist_to_xml_free)> owned(xml, &plist_to_xml_free);
    WriteAtomically(path, xml, length);
  }
};

PlistDictionary::PlistDictionary(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PlistDictionary::~PlistDictionary() = default;

std::unique_ptr<PlistDictionary> PlistDictionary::open(const std::filesystem::path& path) {
  auto root = ParseDictionary(path, ReadBounded(path));
  return std::unique_ptr<PlistDictionary>(
      new PlistDictionary(std::make_unique<Impl>(Impl{path, std::move(root)})));
}

std::unique_ptr<PlistDictionary> PlistDictionary::create(const std::filesystem::path& path) {
  std::unique_ptr<PlistDictionary> dictionary(
      new PlistDictionary(std::make_unique<Impl>(Impl{path, PlistPtr(plist_new_dict())})));
  dictionary->impl_->write();
  return dictionary;
}

std::unique_ptr<PlistDictionary> PlistDictionary::openOrEmpty(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found)
    return open(path);
  return std::unique_ptr<PlistDictionary>(
      new PlistDictionary(std::make_unique<Impl>(Impl{path, PlistPtr(plist_new_dict())})));
}

std::string PlistDictionary::getString(const std::string& key) const {
  return findString(key).value_or(std::string());
}

std::optional<std::string> PlistDictionary::findString(const std::string& key) const {
  CheckKey(key);
  const plist_t node = plist_dict_get_item(impl_->root.get(), key.c_str());
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* value = nullptr;
  plist_get_string_val(node, &value);
  if (value == nullptr) return std::string();
  std::string text(value);
  std::free(value);
  return text;
}

void PlistDictionary::setString(const std::string& key, const std::string& value) {
  CheckKey(key);
  if (!IsXmlText(value)) {
    throw std::invalid_argument("A plist value must be UTF-8 text without control characters");
  }
  PlistPtr updated(plist_copy(impl_->root.get()));
  plist_dict_set_item(updated.get(), key.c_str(), plist_new_string(value.c_str()));
  std::swap(impl_->root, updated);
  try {
    impl_->write();
  } catch (...) {
    std::swap(impl_->root, updated);
    throw;
  }
}

const std::filesystem::path& PlistDictionary::path() const { return impl_->path; }

}  // namespace Orvane::Util
