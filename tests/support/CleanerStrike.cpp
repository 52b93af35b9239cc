/*
 * Removes a victim folder at the exact moment a folder of a given name is made. Constructing a
 * CleanerStrike registers it in a single global slot, and the program's own mkdirat calls StrikeAt
 * before and after the real system call. StrikeAt compares moment, name and remaining strikes with
 * the registered object. One mutex guards the slot and the strike count.
 */
#include "tests/support/CleanerStrike.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace Orvane::Test {
namespace {

std::mutex s_mutex;
CleanerStrike* s_armed = nullptr;

}  // namespace

CleanerStrike::CleanerStrike(std::string name, std::filesystem::path victim, When when, int times)
    : name_(std::move(name)), victim_(std::move(victim)), when_(when), times_(times) {
  std::lock_guard lock(s_mutex);
  // Throwing here leaves the earlier strike armed, because a constructor that throws never runs
  // its destructor.
  if (s_armed != nullptr) throw std::logic_error("Another cleaner strike is armed");
  s_armed = this;
}

CleanerStrike::~CleanerStrike() {
  std::lock_guard lock(s_mutex);
  s_armed = nullptr;
}

int CleanerStrike::struck() const {
  std::lock_guard lock(s_mutex);
  return struck_;
}

void CleanerStrike::StrikeAt(const char* made, When when) {
  // remove_all may change errno, while the caller of mkdirat must see the value the system call
  // left.
  const int saved = errno;
  {
    std::lock_guard lock(s_mutex);
    CleanerStrike* strike = s_armed;
    // Only the last path component counts: "cache/v1" matches the name "v1".
    if (strike != nullptr && strike->when_ == when && strike->struck_ < strike->times_ &&
        std::filesystem::path(made).filename() == strike->name_) {
      ++strike->struck_;
      std::error_code ignored;
      std::filesystem::remove_all(strike->victim_, ignored);
    }
  }
  errno = saved;
}

}  // namespace Orvane::Test

// Every folder this test program makes with mkdirat, its libraries' included, passes here.
extern "C" int mkdirat(int folder, const char* name, mode_t mode) {
  using Orvane::Test::CleanerStrike;
  CleanerStrike::StrikeAt(name, CleanerStrike::When::BeforeMaking);
  // Calling mkdirat by name would recurse into this function, so the kernel is entered directly.
  const int made = static_cast<int>(::syscall(SYS_mkdirat, folder, name, mode));
  CleanerStrike::StrikeAt(name, CleanerStrike::When::AfterMaking);
  return made;
}
