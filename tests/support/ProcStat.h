#pragma once

#include <sys/types.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace Orvane::Test {

// The state letter the kernel shows for a process or thread in /proc/<id>/stat: 'R' running,
// 'S' asleep in a wait, 'Z' a zombie... None when there is no such process or thread.
inline std::optional<char> SchedulerState(pid_t id) {
  std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
  if (!stat) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold any character; the state follows its last ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return std::nullopt;
  return text[close + 2];
}

}  // namespace Orvane::Test
