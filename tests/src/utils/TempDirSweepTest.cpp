#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/filesystem/FolderOwnership.h"
#include "src/utils/TempDir.h"
#include "tests/src/utils/UtilsFixtures.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane {
namespace {

namespace fs = std::filesystem;

using Orvane::Test::RunInChild;

constexpr const char* kPartialDownload = "product.dmg.part.Ab12Cd";
constexpr uid_t kNobody = 65534;

// An installer-like process: it makes its temporary folder through the program's own code, leaves
// a partial download in it, and lives until it is killed.
class FolderOwner {
 public:
  enum class Folder { Swept, Kept };

  explicit FolderOwner(Folder kind) {
    int report[2];
    if (pipe(report) != 0) return;
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      ::close(report[0]);
      Live(report[1], kind);
    }
    ::close(report[1]);
    char c;
    while (read(report[0], &c, 1) == 1 && c != '\n') folder_ += c;
    ::close(report[0]);
  }
  ~FolderOwner() { kill(); }
  FolderOwner(const FolderOwner&) = delete;
  FolderOwner& operator=(const FolderOwner&) = delete;

  // kill -9: the process gets no chance to clean up.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  const fs::path& folder() const { return folder_; }

 private:
  [[noreturn]] static void Live(int report, Folder kind) {
    try {
      const fs::path folder = Util::GetTempDir().string();
      if (kind == Folder::Kept) Util::KeepTempDir();
      std::ofstream(folder / kPartialDownload) << std::string(1 << 16, 'x');
      const std::string line = folder.string() + "\n";
      if (write(report, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
    } catch (...) {
      _exit(1);
    }
    for (;;) pause();
  }

  pid_t pid_ = -1;
  fs::path folder_;
};

// A folder shaped like an abandoned one: a lock file that nobody holds.
fs::path UnheldFolder(const fs::path& folder) {
  fs::create_directories(folder);
  std::ofstream(folder / Core::FolderOwnership::kLockFile) << "";
  return folder;
}

void Sweep() {
  EXPECT_TRUE(RunInChild([] {
    Util::RemoveAbandonedTempDirs();
    return true;
  }));
}

TEST(TempDirSweepTest, RemovesTheFoldersOfKilledInstallersAndNothingElse) {
  Orvane::Test::TempEnvironment environment;
  const fs::path tmp = environment.tmp();
  FolderOwner killed(FolderOwner::Folder::Swept);
  FolderOwner running(FolderOwner::Folder::Swept);
  FolderOwner killedKept(FolderOwner::Folder::Kept);
  for (const auto* owner : {&killed, &running, &killedKept}) {
    ASSERT_TRUE(fs::exists(owner->folder() / kPartialDownload)) << owner->folder();
  }
  killed.kill();
  killedKept.kill();

  // Folders no sweep may take for abandoned ones.
  const struct {
    const char* name;
    fs::path folder;
  } spared[] = {
      // No lock file: an older installer's, or one whose owner is just making it.
      {"no lock file", tmp / "WebInstaller-1"},
      {"not our name", UnheldFolder(tmp / "WebInstaller-7x")},
      {"another program's", UnheldFolder(tmp / "Other-8")},
      {"a link", tmp / "WebInstaller-9"},
      {"a lock file that is a link", tmp / "WebInstaller-10"},
  };
  fs::create_directories(spared[0].folder);
  const fs::path target = UnheldFolder(environment.root() / "target");
  fs::create_directory_symlink(target, spared[3].folder);
  fs::create_directories(spared[4].folder);
  fs::create_symlink(target / Core::FolderOwnership::kLockFile,
                     spared[4].folder / Core::FolderOwnership::kLockFile);
  // Another user's (CI runs as root, who can make one).
  const fs::path foreign = UnheldFolder(tmp / "WebInstaller-11");
  const bool haveForeign =
      chown(foreign.c_str(), kNobody, kNobody) == 0 &&
      chown((foreign / Core::FolderOwnership::kLockFile).c_str(), kNobody, kNobody) == 0;

  Sweep();

  EXPECT_FALSE(fs::exists(fs::symlink_status(killed.folder())));
  EXPECT_TRUE(fs::exists(running.folder() / kPartialDownload));
  EXPECT_TRUE(fs::exists(killedKept.folder() / kPartialDownload));
  for (const auto& c : spared) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(c.folder))) << c.name;
  }
  EXPECT_TRUE(fs::exists(target / Core::FolderOwnership::kLockFile));
  if (haveForeign) {
    EXPECT_TRUE(fs::exists(foreign));
  }
}

// The lock outlives nothing: once the running owner is killed too, the next sweep takes its folder.
TEST(TempDirSweepTest, AFolderIsSweptOnlyOnceItsOwnerIsGone) {
  Orvane::Test::TempEnvironment environment;
  FolderOwner owner(FolderOwner::Folder::Swept);
  ASSERT_FALSE(owner.folder().empty());
  Sweep();
  EXPECT_TRUE(fs::exists(owner.folder() / kPartialDownload));
  owner.kill();
  Sweep();
  EXPECT_FALSE(fs::exists(owner.folder()));
}

// A root run whose TMPDIR is in another user's folder never sweeps there: the user could re-point
// what root removes by path. The same folder of root's is swept.
TEST(TempDirSweepTest, NothingIsSweptInAFolderThatAnotherUserControls) {
  Orvane::Test::TempEnvironment environment;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
  FolderOwner killed(FolderOwner::Folder::Swept);
  ASSERT_TRUE(fs::exists(killed.folder() / kPartialDownload));
  killed.kill();
  ASSERT_EQ(chown(environment.tmp().c_str(), kNobody, kNobody), 0);

  Sweep();
  EXPECT_TRUE(fs::exists(killed.folder() / kPartialDownload));

  ASSERT_EQ(chown(environment.tmp().c_str(), 0, 0), 0);
  Sweep();
  EXPECT_FALSE(fs::exists(killed.folder()));
}

}  // namespace
}  // namespace Orvane
