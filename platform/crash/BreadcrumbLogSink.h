#pragma once

#include <glog/logging.h>

#include <unordered_set>

namespace Orvane::CrashHandler {

// While it lives, every log line whose severity (glog's 0 INFO to 3 FATAL) is in the given set
// becomes a breadcrumb of crash reports (BreadcrumbRing). Registers itself with glog on
// construction and detaches on destruction. Not copyable; send() is safe for concurrent use.
class BreadcrumbLogSink final : public google::LogSink {
 public:
  explicit BreadcrumbLogSink(const std::unordered_set<int>& severities);
  ~BreadcrumbLogSink() override;
  BreadcrumbLogSink(const BreadcrumbLogSink&) = delete;
  BreadcrumbLogSink& operator=(const BreadcrumbLogSink&) = delete;

  void send(google::LogSeverity severity, const char* fullFilename, const char* baseFilename,
            int line, const google::LogMessageTime& time, const char* message,
            std::size_t messageLength) override;

 private:
  const std::unordered_set<int> severities_;
};

}  // namespace Orvane::CrashHandler
