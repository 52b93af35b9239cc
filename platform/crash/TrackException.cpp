#include "platform/crash/TrackException.h"

#include <fcntl.h>
#include <glog/logging.h>
#include <unistd.h>

#include <boost/core/demangle.hpp>
#include <chrono>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <typeinfo>

#include "platform/crash/CrashReportFolder.h"
#include "platform/networking/LogSafe.h"

namespace Orvane::Core {
namespace {

constexpr const char* kExceptionsFileName = "exceptions.jsonl";
// Keeps one report to a bounded line whatever the exception text holds.
constexpr std::size_t kMaxFieldSize = 16 * 1024;

// Serialises appends so that concurrent reports never interleave within a line.
std::mutex g_appendMutex;

std::string UtcNowText() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Replaces invalid UTF-8 so a message with stray bytes still makes a valid JSON line.
std::string JsonLine(const std::string& type, const std::string& message) {
  const nlohmann::json line = {{"time", UtcNowText()},
                               {"type", type.substr(0, kMaxFieldSize)},
                               {"message", message.substr(0, kMaxFieldSize)}};
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
}

// Appends with one write so that lines of concurrent processes do not interleave; the file is
// private to the user and a link planted in its place is not followed.
bool AppendLine(const std::filesystem::path& file, const std::string& line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const auto written = ::write(fd, line.data(), line.size());
  const bool closed = ::close(fd) == 0;
  return closed && written == static_cast<ssize_t>(line.size());
}

}  // namespace

void TrackException(const std::string& type, const std::string& message) noexcept {
  try {
    LOG(ERROR) << "TrackException " << LogSafeText(type) << ": " << LogSafeText(message);
    const auto folder = GetCrashReportFolder();
    if (!folder.empty()) {
      const auto line = JsonLine(type, message);
      std::lock_guard lock(g_appendMutex);
      if (!AppendLine(folder / kExceptionsFileName, line)) {
        LOG(WARNING) << "Could not append to " << (folder / kExceptionsFileName).string();
      }
    }
  } catch (const std::exception& e) {
    LOG(WARNING) << "Could not record exception " << type << ": " << e.what();
  } catch (...) {
    LOG(WARNING) << "Could not record exception " << type;
  }
}

void ReportCurrentException(const std::string& context) noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    LOG(ERROR) << context << " failed: " << LogSafeText(e.what());
    TrackException(boost::core::demangle(typeid(e).name()), e.what());
  } catch (...) {
    LOG(ERROR) << context << " failed with an unknown exception";
    TrackException("unknown", context);
  }
}

}  // namespace Orvane::Core
