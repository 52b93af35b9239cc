#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <ctime>
#include <vector>

#include "Keel/IO/IDataInput.h"
#include "Keel/IO/IDataOutput.h"
#include "platform/filesystem/ioPath.h"

// File helpers of the download manager. None of them throws; each logs its failures.
namespace Orvane::App {

bool fileExists(const ioPath& path);
// Seconds since the Unix epoch; 0 when the file cannot be read.
std::time_t fileLastModifiedTime(const ioPath& path);
// The size of a regular file; 0 when it is missing or unreadable.
std::uint64_t fileSize(const ioPath& path);
// True when the file does not exist afterwards. Logs "Failed to remove file=" on failure.
bool removeFile(const ioPath& path);
// Null on failure (logged).
boost::intrusive_ptr<Core::IDataInput> openInputNoexcept(const ioPath& path);
boost::intrusive_ptr<Core::IDataOutput> openOutputNoexcept(const ioPath& path);
// True when the whole file was read into `buffer`.
bool readWholeFileToBuffer(const ioPath& path, std::vector<std::uint8_t>& buffer);

}  // namespace Orvane::App
