#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// One-call digests as lowercase hexadecimal text. Each throws std::runtime_error only when the
// digest itself fails.
namespace Orvane::Util {

// SHA-1 of the bytes of `text`.
std::string SHA1(const std::string& text);

}  // namespace Orvane::Util

namespace Orvane::Core {

// MD5 of the bytes of `data` followed by the bytes of `text` (a salt; empty for a plain digest).
std::string MD5Generate(const std::vector<std::uint8_t>& data, const std::string& text);

// SHA-256 of the bytes of `data`.
std::string SHA256(const std::string& data);

// SHA-256 of a whole file, read in blocks; no value when the file cannot be opened or read.
std::optional<std::string> SHA256File(const std::filesystem::path& file);

}  // namespace Orvane::Core
