/*
 * Checks three small queries about the machine against what the system itself reports or against
 * fixed answers for 64-bit Linux. The disc space tests start a log capture before the call,
 * because the logged line is part of the behaviour they check. A path that cannot be examined must
 * yield the largest 64-bit number.
 */
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <limits>
#include <string>

#include "src/utils/DiscSpace.h"
#include "src/utils/ExecutablePath.h"
#include "src/utils/OsFacts.h"
#include "tests/src/utils/UtilsFixtures.h"

namespace Orvane {
namespace {

using Test::HasLine;
using Test::LogCapture;
using Test::ScratchFolder;

TEST(DiskSpaceTest, MissingPathGivesAllOnesAndAnInfoLine) {
  LogCapture log;
  EXPECT_EQ(Util::GetDiscSpaceAvailableBytes("/nonexistent/folder"),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(HasLine(log, 'I', "Evaluating free space of the file system failed"));
  EXPECT_FALSE(HasLine(log, 'W', "Evaluating free space"));
}

TEST(DiskSpaceTest, ExistingPathGivesTheSpaceFreeToUsersAndLogsIt) {
  ScratchFolder folder;
  LogCapture log;
  const auto available = Util::GetDiscSpaceAvailableBytes(folder.path().string());
  struct statvfs info {};
  ASSERT_EQ(statvfs(folder.path().c_str(), &info), 0);
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize bytes.
  const double expected = static_cast<double>(info.f_bavail) * info.f_frsize;
  // Other programs may write between the two measurements, so they may differ by 256 MiB.
  EXPECT_NEAR(static_cast<double>(available), expected, 256.0 * 1024 * 1024);
  EXPECT_TRUE(HasLine(log, 'I',
                      "Path \"\"" + folder.path().string() + "\"\" has " +
                          std::to_string(available) + " bytes available"));
}

TEST(OsFactsTest, LinuxOfSixtyFourBitsWithoutEdition) {
  EXPECT_EQ(Util::OSName(), "Linux");
  EXPECT_EQ(Util::OSEdition(), "");
  EXPECT_EQ(Util::OSBits(), "64");
}

TEST(ExecutablePathTest, IsTheRunningProgram) {
  EXPECT_EQ(Util::GetExecutablePath(), std::filesystem::read_symlink("/proc/self/exe").string());
}

}  // namespace
}  // namespace Orvane
