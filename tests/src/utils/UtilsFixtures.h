#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

namespace Orvane::Test {

// Whether `log` holds a line of `severity` ('I', 'W', 'E') that contains `text`.
inline bool HasLine(const LogCapture& log, char severity, const std::string& text) {
  for (const auto& line : log.linesContaining(text)) {
    if (!line.empty() && line[0] == severity) return true;
  }
  return false;
}

// Runs `body` in a child process (for state that exists once per process); true when it returned
// true. The child reports its own failures on standard error.
inline bool RunInChild(const std::function<bool()>& body) {
  std::fflush(nullptr);  // the child must not write the parent's buffered output again
  const pid_t child = fork();
  if (child == 0) {
    bool ok = false;
    try {
      ok = body();
    } catch (const std::exception& e) {
      std::cerr << "child threw: " << e.what() << "\n";
    }
    std::cerr.flush();
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Records a failed condition inside RunInChild.
inline bool Expect(bool condition, const char* what) {
  if (!condition) std::cerr << "child check failed: " << what << "\n";
  return condition;
}

}  // namespace Orvane::Test
