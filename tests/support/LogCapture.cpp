/*
 * Registers itself with glog and stores each message as a line in a Watched vector. send() runs on
 * the logging thread and wakes any test waiting in waitForLine(), while the other readers work on
 * copies.
 */
#include "tests/support/LogCapture.h"

namespace Orvane::Test {

LogCapture::LogCapture() { google::AddLogSink(this); }

// Unregistering comes before the members are destroyed, so no message reaches a dead vector.
LogCapture::~LogCapture() { google::RemoveLogSink(this); }

std::vector<std::string> LogCapture::lines() const { return lines_.get(); }

std::vector<std::string> LogCapture::linesContaining(const std::string& text) const {
  std::vector<std::string> found;
  for (const auto& line : lines()) {
    // Offset 2 skips the severity letter and the space, so "E " does not match merely because the
    // line is an error.
    if (line.find(text, 2) != std::string::npos) found.push_back(line);
  }
  return found;
}

void LogCapture::clear() {
  lines_.change([](std::vector<std::string>& lines) { lines.clear(); });
}

std::optional<std::string> LogCapture::waitForLine(const std::string& pattern,
                                                   std::chrono::milliseconds deadline) {
  const std::regex expression(pattern);
  // Kept across wake-ups, so a new line does not cause the earlier ones to be matched again.
  std::size_t checked = 0;
  std::optional<std::string> match;
  lines_.waitUntil(
      [&](const std::vector<std::string>& lines) {
        for (; checked < lines.size(); ++checked) {
          if (std::regex_search(lines[checked], expression)) {
            // Copied while the lock is held; the empty optional doubles as the timeout result.
            match = lines[checked];
            return true;
          }
        }
        return false;
      },
      deadline);
  return match;
}

// Runs under glog's lock: it must not log.
void LogCapture::send(google::LogSeverity severity, const char* /*fullFilename*/,
                      const char* /*baseFilename*/, int /*line*/,
                      const google::LogMessageTime& /*time*/, const char* message,
                      std::size_t messageLength) {
  // The first letter of the severity name, so "ERROR" gives 'E'.
  std::string text(1, google::GetLogSeverityName(severity)[0]);
  text += ' ';
  // The length is passed along because glog does not promise a terminating null.
  text.append(message, messageLength);
  lines_.change([&](std::vector<std::string>& lines) { lines.push_back(std::move(text)); });
}

}  // namespace Orvane::Test
