#include "platform/os/PlistDictionary.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/base/Identifier.h"
#include "platform/base/StringConversion.h"
#include "platform/filesystem/AtomicFile.h"
#include "platform/filesystem/RegularFileReader.h"
#include "platform/filesystem/RunHeldFolders.h"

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

// Where the markup that starts at `at` ends (the index of its last character), skipping quoted
// attribute values; npos when it does not end.
std::size_t TagEnd(std::string_view xml, std::size_t at) {
  char quote = '\0';
  for (auto i = at + 1; i < xml.size(); ++i) {
    if (quote != '\0') {
      if (xml[i] == quote) quote = '\0';
    } else if (xml[i] == '"' || xml[i] == '\'') {
      quote = xml[i];
    } else if (xml[i] == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// The deepest nesting of dictionaries and arrays, measured on the raw text so that a hostile file
// is refused before the parser (which recurses when it frees or writes) builds it. Comments, CDATA
// sections, processing instructions and quoted attribute values hold no elements; closing tags must
// match, so text that hides markup cannot make the nesting look shallower than the parser sees it.
// Empty when the nesting is measured and within kMaxDepth, else why not.
std::string NestingProblem(std::string_view xml) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kSkipped = {{
      {"<!--", "-->"},
      {"<![CDATA[", "]]>"},
      {"<?", "?>"},
  }};
  std::vector<std::string_view> open;
  for (auto at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at)) {
    const auto rest = xml.substr(at);
    const auto skipped = std::find_if(kSkipped.begin(), kSkipped.end(), [&](const auto& pair) {
      return rest.starts_with(pair.first);
    });
    if (skipped != kSkipped.end()) {
      const auto end = xml.find(skipped->second, at + skipped->first.size());
      if (end == std::string_view::npos) return "unterminated markup";
      at = end + skipped->second.size();
      continue;
    }
    const auto end = TagEnd(xml, at);
    if (end == std::string_view::npos) return "unterminated tag";
    auto tag = xml.substr(at + 1, end - at - 1);
    at = end + 1;
    if (tag.starts_with('!')) {
      // A document type declaration; one with an internal subset could declare anything.
      if (tag.find('[') != std::string_view::npos) return "document type subset";
      continue;
    }
    const bool closing = tag.starts_with('/');
    const bool empty = tag.ends_with('/');
    if (closing) tag.remove_prefix(1);
    const auto name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
    if (name != "dict" && name != "array") continue;
    if (closing) {
      if (open.empty() || open.back() != name) return "unmatched closing tag";
      open.pop_back();
    } else if (!empty) {
      open.push_back(name);
      if (open.size() > static_cast<std::size_t>(PlistDictionary::kMaxDepth)) {
        return "nested too deep";
      }
    }
  }
  return {};
}

std::string ReadBounded(const Core::HeldFolder& folder, const std::string& name,
                        const std::filesystem::path& path) {
  using Outcome = Core::RegularFileRead::Outcome;
  auto read = Core::ReadRegularFileAt(folder.fd(), name, PlistDictionary::kMaxFileSize,
                                      Core::FollowLinks::No);
  switch (read.outcome) {
    case Outcome::Read:
      return std::move(read.text);
    case Outcome::OpenFailed:
      throw FileError("Cannot open preference file", path, read.error);
    case Outcome::TooLarge:
      throw Broken(path, "too large");
    case Outcome::NotRegular:
      throw FileError("Cannot read preference file", path, EINVAL);
    case Outcome::StatusFailed:
    case Outcome::ReadFailed:
      break;
  }
  throw FileError("Cannot read preference file", path, read.error);
}

// XML 1.0 allows no control characters but tab, line feed and carriage return, neither raw nor as
// character references; the parser lets some through, and a NUL in a string breaks every later
// use of it.
bool HasForbiddenControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
  });
}

// Every key and string of the tree at `node`, `depth` levels down, is XML text.
bool HoldsOnlyXmlText(plist_t node, int depth) {
  if (depth > PlistDictionary::kMaxDepth) return false;
  switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      return text != nullptr && !HasForbiddenControl(std::string_view(text, length));
    }
    case PLIST_ARRAY:
      for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
        if (!HoldsOnlyXmlText(plist_array_get_item(node, i), depth + 1)) return false;
      }
      return true;
    case PLIST_DICT: {
      plist_dict_iter iterator = nullptr;
      plist_dict_new_iter(node, &iterator);
      std::unique_ptr<void, decltype(&std::free)> owned(iterator, &std::free);
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iterator, &key, &value);
        if (value == nullptr) return true;
        const bool keyOk = key != nullptr && !HasForbiddenControl(key);
        std::free(key);
        if (!keyOk || !HoldsOnlyXmlText(value, depth + 1)) return false;
      }
    }
    default:
      return true;
  }
}

PlistPtr ParseDictionary(const std::filesystem::path& path, const std::string& text) {
  // Raw NUL bytes in particular: the parser keeps them inside strings.
  if (HasForbiddenControl(text)) throw Broken(path, "control characters");
  if (const auto problem = NestingProblem(text); !problem.empty()) throw Broken(path, problem);
  plist_t root = nullptr;
  plist_from_xml(text.data(), static_cast<uint32_t>(text.size()), &root);
  PlistPtr plist(root);
  if (!plist || plist_get_node_type(root) != PLIST_DICT) {
    throw Broken(path, "not an XML plist holding a dictionary");
  }
  if (!HoldsOnlyXmlText(root, 1)) throw Broken(path, "control characters");
  return plist;
}

void WriteAtomically(const Core::HeldFolder& folder, const std::string& name,
                     const std::filesystem::path& path, const char* data, std::size_t size) {
  try {
    Core::AtomicFile file(folder.fd(), name);
    file.write(std::string_view(data, size));
    file.commit();
  } catch (const std::system_error& e) {
    throw FileError("Cannot write preference file", path, e.code().value());
  }
}

void CheckName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    throw std::invalid_argument("Invalid plist file name \"" + name + "\"");
  }
}

// XML 1.0 cannot carry most control characters, and bytes that are not UTF-8 would make the file
// unreadable for every later reader.
bool IsXmlText(const std::string& text) {
  return !HasForbiddenControl(text) && Core::Utf8FromWstring(Core::WstringFromUtf8(text)) == text;
}

}  // namespace

bool IsPlistIdentifier(const std::string& text) {
  return text.size() <= kMaxIdentifierSize && Util::IsIdentifier(text);
}

struct PlistDictionary::Impl {
  Core::UserFolder folder;
  std::string name;
  // Once reached, the folder this plist is read from and written to, until it is removed.
  std::shared_ptr<const Core::HeldFolder> held;
  PlistPtr root;

  std::filesystem::path path() const { return folder.path() / name; }

  // The folder held, made when missing and `create`; nullptr when it is missing and not `create`.
  const Core::HeldFolder* reach(bool create) {
    if (!held || held->isGone()) held = Core::HoldForTheRun(folder, create);
    return held.get();
  }

  void read() {
    const auto* found = reach(false);
    if (found == nullptr) throw FileError("Cannot open preference file", path(), ENOENT);
    root = ParseDictionary(path(), ReadBounded(*found, name, path()));
  }

  // Whether an entry of the name is there, whatever it is.
  bool exists() {
    const auto* found = reach(false);
    struct stat status {};
    return found != nullptr &&
           (::fstatat(found->fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ||
            errno != ENOENT);
  }

  void write() {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (xml == nullptr)
      throw std::runtime_error("Cannot encode preference file " + path().string());
    std::unique_ptr<char, decltype(&plist_to_xml_free)> owned(xml, &plist_to_xml_free);
    const auto* made = reach(true);
    if (made == nullptr) throw FileError("Cannot write preference file", path(), ENOENT);
    WriteAtomically(*made, name, path(), xml, length);
  }
};

PlistDictionary::PlistDictionary(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PlistDictionary::~PlistDictionary() = default;

std::unique_ptr<PlistDictionary> PlistDictionary::open(const Core::UserFolder& folder,
                                                       const std::string& name) {
  CheckName(name);
  auto impl = std::make_unique<Impl>(Impl{folder, name, nullptr, nullptr});
  impl->read();
  return std::unique_ptr<PlistDictionary>(new PlistDictionary(std::move(impl)));
}

std::unique_ptr<PlistDictionary> PlistDictionary::create(const Core::UserFolder& folder,
                                                         const std::string& name) {
  CheckName(name);
  auto impl = std::make_unique<Impl>(Impl{folder, name, nullptr, PlistPtr(plist_new_dict())});
  impl->write();
  return std::unique_ptr<PlistDictionary>(new PlistDictionary(std::move(impl)));
}

std::unique_ptr<PlistDictionary> PlistDictionary::openOrEmpty(const Core::UserFolder& folder,
                                                              const std::string& name) {
  CheckName(name);
  auto impl = std::make_unique<Impl>(Impl{folder, name, nullptr, PlistPtr(plist_new_dict())});
  if (impl->exists()) impl->read();
  return std::unique_ptr<PlistDictionary>(new PlistDictionary(std::move(impl)));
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

void PlistDictionary::remove() noexcept {
  try {
    if (const auto* found = impl_->reach(false)) ::unlinkat(found->fd(), impl_->name.c_str(), 0);
  } catch (...) {
    // A folder refused now was never written to.
  }
}

std::filesystem::path PlistDictionary::path() const { return impl_->path(); }

}  // namespace Orvane::Util
