#include "tests/support/LogCapture.h"

namespace Orvane::Test {

LogCapture::LogCapture() { google::AddLogSink(this); }

LogCapture::~LogCapture() { google::RemoveLogSink(this); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> LogCapture::linesContaining(const std::string& text) const {
  std::vector<std::string> found;
  for (const auto& line : lines()) {
    if (line.find(text, 2) != std::string::npos) found.push_back(line);
  }
  return found;
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

std::optional<std::string> LogCapture::waitForLine(const std::string& pattern,
                                                   std::chrono::milliseconds deadline) {
  const std::regex expression(pattern);
  std::unique_lock lock(mutex_);
  std::size_t checked = 0;
  std::optional<std::string> match;
  changed_.wait_for(lock, deadline, [&] {
    for (; checked < lines_.size(); ++checked) {
      if (std::regex_search(lines_[checked], expression)) {
        match = lines_[checked];
        return true;
      }
    }
    return false;
  });
  return match;
}

// Runs under glog's lock: it must not log.
void LogCapture::send(google::LogSeverity severity, const char* /*fullFilename*/,
                      const char* /*baseFilename*/, int /*line*/,
                      const google::LogMessageTime& /*time*/, const char* message,
                      std::size_t messageLength) {
  std::string text(1, google::GetLogSeverityName(severity)[0]);
  text += ' ';
  text.append(message, messageLength);
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(text));
  }
  changed_.notify_all();
}

}  // namespace Orvane::Test
