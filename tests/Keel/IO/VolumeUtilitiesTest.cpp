#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <boost/exception/get_error_info.hpp>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include "Keel/IO/VolumeUtilities.h"
#include "platform/base/PlatformException.h"
#include "platform/filesystem/FileBirthTime.h"
#include "tests/Keel/IO/PipeFixtures.h"
#include "tests/support/ScratchFolder.h"

namespace {

// getpwuid answers every caller with one entry of the C library's, which the next call from any
// thread overwrites. While this is set, the getpwuid below stands for such a call made in between:
// it answers with another user's entry.
std::atomic<bool> gSharedUserEntryOverwritten{false};

}  // namespace

// Takes the place of the C library's getpwuid in this test program, libraries included.
extern "C" passwd* getpwuid(uid_t uid) {
  if (gSharedUserEntryOverwritten) {
    static char name[] = "someone-else";
    static passwd other{};
    other.pw_name = name;
    return &other;
  }
  using Lookup = passwd* (*)(uid_t);
  static const auto lookup = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getpwuid"));
  return lookup(uid);
}

namespace Orvane::Core {
namespace {

namespace fs = std::filesystem;
using Orvane::Test::Descriptor;
using Orvane::Test::ScratchFolder;

TEST(VolumeSourcesTest, TheVolumesRootIsTheUsersOwnWhateverOtherLookupsDo) {
  const std::string root = VolumeSources::Machine().volumesRoot;
  gSharedUserEntryOverwritten = true;
  const std::string meanwhile = VolumeSources::Machine().volumesRoot;
  gSharedUserEntryOverwritten = false;
  EXPECT_EQ(meanwhile, root);
  EXPECT_EQ(root.rfind("/media/", 0), 0u) << root;
}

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

  ScratchFolder folder_{"keel-volumes"};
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
  ScratchFolder folder{"keel-volumes"};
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

// Stages a folder listing that fails in the middle of a walk, on the walking thread alone: the walk
// opening a watched folder raises SIGIO on that thread (inotify with O_ASYNC, owned by the thread),
// and the handler installs a seccomp filter that fails every later directory read of the thread
// with EIO. The filter stays with the thread for good.
namespace MidWalk {

volatile sig_atomic_t staged = 0;  // 1 once the filter is in place, -1 when it could not be

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kAuditArch = 0;
#endif

void FailDirectoryReads(int) {
  const int saved = errno;
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getdents64, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  staged = kAuditArch != 0 && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                   ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0
               ? 1
               : -1;
  errno = saved;
}

}  // namespace MidWalk

// The walk has listed "walked" when it opens "gate" below it; from then on its reads fail, so the
// listing of "walked" fails when it goes on after gate.
TEST(DvdFolderTest, AListingThatFailsMidWalkEndsTheSearchWithoutThrowing) {
  ScratchFolder folder{"keel-volumes"};
  const fs::path walked = folder.path() / "walked";
  fs::create_directories(walked / "gate");
  Descriptor events(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  ASSERT_GE(events.get(), 0);
  ASSERT_GE(::inotify_add_watch(events.get(), (walked / "gate").c_str(), IN_OPEN | IN_ONESHOT), 0);
  struct sigaction action {};
  struct sigaction saved {};
  action.sa_handler = MidWalk::FailDirectoryReads;
  ASSERT_EQ(::sigaction(SIGIO, &action, &saved), 0);
  MidWalk::staged = 0;

  std::string outcome;
  std::thread([&] {
    const f_owner_ex owner{F_OWNER_TID, ::gettid()};
    if (::fcntl(events.get(), F_SETOWN_EX, &owner) != 0 ||
        ::fcntl(events.get(), F_SETFL, O_ASYNC | O_NONBLOCK) != 0) {
      return;
    }
    try {
      outcome = IsDVDFromFolder(walked.string()) ? "found" : "not found";
    } catch (const std::exception& e) {
      outcome = std::string("threw: ") + e.what();
    }
  }).join();
  events.reset();
  ::sigaction(SIGIO, &saved, nullptr);

  if (MidWalk::staged != 1) GTEST_SKIP() << "this system cannot fail a thread's directory reads";
  EXPECT_EQ(outcome, "not found");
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
  ScratchFolder folder{"keel-volumes"};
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
