#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/exception/get_error_info.hpp>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>

#include "Keel/IO/VolumeUtilities.h"
#include "platform/base/PlatformException.h"
#include "platform/filesystem/FileBirthTime.h"
#include "tests/Keel/IO/PipeFixtures.h"

namespace Orvane::Core {
namespace {

namespace fs = std::filesystem;
using Orvane::Test::PrivateFolder;

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A machine of fixture files: a mount table whose volumes live in a real folder, and the kernel's
// and udev's device records.
class VolumeFixtureTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = folder_.path();
    volumes_ = root_ / "Volumes";
    const std::string v = volumes_.string();
    WriteFile(root_ / "mountinfo",
              "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
              "40 22 8:17 / " +
                  v +
                  "/Data rw - ext4 /dev/sdb1 rw\n"
                  "41 22 8:18 / " +
                  v +
                  "/DataBackup rw - ext4 /dev/sdb2 rw\n"
                  "42 22 0:50 / " +
                  v +
                  "/Share rw - nfs server:/export rw\n"
                  "43 22 11:0 / " +
                  v +
                  "/My\\040DVD ro - udf /dev/sr0 ro\n"
                  "44 22 11:1 / " +
                  v +
                  "/Audio ro - iso9660 /dev/sr1 ro\n"
                  "45 22 7:0 / " +
                  root_.string() +
                  "/mnt/Elsewhere rw - ext4 /dev/loop0 rw\n"
                  "this line does not parse\n");
    const fs::path block = root_ / "sys" / "class" / "block";
    const fs::path udev = root_ / "udev";
    WriteFile(block / "sr0" / "dev", "11:0\n");
    WriteFile(block / "sr1" / "dev", "11:1\n");
    WriteFile(block / "sdb1" / "dev", "8:17\n");
    WriteFile(udev / "b11:0", "S:cdrom\nE:ID_CDROM=1\nE:ID_CDROM_MEDIA_DVD=1\n");
    WriteFile(udev / "b11:1", "E:ID_CDROM=1\nE:ID_CDROM_MEDIA_CD=1\n");
    WriteFile(udev / "b8:17", "E:ID_FS_TYPE=ext4\n");
    for (const char* name : {"Data/inside", "DataBackup", "My DVD/VIDEO_TS", "Audio", "Share"}) {
      fs::create_directories(volumes_ / name);
    }
    sources_ = {root_ / "mountinfo", v + "/", {block, udev}};
  }

  std::string Volume(const std::string& rest) const { return (volumes_ / rest).string(); }

  PrivateFolder folder_;
  fs::path root_;
  fs::path volumes_;
  VolumeSources sources_;
};

TEST_F(VolumeFixtureTest, FindsTheDeviceOfTheFirstLocalVolumeThatBeginsThePath) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {Volume("Data/inside/file"), "sdb1"},
      // A plain text prefix: Data comes first and also begins DataBackup's paths.
      {Volume("DataBackup/file"), "sdb1"},
      {Volume("My DVD/VIDEO_TS"), "sr0"},
      {Volume("Share/file"), ""},                             // a network volume
      {(root_ / "mnt" / "Elsewhere" / "file").string(), ""},  // not in the volumes root
      {"/home/user/file", ""},
  };
  for (const auto& [path, device] : cases) {
    EXPECT_EQ(DetermineDeviceIdForVolume(path, sources_), device) << path;
  }
  EXPECT_EQ(ObtainFullBSDDevicePathForVolumePath(Volume("My DVD/x"), true, sources_), "/dev/rsr0");
  EXPECT_EQ(ObtainFullBSDDevicePathForVolumePath(Volume("My DVD/x"), false, sources_), "/dev/sr0");
  EXPECT_EQ(ObtainFullBSDDevicePathForVolumePath("/home/user", true, sources_), "");
}

TEST_F(VolumeFixtureTest, TellsDvdMediaFromOtherDevices) {
  const std::vector<std::pair<std::string, bool>> devices = {
      {"sr0", true},
      {"sr1", false},
      {"sdb1", false},
      {"sdz9", false},
      // Names that would reach outside the device records are no devices.
      {"../sr0", false},
      {"..", false},
      {"sr0/../sr0", false}};
  for (const auto& [device, dvd] : devices) {
    EXPECT_EQ(IsDeviceDVDWithDeviceId(device, sources_), dvd) << device;
  }
  const std::vector<std::pair<std::string, bool>> paths = {
      {Volume("My DVD/VIDEO_TS"), true},
      {Volume("My DVD/./VIDEO_TS/../VIDEO_TS/"), true},
      {Volume("Audio"), false},
      {Volume("Data/inside"), false},
      {Volume("My DVD/missing"), false},
      {volumes_.parent_path().parent_path().string(), false},
      {"/", false}};
  for (const auto& [path, dvd] : paths) {
    EXPECT_EQ(IsVolumeDVD(path, sources_), dvd) << path;
  }
}

TEST_F(VolumeFixtureTest, DevicePathsOfEntries) {
  const auto entry = ObtainDeviceEntryForDeviceId("sr1", sources_);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(ObtainFullBSDDevicePathForDevice(entry.get(), true), "/dev/rsr1");
  EXPECT_EQ(ObtainFullBSDDevicePathForDevice(entry.get(), false), "/dev/sr1");
  EXPECT_EQ(ObtainDeviceEntryForDeviceId("sdz9", sources_), nullptr);
  const DeviceEntry unnamed;
  EXPECT_EQ(ObtainFullBSDDevicePathForDevice(&unnamed, true), std::nullopt);
}

struct MissingArgumentCase {
  const char* function;
  std::function<void(const VolumeSources&)> call;
  const char* text;
  const char* thrower = nullptr;  // when not the function itself
  friend void PrintTo(const MissingArgumentCase& c, std::ostream* os) { *os << c.function; }
};

class MissingArgumentTest : public VolumeFixtureTest,
                            public testing::WithParamInterface<MissingArgumentCase> {};

TEST_P(MissingArgumentTest, ThrowsTheTextWithTheCallStack) {
  try {
    GetParam().call(sources_);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind(std::string(GetParam().text) + "\n", 0), 0u) << what;
    EXPECT_GT(what.size(), std::string(GetParam().text).size() + 1) << "a call stack follows";
    const auto* info = dynamic_cast<const boost::exception*>(&e);
    ASSERT_NE(info, nullptr);
    const char* thrower = GetParam().thrower ? GetParam().thrower : GetParam().function;
    EXPECT_STREQ(*boost::get_error_info<boost::throw_function>(*info), thrower);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Functions, MissingArgumentTest,
    testing::Values(
        MissingArgumentCase{"DetermineDeviceIdForVolume",
                            [](const VolumeSources& s) { DetermineDeviceIdForVolume("", s); },
                            "volumePath is empty"},
        MissingArgumentCase{
            "ObtainFullBSDDevicePathForVolumePath",
            [](const VolumeSources& s) { ObtainFullBSDDevicePathForVolumePath("", true, s); },
            "volumePath is empty", "DetermineDeviceIdForVolume"},
        MissingArgumentCase{"IsVolumeDVD", [](const VolumeSources& s) { IsVolumeDVD("", s); },
                            "volumePath is empty"},
        MissingArgumentCase{"ObtainDeviceEntryForDeviceId",
                            [](const VolumeSources& s) { ObtainDeviceEntryForDeviceId("", s); },
                            "deviceId is empty"},
        MissingArgumentCase{"IsDeviceDVDWithDeviceId",
                            [](const VolumeSources& s) { IsDeviceDVDWithDeviceId("", s); },
                            "deviceId is empty"},
        MissingArgumentCase{
            "ObtainFullBSDDevicePathForDevice",
            [](const VolumeSources&) { ObtainFullBSDDevicePathForDevice(nullptr, false); },
            "deviceEntry is IO_OBJECT_NULL"}),
    [](const auto& info) { return std::string(info.param.function); });

TEST(DvdFolderTest, FindsAnIfoFileAtAnyDepthWithoutFollowingLinks) {
  PrivateFolder folder;
  const fs::path root = folder.path();
  WriteFile(root / "dvd" / "VIDEO_TS" / "VTS_01_0.IFO", "");
  WriteFile(root / "plain" / "deep" / "a.txt", "");
  WriteFile(root / "outside" / "menu.ifo", "");
  fs::create_directories(root / "loops");
  // Links that lead back up would make an endless tree; a link to an IFO folder elsewhere is not
  // part of this one.
  fs::create_directory_symlink(".", root / "loops" / "self");
  fs::create_directory_symlink("..", root / "loops" / "parent");
  fs::create_directory_symlink(root / "outside", root / "loops" / "away");

  EXPECT_TRUE(IsDVDFromFolder((root / "dvd").string()));
  EXPECT_TRUE(IsDVDFromFolder((root / "outside").string()));
  EXPECT_FALSE(IsDVDFromFolder((root / "plain").string()));
  EXPECT_FALSE(IsDVDFromFolder((root / "loops").string()));
  EXPECT_FALSE(IsDVDFromFolder((root / "missing").string()));
}

// Dates are read in UTC while the object lives.
class UtcZone {
 public:
  UtcZone() {
    if (const char* zone = std::getenv("TZ")) saved_ = zone;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  ~UtcZone() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST(FileDateTest, FormatsTheCalendarYearAndHoursFromZero) {
  UtcZone utc;
  const std::vector<std::pair<std::time_t, std::string>> cases = {
      {1614780309, "2021-03-03 14:05:09"},
      {1614817800, "2021-03-04 00:30:00"},
      // The last day of a year whose last week belongs to the next one.
      {1640995199, "2021-12-31 23:59:59"},
      {0 + 86400, "1970-01-02 00:00:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatLocalTime(seconds), text);
}

TEST(FileDateTest, CreationDateOfRealFiles) {
  PrivateFolder folder;
  const fs::path file = folder.path() / "new";
  WriteFile(file, "x");
  const FileBirthTime birth = FileBirthTime::Read(file);
  if (birth.seconds) {
    EXPECT_EQ(GetFileCreationDateString(file), FormatLocalTime(*birth.seconds));
    EXPECT_TRUE(std::regex_match(GetFileCreationDateString(file),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
  }

  const std::vector<std::pair<fs::path, std::string>> failures = {
      {folder.path() / "missing", "NSDictionary is nil"},
      {"/proc/self/status", "NSDate is nil"}};  // procfs keeps no creation time
  for (const auto& [path, reason] : failures) {
    try {
      GetFileCreationDateString(path);
      ADD_FAILURE() << path;
    } catch (const PlatformException& e) {
      EXPECT_EQ(e.name(), "Null pointer");
      EXPECT_EQ(e.reason(), reason);
    }
  }
}

}  // namespace
}  // namespace Orvane::Core
