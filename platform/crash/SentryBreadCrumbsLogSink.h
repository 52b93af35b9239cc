#pragma once

#include <glog/logging.h>

#include <unordered_set>

namespace Orvane::CrashHandler {

// While it lives, every log line whose severity (glog's 0 INFO to 3 FATAL) is in the given set
// becomes a breadcrumb of crash reports (BreadcrumbRing). Registers itself with glog on
// construction and detaches on destruction. Not copyable; send() is safe for concurrent use.
class SentryBreadCrumbsLogSink final : public google::LogSink {
 public:
  explicit SentryBreadCrumbsLogSink(const std::unordered_set<int>& severities);
  ~SentryBreadCrumbsLogSink() override;
  SentryBreadCrumbsLogSink(const SentryBreadCrumbsLogSink&) = delete;
  SentryBreadCrumbsLogSink& operator=(const SentryBreadCrumbsLogSink&) = delete;

  void send(google::LogSeverity severity, const char* fullFilename, const char* baseFilename,
            int line, const google::LogMessageTime& time, const char* message,
            std::size_t messageLength) override;

 private:
  const std::unordered_set<int> severities_;
};

}  // namespace Orvane::CrashHandler
