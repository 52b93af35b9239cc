/*
 * Checks what the program finds out about its surroundings: the system's name and version, its own
 * bits and architecture, its resources folder and the volume report. Scratch folders stand in for
 * the file system's root or the install prefix where results must not depend on the machine. The
 * kernel fallback and the architecture check use the real one.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/os/AppLocations.h"
#include "platform/os/SystemInfo.h"
#include "platform/os/VolumeReport.h"
#include "tests/support/ScratchFolder.h"

namespace Orvane::Core {
namespace {

using Test::ScratchFolder;

struct OsReleaseCase {
  const char* name;
  std::string file;
  std::string content;
  std::string expectedName;
  std::string expectedVersion;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw parameter.
void PrintTo(const OsReleaseCase& value, std::ostream* out) { *out << value.name; }

class SystemInfoTest : public ::testing::TestWithParam<OsReleaseCase> {};

TEST_P(SystemInfoTest, ReadsNameAndVersion) {
  ScratchFolder root;
  root.write(GetParam().file, GetParam().content);
  const SystemInfo info(root.path());
  EXPECT_EQ(info.name(), GetParam().expectedName);
  // The argument takes the place of the dots: "22.04" with "-" gives "22-04".
  EXPECT_EQ(info.version("-"), GetParam().expectedVersion);
}

// ID wins over NAME whatever their order, and quotes are stripped. The case names become part of
// the test names, so they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, SystemInfoTest,
    ::testing::Values(
        OsReleaseCase{"Debian", "etc/os-release",
                      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                      "VERSION_ID=\"12\"\nID=debian\n",
                      "debian", "12"},
        OsReleaseCase{"Ubuntu", "etc/os-release", "ID=ubuntu\nVERSION_ID=\"22.04\"\n", "ubuntu",
                      "22-04"},
        OsReleaseCase{"UsrLibFallback", "usr/lib/os-release", "ID='fedora'\nVERSION_ID=39\n",
                      "fedora", "39"},
        OsReleaseCase{"NameWhenNoId", "etc/os-release",
                      "NAME=\"Some \\\"OS\\\"\"\nVERSION_ID=1.2.3\n", "Some \"OS\"", "1-2-3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SystemInfoFallbackTest, MissingFileFallsBackToTheKernel) {
  ScratchFolder root;
  const SystemInfo info(root.path());
  EXPECT_EQ(info.name(), "Linux");
  EXPECT_FALSE(info.version(".").empty());
  // Digits and dots alone: a suffix such as "-generic" in the kernel's release would fail here.
  EXPECT_EQ(info.version(".").find_first_not_of("0123456789."), std::string::npos);
}

TEST(SystemInfoFallbackTest, ProgramBitsAndArchitectureOfThisMachine) {
  EXPECT_EQ(AppBits(), "64");
  FILE* pipe = popen("uname -m", "r");
  ASSERT_NE(pipe, nullptr);
  char machine[64] = {};
  ASSERT_NE(fgets(machine, sizeof machine, pipe), nullptr);
  pclose(pipe);
  // fgets keeps the line break that uname prints, hence the one added here.
  EXPECT_EQ(ProcessorArchitecture() + "\n", machine);
}

TEST(AppLocationsTest, PrefersTheInstalledShareFolderElseTheBuildTree) {
  ScratchFolder root;
  const ioPath executable = root.path() / "bin" / "installer";
  // Neither folder exists yet, so the build tree's path is returned without being there.
  EXPECT_EQ(AppLocations::ResourcesFolder(executable), root.path() / "bin" / "resources");
  std::filesystem::create_directories(root.path() / "share" / "orvane-installer");
  EXPECT_EQ(AppLocations::ResourcesFolder(executable), root.path() / "share" / "orvane-installer");
}

TEST(VolumeReportBuildTest, MissingSourcesGiveAnEmptyReport) {
  EXPECT_EQ(VolumeReport::Build({"/nonexistent/mountinfo", "/nonexistent", "", ""}), "");
}

}  // namespace
}  // namespace Orvane::Core
