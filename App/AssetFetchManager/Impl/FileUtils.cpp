/*
 * Turns failures of file access into plain return values: zero, false or a null pointer. The time,
 * size and removal helpers use the std::filesystem overloads that fill an error_code where the
 * others would throw. Opening for reading and for writing shares one template that catches what
 * the Create functions throw.
 */
#include "App/AssetFetchManager/Impl/FileUtils.h"

#include <glog/logging.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "Keel/IO/DataInputFile.h"
#include "Keel/IO/DataOutputFile.h"
#include "platform/base/Exception.h"

namespace Orvane::App {
namespace {

// The trailing return type lets the final nullptr become whichever smart pointer `open` returns.
template <typename Open>
auto openNoexcept(const ioPath& path, const char* prefix, Open open) -> decltype(open(path)) {
  try {
    return open(path);
  } catch (const Orvane::Exception& e) {
    // Null when the exception carries no such detail; the log then shows "?".
    const std::string* details = boost::get_error_info<TagDetails>(e);
    LOG(ERROR) << prefix << path.utf8string() << ", errno=" << (details ? *details : "?");
  } catch (...) {
    LOG(ERROR) << prefix << path.utf8string() << " (unknown exception)";
  }
  return nullptr;
}

}  // namespace

bool fileExists(const ioPath& path) { return !path.empty() && path.exists(); }

std::time_t fileLastModifiedTime(const ioPath& path) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(path, error);
  if (error) return 0;
  // The file clock may count from another epoch than the system clock, so the time is converted
  // before it becomes Unix seconds.
  return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(time));
}

std::uint64_t fileSize(const ioPath& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

bool removeFile(const ioPath& path) {
  std::error_code error;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // existing and is removed.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return true;
  std::filesystem::remove(path, error);
  if (error) {
    LOG(ERROR) << "Failed to remove file=" << path.utf8string();
    return false;
  }
  return true;
}

boost::intrusive_ptr<Core::IDataInput> openInputNoexcept(const ioPath& path) {
  return openNoexcept(path, "failed to create file for reading=", [](const ioPath& p) {
    return Core::DataInputFile::Create(p);
  });
}

boost::intrusive_ptr<Core::IDataOutput> openOutputNoexcept(const ioPath& path) {
  return openNoexcept(path, "failed to create file for writing=", [](const ioPath& p) {
    return Core::DataOutputFile::Create(p);
  });
}

bool readWholeFileToBuffer(const ioPath& path, std::vector<std::uint8_t>& buffer) {
  const auto input = openInputNoexcept(path);
  if (!input) return false;
  buffer.resize(input->GetSize());
  // A short read gives false, with the buffer already resized to the full length.
  return input->Read(buffer.data(), buffer.size()) == buffer.size();
}

}  // namespace Orvane::App
