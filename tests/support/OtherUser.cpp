/*
 * Forks, gives up root in the child, runs the body there and carries its result back as the exit
 * code.
 */
#include "tests/support/OtherUser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace Orvane::Test {
namespace {

constexpr uid_t kOtherUser = 65534;
constexpr int kCannotSwitch = 125;

}  // namespace

bool RunAsOtherUser(const std::function<bool()>& body) {
  // Output buffered before the fork would be written twice.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // The user id changes last, because setting the groups needs the privilege it gives up.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
        ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0) {
      ::_exit(kCannotSwitch);
    }
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace Orvane::Test
