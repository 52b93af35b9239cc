/*
 * Exercises the single-instance lock made by CreateMutexInstance, inside one process and across a
 * fork, with lock files in private folders. An object takes the lock through TryLock or Lock and
 * gives it up through Unlock or when its process ends. A lock held elsewhere makes TryLock fail,
 * whereas a lock file that cannot be used lets it succeed with a warning.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "src/utils/InstanceMutex.h"
#include "tests/src/utils/UtilsFixtures.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane {
namespace {

using Test::HasLine;
using Test::LogCapture;
using Test::ScratchFolder;

// XDG_RUNTIME_DIR and TMPDIR point at private folders for one test.
class InstanceLockTest : public ::testing::Test {
 protected:
  Orvane::Test::TempEnvironment environment;
};

TEST_F(InstanceLockTest, TwoInstancesOfOneNameExcludeEachOther) {
  auto first = Util::CreateMutexInstance("orvaneframewright");
  auto second = Util::CreateMutexInstance("orvaneframewright");
  auto other = Util::CreateMutexInstance("orvaneother");
  ASSERT_TRUE(first->TryLock(0));
  EXPECT_FALSE(second->TryLock(0));
  EXPECT_FALSE(second->TryLock(30));
  EXPECT_TRUE(other->TryLock(0));
  first->Unlock();
  EXPECT_TRUE(second->TryLock(0));
  struct stat info {};
  ASSERT_EQ(stat((environment.runtimeDir() / "orvaneframewright.lock").c_str(), &info), 0);
  // The mask drops the file type bits from st_mode; what is left must be read and write for the
  // owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(InstanceLockTest, LockHeldByAnotherProcessEndsWithIt) {
  // One pipe for each direction: the child reports that it holds the lock, then waits for a byte,
  // so the parent surely tries while the lock is held.
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  // Empties the stdio buffers, so the child inherits no unwritten output that it could print a
  // second time.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    auto lock = Util::CreateMutexInstance("orvaneframewright");
    const char held = lock->Lock() ? 'y' : 'n';
    (void)!write(toParent[1], &held, 1);
    char go;
    (void)!read(toChild[0], &go, 1);
    // _exit runs no destructors, so it is the end of the process that frees the lock. It also
    // keeps the child from running on into the parent's half of the test.
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(toParent[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');
  auto lock = Util::CreateMutexInstance("orvaneframewright");
  EXPECT_FALSE(lock->TryLock(0));
  (void)!write(toChild[1], "x", 1);
  int status = 0;
  // Waits until the child is gone; before that the next TryLock could still find the lock held.
  waitpid(child, &status, 0);
  EXPECT_TRUE(lock->TryLock(0));
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

// A lock file that someone else planted is no second installer: the run goes on, unlocked, and
// what the planted file points at is left alone.
TEST_F(InstanceLockTest, UnusableLockFileIsNotAnotherInstance) {
  ScratchFolder folder;
  const auto target = folder.write("target", "keep");
  const auto lockFile = environment.runtimeDir() / "orvaneframewright.lock";
  const struct {
    const char* name;
    std::function<bool()> plant;  // false when this machine cannot make the case
  } cases[] = {
      {"link to another file",
       [&] {
         std::filesystem::create_symlink(target, lockFile);
         return true;
       }},
      {"file of another user",
       [&] {
         std::ofstream(lockFile).put('x');
         // Giving a file away needs root. A run as user 65534 would own the file itself, so it
         // cannot make this case either.
         return chown(lockFile.c_str(), 65534, 65534) == 0 && geteuid() != 65534;
       }},
      {"folder", [&] { return std::filesystem::create_directory(lockFile); }},
  };
  for (const auto& c : cases) {
    // Removes a link itself and not what it points at, so the target survives for the check at the
    // end.
    std::filesystem::remove_all(lockFile);
    if (!c.plant()) {
      std::cerr << c.name << ": skipped, needs root to plant\n";
      continue;
    }
    LogCapture log;
    auto lock = Util::CreateMutexInstance("orvaneframewright");
    EXPECT_TRUE(lock->TryLock(0)) << c.name;
    EXPECT_TRUE(lock->Lock()) << c.name;
    EXPECT_TRUE(HasLine(log, 'W', "Single-instance lock unavailable")) << c.name;
    lock->Unlock();
  }
  std::ifstream kept(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
}

TEST_F(InstanceLockTest, WithoutRuntimeFolderTheSharedFolderNameCarriesTheUser) {
  const std::string missing = (environment.root() / "gone").string();
  // Unset, relative and absolute but missing: in each case the lock file must land in the
  // temporary folder.
  for (const std::optional<std::string>& runtime :
       {std::optional<std::string>(), {"relative"}, std::optional<std::string>(missing)}) {
    environment.set("XDG_RUNTIME_DIR", runtime);
    auto lock = Util::CreateMutexInstance("orvane/../x");
    EXPECT_TRUE(lock->TryLock(0)) << runtime.value_or("unset");
    // Each slash in the name becomes an underscore, so "orvane/../x" stays one file name and
    // cannot lead out of the folder.
    EXPECT_TRUE(std::filesystem::exists(environment.tmp() /
                                        ("orvane_.._x-" + std::to_string(geteuid()) + ".lock")));
  }
}

}  // namespace
}  // namespace Orvane
