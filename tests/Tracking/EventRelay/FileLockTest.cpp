#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Tracking/EventRelay/Impl/FileLock.h"
#include "tests/Tracking/EventRelay/ProcessTools.h"
#include "tests/Tracking/EventRelay/TestDoubles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::Tracking::Instant {
namespace {

namespace fs = std::filesystem;
using Testing::AnotherProcessCanLock;

// A child process that holds the lock on `path` until release().
class LockingProcess {
 public:
  explicit LockingProcess(const fs::path& path) {
    int toChild[2];
    int fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) throw std::runtime_error("pipe");
    child_ = fork();
    if (child_ == 0) {
      ::close(toChild[1]);
      ::close(fromChild[0]);
      const int fd = ::open(path.c_str(), O_RDWR);
      struct flock request {};
      request.l_type = F_WRLCK;
      request.l_whence = SEEK_SET;
      const char locked = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &request) == 0 ? 'y' : 'n';
      (void)!::write(fromChild[1], &locked, 1);
      char ignored;
      (void)!::read(toChild[0], &ignored, 1);
      _exit(0);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    release_ = toChild[1];
    char locked = 'n';
    (void)!::read(fromChild[0], &locked, 1);
    ::close(fromChild[0]);
    locked_ = locked == 'y';
  }
  ~LockingProcess() { release(); }
  bool locked() const { return locked_; }
  void release() {
    if (child_ <= 0) return;
    ::close(release_);
    ::waitpid(child_, nullptr, 0);
    child_ = -1;
  }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

// The store's folder as a pipeline holds it; each pipeline has its own.
std::shared_ptr<StoreFolder> Store(const fs::path& folder) {
  return std::make_shared<StoreFolder>(Core::UserFolder(folder, {}));
}

class FileLockTest : public ::testing::Test {
 protected:
  Orvane::Test::TempEnvironment environment;
  fs::path folder = environment.root() / "store";
  fs::path lockFile = folder / "orvane_statistics";
};

TEST_F(FileLockTest, CreatesAnEmptyPrivateLockFileAndTakesNothingYet) {
  FileLock lock(Store(folder));
  EXPECT_EQ(fs::file_size(lockFile), 0u);
  EXPECT_EQ(fs::status(lockFile).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(AnotherProcessCanLock(lockFile));
  EXPECT_TRUE(lock.tryLock());
  EXPECT_FALSE(AnotherProcessCanLock(lockFile));
}

TEST_F(FileLockTest, WaitsForAnotherProcessToLetGo) {
  FileLock lock(Store(folder));
  LockingProcess other(lockFile);
  ASSERT_TRUE(other.locked());
  EXPECT_FALSE(lock.tryLock());
  other.release();
  EXPECT_TRUE(lock.tryLock());
}

TEST_F(FileLockTest, TheLastHolderOrUnlockLetsOtherProcessesIn) {
  {
    FileLock lock(Store(folder));
    ASSERT_TRUE(lock.tryLock());
    lock.unlock();
    EXPECT_TRUE(AnotherProcessCanLock(lockFile));
    ASSERT_TRUE(lock.tryLock());
  }
  EXPECT_TRUE(AnotherProcessCanLock(lockFile));
}

// A new pipeline's lock takes over from the old one without a moment in which another process
// could step in, and only one of them sends at a time.
TEST_F(FileLockTest, ALockMadeWhileAnotherIsHeldTakesItOver) {
  auto old = std::make_unique<FileLock>(Store(folder));
  ASSERT_TRUE(old->tryLock());
  FileLock replacement(Store(folder));
  EXPECT_FALSE(replacement.tryLock());
  old.reset();
  EXPECT_FALSE(AnotherProcessCanLock(lockFile));
  EXPECT_TRUE(replacement.tryLock());
  EXPECT_FALSE(AnotherProcessCanLock(lockFile));
}

TEST_F(FileLockTest, ARemovedLockFileIsMadeAgainAndLocked) {
  FileLock lock(Store(folder));
  ASSERT_TRUE(lock.tryLock());
  fs::remove_all(folder);
  EXPECT_TRUE(lock.tryLock());
  ASSERT_TRUE(fs::exists(lockFile));
  EXPECT_FALSE(AnotherProcessCanLock(lockFile));
}

// A cleaner's removal still under way: the folder held anew is gone again before the lock file is
// opened in it, at construction and later. The lock is made and taken all the same.
TEST_F(FileLockTest, AFolderGoneRightAfterItsCheckStillGetsItsLockFile) {
  Orvane::Test::LogCapture log;
  Testing::CleanerAtHold cleaner(folder, folder);
  cleaner.strikeNext(2);
  std::unique_ptr<FileLock> lock;
  ASSERT_NO_THROW(lock = std::make_unique<FileLock>(cleaner.folder()));
  EXPECT_TRUE(lock->tryLock());
  fs::remove_all(folder);
  cleaner.strikeNext(2);
  EXPECT_TRUE(lock->tryLock());
  EXPECT_EQ(cleaner.struck(), 4);
  EXPECT_FALSE(AnotherProcessCanLock(lockFile));
  EXPECT_TRUE(log.lines().empty());
}

// A folder that went away and cannot be made again while the run goes on (a file in its place)
// takes no lock, says so once, and is locked again once it can be made.
TEST_F(FileLockTest, AFolderThatCannotBeMadeAgainTakesNoLockAndSaysSoOnce) {
  Orvane::Test::LogCapture log;
  FileLock lock(Store(folder));
  ASSERT_TRUE(lock.tryLock());
  fs::remove_all(folder);
  std::ofstream(folder) << "a file where the folder was";
  EXPECT_FALSE(lock.tryLock());
  EXPECT_FALSE(lock.tryLock());
  EXPECT_EQ(log.linesContaining("Not using the folder").size(), 1u);
  EXPECT_EQ(log.lines().size(), 1u);
  fs::remove(folder);
  EXPECT_TRUE(lock.tryLock());
  EXPECT_FALSE(AnotherProcessCanLock(lockFile));
}

TEST_F(FileLockTest, AFolderThatCannotBeMadeFailsConstruction) {
  std::ofstream(environment.root() / "file") << "x";
  EXPECT_THROW(FileLock(Store(environment.root() / "file" / "store")), std::runtime_error);
}

}  // namespace
}  // namespace Orvane::Tracking::Instant
