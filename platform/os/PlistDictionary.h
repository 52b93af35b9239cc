#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/filesystem/UserFolder.h"

namespace Orvane::Util {

// One preference plist: an XML property list whose root is a dictionary, kept in memory and
// written through to its file on every change. Keys are identifiers ([A-Za-z0-9._-], 1 to 128
// characters, no ".."). REQUIRES: external synchronization.
class PlistDictionary {
 public:
  // Files larger than this, or nested deeper than kMaxDepth, are refused as broken.
  static constexpr std::uintmax_t kMaxFileSize = 1024 * 1024;
  static constexpr int kMaxDepth = 32;

  // The plist `name` (one plain name) in `folder`. The folder is reached as Core::HoldForTheRun
  // gives it: checked once, then held, and every read, write and removal goes relative to it, so
  // what its path leads to later never matters. Each throws Core::UserFolderRefused when the
  // folder is refused and std::invalid_argument for a name that is no plain name.

  // The plist as it is now. Throws std::runtime_error when it does not exist, cannot be read, is
  // too large or nested too deep, or is not an XML plist with a dictionary at its root.
  static std::unique_ptr<PlistDictionary> open(const Core::UserFolder& folder,
                                               const std::string& name);

  // A new, empty plist written at once (the folder made when missing), replacing what was there.
  // Throws std::runtime_error when it cannot be written.
  static std::unique_ptr<PlistDictionary> create(const Core::UserFolder& folder,
                                                 const std::string& name);

  // open() when the file exists, else an empty dictionary that is first written by setString.
  static std::unique_ptr<PlistDictionary> openOrEmpty(const Core::UserFolder& folder,
                                                      const std::string& name);

  ~PlistDictionary();
  PlistDictionary(const PlistDictionary&) = delete;
  PlistDictionary& operator=(const PlistDictionary&) = delete;

  // The text under `key`; empty when the key is absent or holds no string.
  // Throws std::invalid_argument for a key that is not an identifier.
  std::string getString(const std::string& key) const;
  std::optional<std::string> findString(const std::string& key) const;

  // Stores `value` under `key` and writes the whole file: to a new 0600 file in the same folder,
  // then renamed over the old one, so a reader sees the old or the new content, never a mix.
  // The folder is made (0700) when missing. Throws std::invalid_argument for a bad key and
  // std::runtime_error when the file cannot be written; the file then keeps its old content.
  void setString(const std::string& key, const std::string& value);

  // Removes the file from its folder; the values stay in memory. Never throws.
  void remove() noexcept;

  // Where the file was found: for messages and for a child process given it, never to reach it
  // again here.
  std::filesystem::path path() const;

 private:
  struct Impl;
  explicit PlistDictionary(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// True for a text usable as a plist key or a plist name: [A-Za-z0-9._-], 1 to 128 characters, no
// "..".
bool IsPlistIdentifier(const std::string& text);

}  // namespace Orvane::Util
