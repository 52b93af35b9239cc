#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

#include "App/AssetFetchManager/IErrorHandler.h"
#include "App/AssetFetchManager/IHeadersValidator.h"
#include "App/AssetFetchManager/ResourceDescriptor.h"
#include "platform/networking/Error.h"

namespace Orvane::App {

// Fetches one descriptor's file. exec and requestLastModified are called from several worker
// threads at once; abort from any thread. Nothing is thrown: every outcome is a result code.
class IResourceDownloader {
 public:
  struct Task {
    const ResourceDescriptor* descriptor = nullptr;
    // Bytes received and expected (0 while unknown); throttled by the downloader.
    std::function<void(std::uint64_t received, std::uint64_t total)> progress;
    // True: stop as cancelled.
    std::function<bool()> isCancelled;
    std::function<bool(const ResourceDescriptor*, IErrorHandler::DownloaderErrorCode, int status,
                       const std::string& message)>
        onError;
    // Empty: no header-only request before the download.
    std::function<IHeadersValidator::Action(const ResourceDescriptor*,
                                            const IHeadersValidator::HeaderBlocks&)>
        checkHeaders;
  };

  enum Result : int {
    Success = 0,
    GeneralFailure = 1,
    ConnectionLost = 2,  // or offline
    LocalWriteFailed = 3,
    Cancelled = 4,
  };

  struct ResultTask {
    int result = GeneralFailure;
    // The download request's outcome; NOT_INITIALIZED when the outcome was decided without one.
    Networking::Error networkError;
  };

  virtual ~IResourceDownloader() = default;
  // One attempt: on Success the complete file is at moveDestination; on any other result
  // moveDestination is untouched and no temporary file is left.
  virtual ResultTask exec(const Task& task) const = 0;
  // Running and later transfers end as soon as they notice (about a second at most).
  virtual void abort() = 0;
  // The server's Last-Modified in seconds since the Unix epoch; 0 when unknown.
  virtual std::time_t requestLastModified(const ResourceDescriptor* descriptor) const = 0;
};

}  // namespace Orvane::App
