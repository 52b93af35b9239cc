/*
 * Exercises the file helpers on a real scratch folder: atomic replacement, the forms that work
 * from an open folder descriptor, the owner lock, and the making of folder chains and private
 * folders. Each test arranges files, folders or links, runs the helper, then looks at content,
 * mode bits and the names left over. Counting the leftovers is what shows that a temporary file
 * was renamed away or removed. Failures are provoked with entries of the wrong kind, which stop
 * root as well as ordinary users.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/filesystem/AtomicFile.h"
#include "platform/filesystem/FileDescriptor.h"
#include "platform/filesystem/OwnerLock.h"
#include "platform/filesystem/PrivateFolder.h"
#include "platform/filesystem/RegularFileReader.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::Core {
namespace {

namespace fs = std::filesystem;

// lstat describes a link itself and not its target. The mask drops the file type and keeps the
// permission, set-id and sticky bits; the zeroed struct makes a failed call give 0.
mode_t Mode(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

class FileOperationsTest : public ::testing::Test {
 protected:
  fs::path Scratch() const { return environment_.tmp(); }
  // Names in the scratch folder other than `keep`.
  std::size_t OthersThan(const fs::path& keep) const {
    std::size_t count = 0;
    // The comparison adds 1 or 0. Only direct entries count, not what lies in subfolders.
    for (const auto& entry : fs::directory_iterator(Scratch())) count += entry.path() != keep;
    return count;
  }

  Orvane::Test::TempEnvironment environment_;
};

TEST_F(FileOperationsTest, CommittedFileReplacesTheTargetWithItsMode) {
  const auto target = Scratch() / "data.plist";
  std::ofstream(target) << "old";
  AtomicFile file(target);
  file.write("new ");
  file.write("content");
  // Both writes have been made, yet readers of the target still see the old content: only the
  // commit puts the new file in its place.
  EXPECT_EQ(Orvane::Test::ReadFile(target), "old");
  file.commit(0640);
  EXPECT_EQ(Orvane::Test::ReadFile(target), "new content");
  EXPECT_EQ(Mode(target), 0640u);
  EXPECT_EQ(OthersThan(target), 0u);
}

TEST_F(FileOperationsTest, FileDroppedWithoutCommitLeavesTheTargetAndNoTrace) {
  const auto target = Scratch() / "data.plist";
  std::ofstream(target) << "old";
  {
    // The inner scope ends the object's life without a commit, so its destructor has to remove the
    // unfinished file.
    AtomicFile file(target);
    file.write("half");
  }
  EXPECT_EQ(Orvane::Test::ReadFile(target), "old");
  EXPECT_EQ(OthersThan(target), 0u);
}

TEST_F(FileOperationsTest, FailuresThrowAndLeaveTheTarget) {
  // A file where the folder should be: nothing can be created in it.
  const auto blocker = Scratch() / "blocker";
  std::ofstream(blocker) << "x";
  EXPECT_THROW(writeFileAtomically(blocker / "data", "x"), std::system_error);
  // A folder as the target: the rename fails and the new file goes away.
  const auto folder = Scratch() / "folder";
  // The inner folder makes the target non-empty, and its survival shows that the failed rename
  // took nothing away.
  fs::create_directories(folder / "inside");
  EXPECT_THROW(writeFileAtomically(folder, "x"), std::system_error);
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  EXPECT_EQ(OthersThan(folder), 1u);  // the blocker only
}

// The forms that take an open folder keep to it: moving the folder aside and putting a link in its
// place afterwards redirects nothing, and a link under the target's name is replaced, never
// followed.
TEST_F(FileOperationsTest, FolderFormsKeepToTheFolderOpened) {
  const fs::path folder = Scratch() / "held";
  const fs::path elsewhere = Scratch() / "elsewhere";
  fs::create_directories(folder);
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "victim") << "victim";
  fs::create_symlink(elsewhere / "victim", folder / "data");
  // Opened before the swap below. A descriptor stays with the folder itself when that folder is
  // renamed, so it later means "aside" while the path "held" leads to "elsewhere".
  const FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(opened.valid());
  EXPECT_EQ(ReadRegularFileAt(opened.get(), "data", 100, FollowLinks::No).outcome,
            RegularFileRead::Outcome::OpenFailed);
  fs::rename(folder, Scratch() / "aside");
  fs::create_directory_symlink(elsewhere, folder);

  // The name "data" is still a link to the victim here. The commit must put a file in place of the
  // link; writing through it would change the victim.
  AtomicFile file(opened.get(), "data");
  file.write("new");
  file.commit();
  OwnerLock lock(opened.get(), "owner.lock");
  EXPECT_EQ(ReadRegularFileAt(opened.get(), "data", 100, FollowLinks::No).text, "new");

  EXPECT_EQ(Orvane::Test::ReadFile(Scratch() / "aside" / "data"), "new");
  EXPECT_TRUE(fs::exists(Scratch() / "aside" / "owner.lock"));
  lock.disown();
  EXPECT_FALSE(fs::exists(Scratch() / "aside" / "owner.lock"));
  EXPECT_EQ(Orvane::Test::ReadFile(elsewhere / "victim"), "victim");
  // One entry, the victim, means that neither the lock nor a temporary file was made behind the
  // swapped path.
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), {}), 1);
}

TEST_F(FileOperationsTest, FolderChainCreatesPrivateFoldersAndKeepsExistingOnes) {
  const auto existing = Scratch() / "a";
  fs::create_directories(existing);
  ::chmod(existing.c_str(), 0755);
  createFolderChain(existing / "b" / "c");
  EXPECT_TRUE(fs::is_directory(existing / "b" / "c"));
  EXPECT_EQ(Mode(existing), 0755u);
  // No bit for group or others on a folder the call made itself, while the one that was there
  // before keeps its 0755.
  EXPECT_EQ(Mode(existing / "b") & 0077, 0u);
  EXPECT_NO_THROW(createFolderChain(existing / "b" / "c"));
}

TEST_F(FileOperationsTest, FolderChainBlockedByAFileNamesThePart) {
  std::ofstream(Scratch() / "file") << "x";
  // Caught by hand because the message matters: it must name "file/sub", the part that could not
  // be made. FAIL covers the case where nothing is thrown.
  try {
    createFolderChain(Scratch() / "file" / "sub");
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find((Scratch() / "file" / "sub").string()), std::string::npos)
        << e.what();
  }
}

TEST_F(FileOperationsTest, PrivateFolderIsNeverAdopted) {
  const auto folder = Scratch() / "mine";
  std::error_code error;
  ASSERT_TRUE(createPrivateFolder(folder, error)) << error.message();
  EXPECT_EQ(Mode(folder), 0700u);
  // Even the caller's own folder with the right mode is turned down, so success means that the
  // folder is new. A file or a link to a folder under the name is turned down as well.
  EXPECT_FALSE(createPrivateFolder(folder, error));
  EXPECT_EQ(error, std::errc::file_exists);
  std::ofstream(Scratch() / "file") << "x";
  EXPECT_FALSE(createPrivateFolder(Scratch() / "file", error));
  const auto link = Scratch() / "link";
  fs::create_directory_symlink(folder, link);
  EXPECT_FALSE(createPrivateFolder(link, error));
}

TEST_F(FileOperationsTest, UniquePrivateFoldersAreNewEachTime) {
  const auto one = createUniquePrivateFolder(Scratch(), "Run-");
  const auto two = createUniquePrivateFolder(Scratch(), "Run-");
  EXPECT_NE(one, two);
  EXPECT_EQ(one.parent_path(), Scratch());
  EXPECT_TRUE(one.filename().string().starts_with("Run-"));
  EXPECT_EQ(Mode(one), 0700u);
  // A missing parent is an error: unlike createFolderChain, this call does not make the folders
  // above.
  EXPECT_THROW(createUniquePrivateFolder(Scratch() / "missing" / "deeper", "Run-"),
               std::system_error);
}

}  // namespace
}  // namespace Orvane::Core
