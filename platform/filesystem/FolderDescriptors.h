#pragma once

#include <filesystem>
#include <string>

#include "platform/filesystem/FileDescriptor.h"

namespace Orvane::Core {

// The folder `file` is in (the working folder for a bare name), opened to make or lock files in
// it relative to it. Throws std::system_error whose text is `failure` followed by the file.
FileDescriptor OpenFolderOf(const std::filesystem::path& file, const std::string& failure);

// A descriptor of its own for the open folder `folder`, so that the caller's may close
// meanwhile. Throws std::system_error whose text is `failure`.
FileDescriptor DuplicateFolder(int folder, const std::string& failure);

}  // namespace Orvane::Core
