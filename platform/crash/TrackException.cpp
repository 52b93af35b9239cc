#include "platform/crash/TrackException.h"

#include <glog/logging.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

namespace Orvane::Core {
namespace {

constexpr const char* kExceptionsFileName = "exceptions.jsonl";

struct ExceptionLog {
  std::mutex mutex;
  std::filesystem::path folder;
};

ExceptionLog& Log() {
  static ExceptionLog log;
  return log;
}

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
  const nlohmann::json line = {{"time", UtcNowText()}, {"type", type}, {"message", message}};
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void AppendLine(const std::filesystem::path& file, const std::string& line) {
  std::ofstream out(file, std::ios::app | std::ios::binary);
  out << line << '\n';
  out.flush();
  if (!out) {
    LOG(WARNING) << "Could not append to " << file.string();
  }
}

}  // namespace

void SetExceptionLogFolder(const std::filesystem::path& folder) {
  auto& log = Log();
  std::lock_guard lock(log.mutex);
  log.folder = folder;
}

void TrackException(const std::string& type, const std::string& message) {
  try {
    LOG(ERROR) << "Exception " << type << ": " << message;
    auto& log = Log();
    std::lock_guard lock(log.mutex);
    if (!log.folder.empty()) {
      AppendLine(log.folder / kExceptionsFileName, JsonLine(type, message));
    }
  } catch (const std::exception& e) {
    LOG(WARNING) << "Could not record exception " << type << ": " << e.what();
  } catch (...) {
    LOG(WARNING) << "Could not record exception " << type;
  }
}

}  // namespace Orvane::Core
