/*
 * Checks the way from mounted disk images to the distribution name, and from tags in that name to
 * values such as the preferred browser. VolumeReport::Build turns a mountinfo file and the loop
 * devices' backing files into a text report, ParseVolumesInfo cuts the report into records of keys
 * and values, and GetDistribNameFromVolumes picks the record of the wanted mount point. Some tests
 * feed handwritten reports to the later stages, others run the stages in a chain over scratch
 * files that stand in for the system's own.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/VolumeReport.h"
#include "src/utils/DistributionName.h"
#include "src/utils/DistributionTags.h"
#include "src/utils/PreferredBrowser.h"
#include "src/utils/Volumes.h"
#include "tests/src/utils/UtilsFixtures.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane {
namespace {

using Test::ScratchFolder;

// It holds no colon, so the parser ends the current record here, by the rule that RecordRules
// checks.
const std::string kSeparatorLine = "================================================";
const std::string kMount = "/media/u/Orvane Framewright Installer";

// One image as the report lists it. The device line has three fields divided by tabs, and the last
// becomes "mount-point" in the same record as the image path.
std::string Section(const std::string& image, const std::string& mountPoint) {
  return "image-path      : " + image + "\n/dev/loop0\tsquashfs\t" + mountPoint + "\n" +
         kSeparatorLine + "\n";
}

TEST(VolumesReportTest, FourLineReportGivesTwoRecordsAndTheDistributionName) {
  const std::string report = "framework       : 123.4\n" + kSeparatorLine +
                             "\nimage-path      : /home/u/Downloads/Orvane_Setup_W12_.dmg\n"
                             "/dev/loop3\tsquashfs\t" +
                             kMount + "\n";
  const auto records = Util::ParseVolumesInfo(report);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records.front().at("framework"), "123.4");
  EXPECT_EQ(records.back().at("mount-point"), kMount);
  // The name is the image's file name without its folder and extension.
  EXPECT_EQ(Util::GetDistribNameFromVolumes(records, ""), "Orvane_Setup_W12_");
}

TEST(VolumesReportTest, RecordRules) {
  // The last line has no line break after it and no space before its colon, yet it still gives the
  // third record.
  const auto records = Util::ParseVolumesInfo(
      "a : 1\n"
      "a : 2\n"     // the first value of a key stays
      "  : ends\n"  // an empty key ends the record
      "b :  spaced value \n"
      "no colon here\n"  // ends the record
      "c: 3");
  ASSERT_EQ(records.size(), 3u);
  auto record = records.begin();
  EXPECT_EQ(record->at("a"), "1");
  EXPECT_EQ((++record)->at("b"), "spaced value");
  EXPECT_EQ((++record)->at("c"), "3");
}

struct DistribCase {
  const char* name;
  std::string report;
  std::string appDir;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const DistribCase& c, std::ostream* os) { *os << c.name; }

class DistribNameTest : public ::testing::TestWithParam<DistribCase> {};

TEST_P(DistribNameTest, TakesTheImageMountedAtTheInstallerVolume) {
  EXPECT_EQ(
      Util::GetDistribNameFromVolumes(Util::ParseVolumesInfo(GetParam().report), GetParam().appDir),
      GetParam().expected);
}

// The mount point must match in full: kMount with " 1" behind it gives nothing. The extension is
// cut at the last dot of the file name alone, so "Orvane.Setup.v2.dmg" gives "Orvane.Setup.v2",
// and the dot in the folder "/d.x" does not shorten "Orvane_Setup". With an appDir given, the
// image mounted at that folder is the one that counts.
INSTANTIATE_TEST_SUITE_P(
    Table, DistribNameTest,
    ::testing::Values(
        DistribCase{"OtherMountPointIgnored", Section("/d/Setup_W1_.dmg", kMount + " 1"), "", ""},
        DistribCase{"SeveralDots", Section("/d/Orvane.Setup.v2.dmg", kMount), "",
                    "Orvane.Setup.v2"},
        DistribCase{"NoDot", Section("/d.x/Orvane_Setup", kMount), "", "Orvane_Setup"},
        DistribCase{"FirstMatchWins",
                    Section("/d/First_.dmg", kMount) + Section("/d/Second_.dmg", kMount), "",
                    "First_"},
        DistribCase{"DevInImagePathKept", Section("/home/dev/Downloads/Setup_W1_.dmg", kMount), "",
                    "Setup_W1_"},
        DistribCase{"RecordWithoutImagePath",
                    "/dev/loop0\tsquashfs\t" + kMount + "\n" + kSeparatorLine + "\n", "", ""},
        DistribCase{"AppImageFolder", Section("/d/Orvane_Setup_STGb_.AppImage", "/tmp/.mount_Orv1"),
                    "/tmp/.mount_Orv1", "Orvane_Setup_STGb_"},
        DistribCase{"Empty", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VolumeReportBuildTest, ListsLoopImagesAndTheAppImageFromTheSources) {
  ScratchFolder root;
  // Mountinfo writes a space as \040, so the loop0 line decodes to kMount. The partition loop1p1
  // leads to the backing file of loop1, loop2 has no backing file and drops out, and sda1 is no
  // loop device. Some lines lack the optional "shared" field, so the file system type has to be
  // found after the lone hyphen and not at a fixed position.
  const auto mountInfo =
      root.write("proc/self/mountinfo",
                 "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                 "40 22 7:0 / /media/u/Orvane\\040Framewright\\040Installer ro shared:9 - squashfs "
                 "/dev/loop0 ro\n"
                 "41 22 7:1 / /mnt/other ro - iso9660 /dev/loop1p1 ro\n"
                 "42 22 7:2 / /mnt/gone ro - squashfs /dev/loop2 ro\n"
                 "43 22 7:5 / /mnt/a ro - squashfs /dev/loop5x ro\n"
                 "44 22 7:5 / /mnt/b ro - squashfs /dev/loop5p ro\n"
                 "45 22 7:5 / /mnt/c ro - squashfs /dev/loop ro\n"
                 "garbage line\n");
  // Makes a loose reading visible: if "loop5x" or "loop5p" were taken for loop5, this image would
  // turn up in the list.
  root.write("sys/block/loop5/loop/backing_file", "/home/u/not-a-loop-source.img\n");
  root.write("sys/block/loop0/loop/backing_file", "/home/u/My Downloads/Orvane_Setup_W9_.img\n");
  // The suffix marks a backing file that has been removed. It is not part of the path, so
  // "/home/u/old.iso" is expected.
  root.write("sys/block/loop1/loop/backing_file", "/home/u/old.iso (deleted)\n");
  const std::string report = Core::VolumeReport::Build(
      {mountInfo, root.path() / "sys/block", "/home/u/Orvane_Setup_W5_.AppImage", "/tmp/.mount_x"});

  const auto records = Util::ParseVolumesInfo(report);
  std::vector<std::pair<std::string, std::string>> images;
  for (const auto& record : records) {
    if (record.count("image-path"))
      images.emplace_back(record.at("image-path"), record.at("mount-point"));
  }
  // The AppImage comes first, then the loop images in the order of the mountinfo lines.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"/home/u/Orvane_Setup_W5_.AppImage", "/tmp/.mount_x"},
      {"/home/u/My Downloads/Orvane_Setup_W9_.img", kMount},
      {"/home/u/old.iso", "/mnt/other"}};
  EXPECT_EQ(images, expected);
  // The same records give two answers: without an app folder the image at kMount wins, with one
  // the image mounted there.
  EXPECT_EQ(Util::GetDistribNameFromVolumes(records, ""), "Orvane_Setup_W9_");
  EXPECT_EQ(Util::GetDistribNameFromVolumes(records, "/tmp/.mount_x"), "Orvane_Setup_W5_");
}

TEST(VolumeReportBuildTest, NameWithALineBreakCannotForgeAnImageAtTheInstallerVolume) {
  ScratchFolder root;
  // \012 decodes to a line break and \011 to a tab. Copied raw into the report, this one mount
  // point would read as an empty line, an image-path line and a device line at kMount, and the
  // name would come out as "Setup_W6_".
  const auto mountInfo = root.write(
      "proc/self/mountinfo",
      "40 22 7:0 / "
      "/media/u/x\\012\\012image-path\\040:\\040/d/Setup_W6_.dmg\\012/dev/loop9\\011squashfs"
      "\\011/media/u/Orvane\\040Framewright\\040Installer ro - squashfs /dev/loop0 ro\n");
  root.write("sys/block/loop0/loop/backing_file", "/home/u/other.img\n");
  const auto records = Util::ParseVolumesInfo(
      Core::VolumeReport::Build({mountInfo, root.path() / "sys/block", "", ""}));
  EXPECT_EQ(Util::GetDistribNameFromVolumes(records, ""), "");
}

// The running program's own report: an AppImage names the distribution through its environment.
TEST(DistribNameOfThisRunTest, ComesFromTheAppImageAndCarriesTheTags) {
  Orvane::Test::TempEnvironment environment;
  environment.set("APPIMAGE", "/home/u/Orvane_SetupE_W77_STGqa_.AppImage");
  environment.set("APPDIR", "/tmp/.mount_Orvane7");
  EXPECT_EQ(Util::GetDistribName(), "Orvane_SetupE_W77_STGqa_");
  // A value runs from its tag to the next underscore: "_W77_" gives "77" and "_STGqa_" gives "qa".
  EXPECT_EQ(Util::GetTaggedValueFromFilename(Util::GetVisitorIDTag()), "77");
  EXPECT_EQ(Util::GetTaggedValueFromFilename(Util::GetStagingTag()), "qa");
  EXPECT_EQ(Util::GetPreferredBrowserInfo(),
            Util::PreferredBrowserInfo("Microsoft Edge", "SetupE"));
}

TEST(BrowserTest, FirstTagInKeyOrderWins) {
  using Info = Util::PreferredBrowserInfo;
  // SetupS stands first in the name, yet SetupC wins, so the order of the tags decides and not
  // their place in the name. The cases below show that a tag also counts in the middle of a word,
  // and that case matters.
  EXPECT_EQ(Util::GetPreferredBrowserInfoFromName("Orvane_SetupS_SetupC_W1_"),
            Info("Google Chrome", "SetupC"));
  EXPECT_EQ(Util::GetPreferredBrowserInfoFromName("SetupF"), Info("firefox", "SetupF"));
  EXPECT_EQ(Util::GetPreferredBrowserInfoFromName("xSetupYx"), Info("Yandex", "SetupY"));
  EXPECT_EQ(Util::GetPreferredBrowserInfoFromName("Orvane_Setup_W1_"), Info());
  EXPECT_EQ(Util::GetPreferredBrowserInfoFromName("setupc"), Info());
  // A bare letter finds no browser, though the whole tag "SetupC" does.
  EXPECT_EQ(Util::GetPreferredBrowserFromTagLetter("C"), "");
}

}  // namespace
}  // namespace Orvane
