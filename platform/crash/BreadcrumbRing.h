#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Orvane::CrashHandler {

// The process-wide ring of the most recent log lines, written into crash reports.
// Lines are kept in fixed slots so the crash handler can read them from a signal handler.
class BreadcrumbRing {
 public:
  static constexpr std::size_t kCapacity = 100;
  // Longer lines are cut to this many bytes.
  static constexpr std::size_t kLineSize = 512;

  // Adds one line, dropping the oldest when full. Safe for concurrent use.
  static void append(std::string_view line) noexcept;

  // The kept lines, oldest first. Safe for concurrent use.
  static std::vector<std::string> snapshot();

  // Writes the kept lines, oldest first, one a line, to `fd`. Takes no lock and does not
  // allocate, so it may run in a signal handler; a line appended meanwhile may come out torn.
  static void writeTo(int fd) noexcept;

  // Forgets every line. Safe for concurrent use.
  static void clear() noexcept;
};

}  // namespace Orvane::CrashHandler
