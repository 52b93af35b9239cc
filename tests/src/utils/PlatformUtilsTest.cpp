/*
 * Checks the platform helpers of Util against temporary folders, test-made environment variables
 * and, for one lock test, a forked process. The volume tests turn a report text into records with
 * ParseVolumesInfo and pass them to GetDistribNameFromVolumes, which picks the image mounted at
 * the installer volume or at the given AppImage folder. Other groups read resources and licence
 * texts from a folder, compare free space with statvfs and take named file locks. Where log lines
 * are checked, a LogCapture is created before the call under test. The locale lives in
 * process-wide settings, so the fixture that sets it clears it again.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <limits>

#include "platform/os/VolumeReport.h"
#include "src/utils/DistributionTags.h"
#include "src/utils/PlatformUtils.h"
#include "src/utils/Settings.h"
#include "tests/src/utils/UtilsFixtures.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane {
namespace {

using Test::HasLine;
using Test::LogCapture;
using Test::ScratchFolder;

// A line without a colon ends a record, which is how this one splits the framework entry from the
// image entry in the first report below.
const std::string kSeparatorLine = "================================================";
// The spaces matter: the mount table further down writes them as \040, so the name matches only
// after those escapes are decoded.
const std::string kMount = "/media/u/Orvane Framewright Installer";

// Makes one record in the form of the report: an image-path line, then device, file system and
// mount point separated by tabs. The mount point has no key in the text; the parser stores it
// under mount-point.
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
  // The empty second argument leaves the installer volume as the only place to match. Folder and
  // last extension are cut, so /home/u/Downloads/Orvane_Setup_W12_.dmg gives Orvane_Setup_W12_.
  EXPECT_EQ(Util::GetDistribNameFromVolumes(records, ""), "Orvane_Setup_W12_");
}

TEST(VolumesReportTest, RecordRules) {
  const auto records = Util::ParseVolumesInfo(
      "a : 1\n"
      "a : 2\n"     // the first value of a key stays
      "  : ends\n"  // an empty key ends the record
      "b :  spaced value \n"
      "no colon here\n"  // ends the record
      "c: 3");
  // The empty key closes the record a=1, the line without a colon closes b, and the end of the
  // text closes c, although no line break or separator follows it.
  ASSERT_EQ(records.size(), 3u);
  auto record = records.begin();
  EXPECT_EQ(record->at("a"), "1");
  // Blanks around the value and after the key are cut, while the one between the two words stays.
  EXPECT_EQ((++record)->at("b"), "spaced value");
  EXPECT_EQ((++record)->at("c"), "3");
}

// One row of the table below. The name becomes part of the test name, so it must be unique and
// made of letters, digits or underscores.
struct DistribCase {
  const char* name;
  std::string report;
  std::string appDir;
  std::string expected;
};

// Lets GoogleTest report a failing row by its short name instead of dumping the struct. It is
// found by argument-dependent lookup, so it has to stay in the namespace of DistribCase.
void PrintTo(const DistribCase& c, std::ostream* os) { *os << c.name; }

class DistribNameTest : public ::testing::TestWithParam<DistribCase> {};

TEST_P(DistribNameTest, TakesTheImageMountedAtTheInstallerVolume) {
  EXPECT_EQ(
      Util::GetDistribNameFromVolumes(Util::ParseVolumesInfo(GetParam().report), GetParam().appDir),
      GetParam().expected);
}

// The mount point is compared as a whole, so a volume with " 1" appended does not count. Only the
// last extension is cut, and a dot in a folder name is no extension: /d.x/Orvane_Setup keeps its
// full name. The row with /home/dev/ makes sure that "/dev/" inside an image path is not read as
// the start of a device line. No match, and a match without an image path, both give an empty
// name.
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
  // In each valid row the fifth field is the mount point, and the file system and source follow
  // the lone dash. The last row has no such fields and must be passed over without losing the
  // others.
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
  // Gives loop5 a backing file on purpose: loop5x, loop5p and loop are left out because their
  // names are not loop devices or partitions, not because the lookup finds nothing. For loop2 it
  // is the other way round, a good name without a backing file.
  root.write("sys/block/loop5/loop/backing_file", "/home/u/not-a-loop-source.img\n");
  root.write("sys/block/loop0/loop/backing_file", "/home/u/My Downloads/Orvane_Setup_W9_.img\n");
  // The kernel adds " (deleted)" to the path of a removed file; the expected record has it cut
  // off. The mount source is loop1p1, so the partition suffix must lead back to loop1.
  root.write("sys/block/loop1/loop/backing_file", "/home/u/old.iso (deleted)\n");
  const std::string report = Core::VolumeReport::Build(
      {mountInfo, root.path() / "sys/block", "/home/u/Orvane_Setup_W5_.AppImage", "/tmp/.mount_x"});

  const auto records = Util::ParseVolumesInfo(report);
  std::vector<std::pair<std::string, std::string>> images;
  for (const auto& record : records) {
    // Records without an image are skipped. One with an image must also have a mount point, since
    // at() throws when the key is absent.
    if (record.count("image-path"))
      images.emplace_back(record.at("image-path"), record.at("mount-point"));
  }
  // Vectors compare in order, so this also fixes the sequence: the AppImage first, then the loop
  // images as the mount table lists them.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"/home/u/Orvane_Setup_W5_.AppImage", "/tmp/.mount_x"},
      {"/home/u/My Downloads/Orvane_Setup_W9_.img", kMount},
      {"/home/u/old.iso", "/mnt/other"}};
  EXPECT_EQ(images, expected);
  EXPECT_EQ(Util::GetDistribNameFromVolumes(records, ""), "Orvane_Setup_W9_");
  // The same records give another name once a folder is passed, because the AppImage is the one
  // mounted there.
  EXPECT_EQ(Util::GetDistribNameFromVolumes(records, "/tmp/.mount_x"), "Orvane_Setup_W5_");
}

TEST(VolumeReportBuildTest, NameWithALineBreakCannotForgeAnImageAtTheInstallerVolume) {
  ScratchFolder root;
  // Decoded, \012 is a line break, \011 a tab and \040 a space, so this single mount point would
  // spell a complete second record: an image path and a device line ending in the installer
  // volume. The report has to keep it from being parsed that way.
  const auto mountInfo = root.write(
      "proc/self/mountinfo",
      "40 22 7:0 / "
      "/media/u/x\\012\\012image-path\\040:\\040/d/Setup_W6_.dmg\\012/dev/loop9\\011squashfs"
      "\\011/media/u/Orvane\\040Framewright\\040Installer ro - squashfs /dev/loop0 ro\n");
  root.write("sys/block/loop0/loop/backing_file", "/home/u/other.img\n");
  const auto records = Util::ParseVolumesInfo(
      Core::VolumeReport::Build({mountInfo, root.path() / "sys/block", "", ""}));
  // Neither name may come out: Setup_W6_ exists only inside a mount point, and other.img is not
  // mounted at the installer volume.
  EXPECT_EQ(Util::GetDistribNameFromVolumes(records, ""), "");
}

// The running program's own report: an AppImage names the distribution through its environment.
TEST(DistribNameOfThisRunTest, ComesFromTheAppImageAndCarriesTheTags) {
  Orvane::Test::TempEnvironment environment;
  // One name feeds all the checks below: W77 yields the visitor ID 77, STGqa the staging value qa,
  // and SetupE the browser.
  environment.set("APPIMAGE", "/home/u/Orvane_SetupE_W77_STGqa_.AppImage");
  environment.set("APPDIR", "/tmp/.mount_Orvane7");
  EXPECT_EQ(Util::GetDistribName(), "Orvane_SetupE_W77_STGqa_");
  EXPECT_EQ(Util::GetTaggedValueFromFilename(Util::GetVisitorIDTag()), "77");
  EXPECT_EQ(Util::GetTaggedValueFromFilename(Util::GetStagingTag()), "qa");
  EXPECT_EQ(Util::GetPreferredBrowserInfo(),
            Util::PreferredBrowserInfo("Microsoft Edge", "SetupE"));
}

TEST(BrowserTest, FirstTagInKeyOrderWins) {
  using Info = Util::PreferredBrowserInfo;
  // SetupS stands first in the name, yet SetupC wins, so the order of the keys decides and not the
  // position in the text.
  EXPECT_EQ(Util::GetPreferredBrowserInfoFromName("Orvane_SetupS_SetupC_W1_"),
            Info("Google Chrome", "SetupC"));
  EXPECT_EQ(Util::GetPreferredBrowserInfoFromName("SetupF"), Info("firefox", "SetupF"));
  // The tag is found anywhere in the name, with no underscore needed around it.
  EXPECT_EQ(Util::GetPreferredBrowserInfoFromName("xSetupYx"), Info("Yandex", "SetupY"));
  EXPECT_EQ(Util::GetPreferredBrowserInfoFromName("Orvane_Setup_W1_"), Info());
  // Matching is case-sensitive, so a lower-case tag gives the default-constructed info, the same
  // as no tag.
  EXPECT_EQ(Util::GetPreferredBrowserInfoFromName("setupc"), Info());
  EXPECT_EQ(Util::GetPreferredBrowserFromTagLetter("C"), "");
}

TEST(ResourceTest, ReadsTheDefaultConfigurationAndRefusesOtherIds) {
  ScratchFolder folder;
  // The length 13 covers ten bytes of JSON, the embedded zero, the x and the literal's own closing
  // zero. Without the explicit length the string would stop at the first zero and the test could
  // not tell whether the reader handles binary data.
  folder.write("default.json", std::string("{\"data\":1}\0x", 13));
  const boost::filesystem::path dir = folder.path().string();
  const auto bytes = Util::ReadResourceFrom(dir, "IDR_DEFAULT_CFG");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("{\"data\":1}\0x", 13));

  LogCapture log;
  // An unknown ID is refused even though default.json exists, and the error line names the folder
  // instead of a file.
  EXPECT_TRUE(Util::ReadResourceFrom(dir, "IDR_OTHER").empty());
  EXPECT_EQ(log.linesContaining("Failed to open file : "),
            std::vector<std::string>{"E Failed to open file : " + dir.string()});
  EXPECT_TRUE(Util::ReadResourceFrom(dir / "missing", "IDR_DEFAULT_CFG").empty());
  EXPECT_TRUE(HasLine(log, 'E', "Failed to open file : " + (dir / "missing").string()));
}

// What cannot be a resource reads as empty with the error line, never as an exception.
TEST(ResourceTest, FolderOrHugeFileReadsAsEmpty) {
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* line;
  } cases[] = {
      {"folder", [](const auto& file) { std::filesystem::create_directory(file); },
       "Failed to open file : "},
      {"file of 1 TiB",
       [](const auto& file) {
         // The file has to exist before resize_file can grow it. Where the file system supports
         // sparse files, the 2^40 bytes take almost no disk space.
         std::ofstream(file).put('x');
         std::filesystem::resize_file(file, std::uintmax_t{1} << 40);
       },
       "Failed to read file: "},
  };
  for (const auto& c : cases) {
    ScratchFolder folder;
    c.make(folder.path() / "default.json");
    // Created anew for each case, so an error line from the earlier case cannot satisfy the check.
    LogCapture log;
    EXPECT_TRUE(Util::ReadResourceFrom(folder.path().string(), "IDR_DEFAULT_CFG").empty())
        << c.name;
    EXPECT_TRUE(HasLine(log, 'E', c.line + (folder.path() / "default.json").string())) << c.name;
  }
}

class EulaTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so a locale set here does not leak into later tests of the
  // same process.
  void TearDown() override { Settings::Unset(Settings::LOCALE); }
  ScratchFolder folder;
  boost::filesystem::path dir() const { return folder.path().string(); }
};

TEST_F(EulaTest, ReadsTheLicenceOfTheCurrentLocale) {
  folder.write("de-DE.txt", "Lizenz");
  folder.write("en-US.txt", "Licence");
  Settings::Set(Settings::LOCALE, "de-DE");
  EXPECT_EQ(Util::ReadEulaLocalizedFrom(dir()), "Lizenz");
}

TEST_F(EulaTest, MissingLicenceFallsBackToEnglishThenEmpty) {
  folder.write("en-US.txt", "Licence");
  Settings::Set(Settings::LOCALE, "fr-FR");
  LogCapture log;
  EXPECT_EQ(Util::ReadEulaLocalizedFrom(dir()), "Licence");
  // The fallback is not silent: the info line names the file of the wanted locale, not the English
  // one that was read.
  EXPECT_TRUE(HasLine(log, 'I', "Can't find EULA file '" + (dir() / "fr-FR.txt").string() + "'"));
  Settings::Unset(Settings::LOCALE);
  EXPECT_EQ(Util::ReadEulaLocalizedFrom(dir()), "Licence");  // ".txt" is missing
  std::filesystem::remove(folder.path() / "en-US.txt");
  EXPECT_EQ(Util::ReadEulaLocalizedFrom(dir()), "");
}

TEST(DiskSpaceTest, MissingPathGivesAllOnesAndAnInfoLine) {
  LogCapture log;
  // The largest 64-bit value stands for an unknown size, and no required size can exceed it.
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
  // f_bavail counts the blocks open to unprivileged users in units of f_frsize; f_bfree would
  // include the reserved ones.
  const double expected = static_cast<double>(info.f_bavail) * info.f_frsize;
  // Other processes may write between the two readings, so a difference of up to 256 MiB is
  // accepted.
  EXPECT_NEAR(static_cast<double>(available), expected, 256.0 * 1024 * 1024);
  // The message has two quote marks on each side of the path, and the text must match them
  // exactly.
  EXPECT_TRUE(HasLine(log, 'I',
                      "Path \"\"" + folder.path().string() + "\"\" has " +
                          std::to_string(available) + " bytes available"));
}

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
  // Both locks live in one process, so the exclusion must hold per lock object. A POSIX record
  // lock made with fcntl belongs to the process and would let the second one through.
  EXPECT_FALSE(second->TryLock(0));
  EXPECT_FALSE(second->TryLock(30));
  EXPECT_TRUE(other->TryLock(0));
  first->Unlock();
  EXPECT_TRUE(second->TryLock(0));
  struct stat info {};
  ASSERT_EQ(stat((environment.runtimeDir() / "orvaneframewright.lock").c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner
  // only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(InstanceLockTest, LockHeldByAnotherProcessEndsWithIt) {
  // One pipe carries the child's lock result to the parent, the other keeps the child alive until
  // the parent has made its check.
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  // Empties the stdio buffers before the fork, so that the child does not inherit pending text
  // that could be printed twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    auto lock = Util::CreateMutexInstance("orvaneframewright");
    const char held = lock->Lock() ? 'y' : 'n';
    (void)!write(toParent[1], &held, 1);
    char go;
    (void)!read(toChild[0], &go, 1);
    // Ends the child without running destructors or the rest of the test program. The lock is
    // therefore never released by hand, which leaves the release to the end of the process.
    _exit(0);
  }
  char held = 0;
  // Blocks until the child has tried the lock, so the check below cannot run too early.
  ASSERT_EQ(read(toParent[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');
  auto lock = Util::CreateMutexInstance("orvaneframewright");
  EXPECT_FALSE(lock->TryLock(0));
  (void)!write(toChild[1], "x", 1);
  int status = 0;
  // Without this wait the child might still be running, and still hold the lock, when TryLock is
  // called with no waiting time.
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
         // Changing the owner normally needs root. The second test rules out a run under that same
         // user ID, where the file would be our own.
         return chown(lockFile.c_str(), 65534, 65534) == 0 && geteuid() != 65534;
       }},
      {"folder", [&] { return std::filesystem::create_directory(lockFile); }},
  };
  for (const auto& c : cases) {
    // The cases share one path and the last plants a folder. remove_all deletes a symbolic link
    // itself and does not follow it to the target.
    std::filesystem::remove_all(lockFile);
    if (!c.plant()) {
      std::cerr << c.name << ": skipped, needs root to plant\n";
      continue;
    }
    LogCapture log;
    auto lock = Util::CreateMutexInstance("orvaneframewright");
    EXPECT_TRUE(lock->TryLock(0)) << c.name;
    // Even a second acquire on the same object succeeds, since there is no real file lock behind
    // it.
    EXPECT_TRUE(lock->Lock()) << c.name;
    EXPECT_TRUE(HasLine(log, 'W', "Single-instance lock unavailable")) << c.name;
    lock->Unlock();
  }
  std::ifstream kept(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
}

TEST_F(InstanceLockTest, WithoutRuntimeFolderTheSharedFolderNameCarriesTheUser) {
  const std::string missing = (environment.root() / "gone").string();
  // Three ways to have no usable runtime folder: the variable is unset, holds a relative path, or
  // names a folder that does not exist.
  for (const std::optional<std::string>& runtime :
       {std::optional<std::string>(), {"relative"}, std::optional<std::string>(missing)}) {
    environment.set("XDG_RUNTIME_DIR", runtime);
    // Slashes in the name become underscores, giving orvane_.._x, so the dots cannot lead out of
    // the folder.
    auto lock = Util::CreateMutexInstance("orvane/../x");
    EXPECT_TRUE(lock->TryLock(0)) << runtime.value_or("unset");
    // The temporary folder may be shared between users, and the user ID in the name keeps their
    // locks apart.
    EXPECT_TRUE(std::filesystem::exists(environment.tmp() /
                                        ("orvane_.._x-" + std::to_string(geteuid()) + ".lock")));
  }
}

TEST(OsFactsTest, LinuxOfSixtyFourBitsWithoutEdition) {
  EXPECT_EQ(Util::OSName(), "Linux");
  EXPECT_EQ(Util::OSEdition(), "");
  EXPECT_EQ(Util::OSBits(), "64");
}

TEST(ExecutablePathTest, IsTheRunningProgram) {
  // On Linux this link points at the binary of the calling process, which gives a reference
  // independent of the helper.
  EXPECT_EQ(Util::GetExecutablePath(), std::filesystem::read_symlink("/proc/self/exe").string());
}

}  // namespace
}  // namespace Orvane
