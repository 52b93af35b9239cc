#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>

namespace Orvane::Util {

// Free bytes for unprivileged users on the file system holding `path`; all bits set when that
// cannot be determined (logged).
std::uint64_t GetDiscSpaceAvailableBytes(const boost::filesystem::path& path);

}  // namespace Orvane::Util
