#pragma once

#include <glog/logging.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/Eventually.h"

namespace Orvane::Test {

// Captures the log lines of every thread while it lives (a glog LogSink). Lines are kept as
// "<severity letter> <message>", for instance "E Failed to parse Signature Tag. ...".
// Safe for concurrent use.
class LogCapture final : public google::LogSink {
 public:
  LogCapture();
  ~LogCapture() override;
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  // The lines whose message (without the severity letter) contains `text`.
  std::vector<std::string> linesContaining(const std::string& text) const;
  bool contains(const std::string& text) const { return !linesContaining(text).empty(); }
  void clear();

  // Waits until a captured line matches `pattern` (std::regex_search over the whole
  // "<letter> <message>" line) and returns it; no value when the deadline passes first.
  std::optional<std::string> waitForLine(const std::string& pattern,
                                         std::chrono::milliseconds deadline = kEventuallyDeadline);

  void send(google::LogSeverity severity, const char* fullFilename, const char* baseFilename,
            int line, const google::LogMessageTime& time, const char* message,
            std::size_t messageLength) override;

 private:
  Watched<std::vector<std::string>> lines_;
};

}  // namespace Orvane::Test
