/*
 * Checks that temporary names are handed out inside a fresh private folder, made in the first
 * candidate that can hold one and removed with its content when the object goes. The scratch
 * folder supplies a plain file as a candidate that must be passed over.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/filesystem/PrivateTempNames.h"
#include "tests/support/ScratchFolder.h"

namespace Orvane {
namespace {

using Orvane::Test::ScratchFolder;

namespace fs = std::filesystem;

class PrivateTempNamesTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch_.write("file", "x");  // a candidate that cannot hold a folder
  }

  ScratchFolder scratch_{"temp-names"};
  // Declared after the scratch folder because it takes its path from it.
  const fs::path root_ = scratch_.path();
};

TEST_F(PrivateTempNamesTest, NamesLieInAPrivateFolderOfTheFirstCandidateThatTakesIt) {
  fs::path folder;
  {
    PrivateTempNames names({root_ / "file", root_});
    const std::optional<std::string> first = names.next("prefix-");
    const std::optional<std::string> second = names.next("prefix-");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    folder = fs::path(*first).parent_path();
    EXPECT_EQ(folder.parent_path(), root_);
    EXPECT_EQ(fs::path(*second).parent_path(), folder);
    EXPECT_EQ(fs::path(*first).filename().string().rfind("prefix-", 0), 0u);
    // Six characters follow the prefix: "prefix-" has 7, so the file name has 13.
    EXPECT_EQ(fs::path(*first).filename().string().size(), std::string("prefix-").size() + 6);

    struct stat status {};
    ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(status.st_uid, ::geteuid());
    // Only a name is given; making the file is left to the caller.
    EXPECT_FALSE(fs::exists(*first));
    std::ofstream(*first) << "left behind";
  }
  EXPECT_FALSE(fs::exists(folder)) << "the folder goes with what was left in it";
}

TEST_F(PrivateTempNamesTest, NoNameWithoutAFolder) {
  // One candidate is a file and the other does not exist; the latter is not created to serve a
  // name.
  PrivateTempNames names({root_ / "file", root_ / "missing"});
  EXPECT_EQ(names.next("p"), std::nullopt);
}

}  // namespace
}  // namespace Orvane
