#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "src/install/linux/InstallerExecutor.h"
#include "src/utils/Settings.h"
#include "tests/src/install/RunnerFixtures.h"
#include "tests/src/utils/UtilsFixtures.h"
#include "tests/support/Eventually.h"
#include "tests/support/FileContent.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane {
namespace {

namespace fs = std::filesystem;
using State = IInstallerExecutorObserver::ProcessState;

const std::string kProduct = "com.orvane.product";
// Stays in the install folder: runs for the product take turns on it.
const std::string kLock = "." + kProduct + "~lock";
const fs::path kScripts = ORVANE_SCRIPTS_DIR;

struct Outcome {
  int status = -1;  // the exit code, 128 + the signal when one ended the process
  std::string output;
};

struct User {
  uid_t uid;
  gid_t gid;
};

// Starts `argv` with standard input from /dev/null and standard output and error into one pipe,
// as `user` when given; returns its pid and the reading end of the pipe.
std::pair<pid_t, int> Spawn(const std::vector<std::string>& argv, std::optional<User> user) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return {-1, -1};
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(pipe[1], 1);
    ::dup2(pipe[1], 2);
    if (user &&
        (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0)) {
      ::_exit(125);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipe[1]);
  return {pid, pipe[0]};
}

// Reads the rest of `output` after what was `seen` of it, then reaps `pid`.
Outcome Finish(pid_t pid, int output, std::string seen = {}) {
  Outcome outcome;
  outcome.output = std::move(seen);
  char buffer[4096];
  for (ssize_t got; (got = ::read(output, buffer, sizeof buffer)) > 0;) {
    outcome.output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(output);
  int status = 0;
  ::waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

Outcome RunProgram(const std::vector<std::string>& argv, std::optional<User> user = std::nullopt) {
  const auto [pid, output] = Spawn(argv, user);
  return Finish(pid, output);
}

// Reads `output` into `seen` until it holds `text`; false at its end or after the deadline.
bool ReadUntil(int output, const std::string& text, std::string& seen) {
  const auto deadline = std::chrono::steady_clock::now() + Orvane::Test::kEventuallyDeadline;
  while (seen.find(text) == std::string::npos) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{output, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const auto got = ::read(output, buffer, sizeof buffer);
    if (got <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

// The first child of `pid`; 0 when it has none.
pid_t ChildOf(pid_t pid) {
  const auto task = std::to_string(pid);
  std::ifstream children("/proc/" + task + "/task/" + task + "/children");
  pid_t child = 0;
  children >> child;
  return child;
}

// Holds a lock file as a run of the install script does, until released.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& file)
      : fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0) << file;
  }
  ~LockHolder() { release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Runs `argv` with standard output and error into a pipe that nobody reads any more; its status.
int RunWithoutReader(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return -1;
  ::close(pipe[0]);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe[1], 1);
    ::dup2(pipe[1], 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipe[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The names in `folder`, but the product's lock file.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() != kLock) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A product in its version 2: a program, a link beside it and a link that climbs back in.
const char* const kGoodProduct =
    "mkdir -p p/bin && echo v2 > p/bin/tool && ln -s bin/tool p/link && "
    "ln -s ../bin/tool p/bin/again && tar -C p -cf - . | bzip2 -1 > \"$2\"";

class InstallScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = scratch_.path() / "apps";
    fs::create_directories(folder_);
  }

  // Runs `recipe` (sh, in a fresh folder, "$2" the image to write) and returns the image.
  fs::path MakeImage(const std::string& name, const std::string& recipe) {
    const auto work = scratch_.path() / ("make-" + name);
    fs::create_directories(work);
    const auto image = scratch_.path() / (name + ".dmg");
    const auto made = RunProgram(
        {"/bin/sh", "-c", "cd \"$1\" && " + recipe, "sh", work.string(), image.string()});
    EXPECT_EQ(made.status, 0) << made.output;
    return image;
  }

  std::vector<std::string> Arguments(const fs::path& scripts, const fs::path& image,
                                     const std::string& installFolder,
                                     const std::string& digest = "") const {
    return {"/bin/sh",
            (scripts / "adminRightsLauncher.sh").string(),
            (scripts / "install.sh").string(),
            image.string(),
            image.parent_path().string(),
            kProduct,
            "INSTALL_FOLDER",
            installFolder,
            "IMAGE_SHA256",
            digest,
            "BUNDLE_NAME",
            "Orvane Bundle",
            "a",
            "true"};
  }

  Outcome Install(const fs::path& image, std::optional<std::string> installFolder = std::nullopt) {
    return RunProgram(Arguments(kScripts, image, installFolder.value_or(folder_.string())));
  }

  // Version 1 of the product, as an earlier install left it.
  void InstallVersionOne() {
    fs::create_directories(folder_ / kProduct / "bin");
    std::ofstream(folder_ / kProduct / "bin" / "tool") << "v1\n";
    std::ofstream(folder_ / kProduct / "v1-only") << "kept until replaced\n";
  }

  void ExpectVersionOneUntouched() {
    EXPECT_EQ(Orvane::Test::ReadFile(folder_ / kProduct / "bin" / "tool"), "v1\n");
    EXPECT_TRUE(fs::exists(folder_ / kProduct / "v1-only"));
    EXPECT_EQ(Entries(folder_), std::vector<std::string>{kProduct}) << "work folders left behind";
  }

  Orvane::Test::ScratchFolder scratch_;
  fs::path folder_;
};

TEST_F(InstallScriptTest, GoodImageReplacesTheInstalledVersion) {
  InstallVersionOne();
  const auto outcome = Install(MakeImage("good", kGoodProduct));
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  const auto product = folder_ / kProduct;
  EXPECT_EQ(Orvane::Test::ReadFile(product / "bin" / "tool"), "v2\n");
  EXPECT_EQ(Orvane::Test::ReadFile(product / "link"), "v2\n");
  EXPECT_EQ(fs::read_symlink(product / "bin" / "again"), "../bin/tool");
  EXPECT_FALSE(fs::exists(product / "v1-only"));
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{kProduct});
  // Progress pieces, each ended by a carriage return.
  ASSERT_FALSE(outcome.output.empty());
  EXPECT_EQ(outcome.output.back(), '\r');
  EXPECT_EQ(outcome.output.find('\n'), std::string::npos) << outcome.output;
  // Decompressed on every core where lbzip2 is installed, as the installer's setup makes sure.
  EXPECT_NE(outcome.output.find("Unpacking " + kProduct + " (lbzip2)\r"), std::string::npos)
      << outcome.output;
  EXPECT_NE(outcome.output.find("Installed " + kProduct + " in " + folder_.string() + "\r"),
            std::string::npos)
      << outcome.output;
}

// A root unpack must not hand out root's rights: no set-user-ID or set-group-ID program, and
// nothing that other users may change, whatever modes the archive holds.
TEST_F(InstallScriptTest, ArchiveModesGrantNoRightsToOtherUsers) {
  const auto outcome = Install(MakeImage(
      "modes",
      "mkdir -p p/bin p/open && echo v2 > p/bin/tool && echo w > p/shared && "
      "chmod 6755 p/bin/tool && chmod 0666 p/shared && chmod 0777 p/open p && chmod 2775 p/bin && "
      "tar -C p -cf - . | bzip2 -1 > \"$2\""));
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  const auto product = folder_ / kProduct;
  constexpr auto kGranted =
      fs::perms::set_uid | fs::perms::set_gid | fs::perms::group_write | fs::perms::others_write;
  std::vector<fs::path> paths = {product};
  for (const auto& entry : fs::recursive_directory_iterator(product)) paths.push_back(entry);
  ASSERT_EQ(paths.size(), 5u);
  for (const auto& path : paths) {
    EXPECT_EQ(fs::symlink_status(path).permissions() & kGranted, fs::perms::none) << path;
  }
  EXPECT_EQ(Orvane::Test::ReadFile(product / "bin" / "tool"), "v2\n");
  EXPECT_NE(fs::status(product / "bin" / "tool").permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

struct RefusedImage {
  const char* name;
  std::string recipe;
  std::string reason;  // what the script says
};

void PrintTo(const RefusedImage& c, std::ostream* os) { *os << c.name; }

class RefusedImageTest : public InstallScriptTest,
                         public ::testing::WithParamInterface<RefusedImage> {};

TEST_P(RefusedImageTest, FailsAndLeavesTheInstalledVersion) {
  InstallVersionOne();
  const auto outcome = Install(MakeImage(GetParam().name, GetParam().recipe));
  EXPECT_EQ(outcome.status, 6) << outcome.output;
  EXPECT_NE(outcome.output.find(GetParam().reason), std::string::npos) << outcome.output;
  ExpectVersionOneUntouched();
  EXPECT_FALSE(fs::exists(scratch_.path() / "escaped"));
}

INSTANTIATE_TEST_SUITE_P(
    Images, RefusedImageTest,
    ::testing::Values(
        RefusedImage{"DotDotMember",
                     "mkdir -p a/b && echo x > a/escaped && (cd a/b && tar -P -cf - ../escaped) "
                     "| bzip2 -1 > \"$2\"",
                     "members with .. in their paths"},
        RefusedImage{"AbsoluteMember",
                     "echo x > \"$PWD/abs\" && tar -P -cf - \"$PWD/abs\" | bzip2 -1 > \"$2\"",
                     "members with absolute paths"},
        RefusedImage{"AbsoluteLink",
                     "mkdir p && ln -s /etc/passwd p/passwd && tar -C p -cf - . | bzip2 -1 > "
                     "\"$2\"",
                     "the link passwd leads out"},
        RefusedImage{"RelativeLinkLeadingOut",
                     "mkdir -p p/bin && ln -s ../../../escaped p/bin/out && tar -C p -cf - . | "
                     "bzip2 -1 > \"$2\"",
                     "the link bin/out leads out"},
        RefusedImage{"LinkThroughALinkLeadingOut",
                     "mkdir -p p/sub && ln -s .. p/sub/up && ln -s sub/up/../escaped p/through && "
                     "tar -C p -cf - . | bzip2 -1 > \"$2\"",
                     "the link through leads out"},
        // Inside while unpacked aside, but aimed at a sibling of the product once in place.
        RefusedImage{"LinkBackThroughTheUnpackFolder",
                     "mkdir -p p/sub && ln -s .. p/sub/up && ln -s sub/up/../product p/back && "
                     "tar -C p -cf - . | bzip2 -1 > \"$2\"",
                     "the link back leads out"},
        // Tar makes such a link last, so the member cannot be written through it.
        RefusedImage{"MemberThroughALinkLeadingOut",
                     "mkdir p q q/evil && ln -s ../../.. p/evil && tar -C p -cf a.tar ./evil && "
                     "echo x > q/evil/escaped && tar -C q -rf a.tar ./evil/escaped && "
                     "bzip2 -1 < a.tar > \"$2\"",
                     "cannot be unpacked"},
        RefusedImage{"Corrupt",
                     std::string(kGoodProduct) + " && head -c 60 \"$2\" > cut && mv cut \"$2\"",
                     "not a bzip2-compressed tar archive"},
        RefusedImage{"NotCompressed", "mkdir p && echo x > p/x && tar -C p -cf \"$2\" .",
                     "not a bzip2-compressed tar archive"}),
    [](const auto& info) { return info.param.name; });

TEST_F(InstallScriptTest, DeviceFileIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a root unpack makes device files";
  InstallVersionOne();
  const auto outcome =
      Install(MakeImage("device",
                        "mkdir -p p/bin && echo v2 > p/bin/tool && tar -C p -cf - . > image.tar && "
                        "tar -C / -rf image.tar dev/null && bzip2 -1 < image.tar > \"$2\""));
  EXPECT_EQ(outcome.status, 6) << outcome.output;
  EXPECT_NE(outcome.output.find("the image has the device file dev/null"), std::string::npos)
      << outcome.output;
  ExpectVersionOneUntouched();
}

// The digest of `file` as sha256sum gives it, in lower-case hex.
std::string Sha256Of(const fs::path& file) {
  const auto outcome = RunProgram({"/usr/bin/sha256sum", file.string()});
  return outcome.output.substr(0, outcome.output.find(' '));
}

struct DigestCase {
  const char* name;
  std::function<std::string(const std::string& actual)> digest;
  int status;
};

void PrintTo(const DigestCase& c, std::ostream* os) { *os << c.name; }

class ImageDigestTest : public InstallScriptTest,
                        public ::testing::WithParamInterface<DigestCase> {};

TEST_P(ImageDigestTest, OnlyAnImageWithTheGivenDigestIsInstalled) {
  InstallVersionOne();
  const auto image = MakeImage("good", kGoodProduct);
  const auto outcome =
      RunProgram(Arguments(kScripts, image, folder_.string(), GetParam().digest(Sha256Of(image))));
  EXPECT_EQ(outcome.status, GetParam().status) << outcome.output;
  if (GetParam().status == 0) {
    EXPECT_EQ(Orvane::Test::ReadFile(folder_ / kProduct / "bin" / "tool"), "v2\n");
  } else {
    ExpectVersionOneUntouched();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Digests, ImageDigestTest,
    ::testing::Values(
        DigestCase{"Same", [](const std::string& actual) { return actual; }, 0},
        DigestCase{"SameInUpperCase",
                   [](std::string actual) {
                     std::transform(actual.begin(), actual.end(), actual.begin(), ::toupper);
                     return actual;
                   },
                   0},
        DigestCase{"Other", [](const std::string&) { return std::string(64, '0'); }, 6},
        DigestCase{"NotHex", [](const std::string&) { return std::string("$(touch x)"); }, 6}),
    [](const auto& info) { return info.param.name; });

// `arguments` run in a mount namespace of their own, once `mounts` (sh) has run there.
std::vector<std::string> WithMounts(std::vector<std::string> arguments, const std::string& mounts) {
  arguments.insert(arguments.begin(), {"/usr/bin/unshare", "--mount", "/bin/sh", "-c",
                                       mounts + " && exec \"$@\"", "sh"});
  return arguments;
}

struct DecompressedCase {
  const char* name;
  const char* recipe;
  bool withItsDigest;  // else with another one
  int status;
  std::string reason;  // what the script says
  int decompressions;
};

void PrintTo(const DecompressedCase& c, std::ostream* os) { *os << c.name; }

class DecompressedImageTest : public InstallScriptTest,
                              public ::testing::WithParamInterface<DecompressedCase> {};

// Whatever fault a decompressor has is reached, as root, by the expected image alone: lbzip2 is
// replaced by a stand-in that counts its runs and then decompresses.
TEST_P(DecompressedImageTest, OnlyAnImageWithTheExpectedDigestIsDecompressed) {
  if (::geteuid() != 0) GTEST_SKIP() << "replacing lbzip2 needs root";
  InstallVersionOne();
  const auto image = MakeImage(GetParam().name, GetParam().recipe);
  const auto real = scratch_.path() / "lbzip2";
  const auto runs = scratch_.path() / "runs";
  const auto counting = scratch_.path() / "counting-lbzip2";
  fs::copy_file("/usr/bin/lbzip2", real);
  std::ofstream(counting) << "#!/bin/sh\necho run >> '" << runs.string() << "'\nexec '"
                          << real.string() << "' \"$@\"\n";
  fs::permissions(counting, static_cast<fs::perms>(0755));
  const auto digest = GetParam().withItsDigest ? Sha256Of(image) : std::string(64, '0');
  const auto outcome =
      RunProgram(WithMounts(Arguments(kScripts, image, folder_.string(), digest),
                            "mount --bind '" + counting.string() + "' /usr/bin/lbzip2"));
  EXPECT_EQ(outcome.status, GetParam().status) << outcome.output;
  EXPECT_NE(outcome.output.find(GetParam().reason), std::string::npos) << outcome.output;
  const auto counted = fs::exists(runs) ? Orvane::Test::ReadFile(runs) : std::string();
  EXPECT_EQ(std::count(counted.begin(), counted.end(), '\n'), GetParam().decompressions);
  if (GetParam().status != 0) ExpectVersionOneUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Images, DecompressedImageTest,
    ::testing::Values(
        // About 200 bytes that decompress to 64 MiB.
        DecompressedCase{"BombWithAnotherDigest",
                         "mkdir p && truncate -s 64M p/zeros && tar -C p -cf - . | bzip2 -9 > "
                         "\"$2\"",
                         false, 6, "the image does not have the expected digest", 0},
        DecompressedCase{"GoodImageWithItsDigest", kGoodProduct, true, 0, "Installed " + kProduct,
                         1}),
    [](const auto& info) { return info.param.name; });

struct BadFolder {
  const char* name;
  // Relative to the test's scratch folder unless it begins with "@", which stands for the text as
  // it is.
  std::string folder;
};

void PrintTo(const BadFolder& c, std::ostream* os) { *os << c.name; }

class BadInstallFolderTest : public InstallScriptTest,
                             public ::testing::WithParamInterface<BadFolder> {};

TEST_P(BadInstallFolderTest, IsAnIncorrectPath) {
  // A file where a folder should be: no rights make it writable, also for root.
  std::ofstream(scratch_.path() / "file") << "not a folder";
  const std::string folder = GetParam().folder.starts_with("@")
                                 ? GetParam().folder.substr(1)
                                 : (scratch_.path() / GetParam().folder).string();
  const auto outcome = Install(MakeImage("good", kGoodProduct), folder);
  EXPECT_EQ(outcome.status, 8) << outcome.output;
  EXPECT_EQ(Orvane::Test::ReadFile(scratch_.path() / "file"), "not a folder");
  EXPECT_TRUE(Entries(folder_).empty());
}

INSTANTIATE_TEST_SUITE_P(Folders, BadInstallFolderTest,
                         ::testing::Values(BadFolder{"FileInPlaceOfTheFolder", "file"},
                                           BadFolder{"FolderBelowAFile", "file/apps"},
                                           BadFolder{"Missing", "missing"},
                                           BadFolder{"Relative", "@apps"}, BadFolder{"Empty", "@"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(InstallScriptTest, RunningProductIsLeftAlone) {
  InstallVersionOne();
  const auto program = folder_ / kProduct / "bin" / "sleeper";
  fs::copy_file("/bin/sleep", program);
  const auto [sleeper, output] = Spawn({program.string(), "1000"}, std::nullopt);
  ::close(output);
  ASSERT_TRUE(Orvane::Test::Eventually([&, pid = sleeper] {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == program;
  }));

  const auto outcome = Install(MakeImage("good", kGoodProduct));
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);
  EXPECT_EQ(outcome.status, 4) << outcome.output;
  EXPECT_NE(outcome.output.find("is running"), std::string::npos) << outcome.output;
  fs::remove(program);
  ExpectVersionOneUntouched();
}

// Puts, at `name`, the plain file `plain` (a hard link to it) and a link to `target` by turns, as
// fast as it can, until it goes: whoever may write to the folder swapping a link in between a run's
// check and its open.
class NameSwapper {
 public:
  NameSwapper(const fs::path& name, const fs::path& plain, const fs::path& target)
      : thread_([this, name, plain, target] {
          const auto link = name.string() + ".swap-link";
          const auto file = name.string() + ".swap-file";
          while (!stop_) {
            ::symlink(target.c_str(), link.c_str());
            ::rename(link.c_str(), name.c_str());
            ::link(plain.c_str(), file.c_str());
            ::rename(file.c_str(), name.c_str());
          }
          ::unlink(name.c_str());
        }) {}
  ~NameSwapper() {
    stop_ = true;
    thread_.join();
  }
  NameSwapper(const NameSwapper&) = delete;
  NameSwapper& operator=(const NameSwapper&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Whatever is at the lock's name, a link planted there or swapped in at any moment, a run never
// creates or changes the file the link leads to: it waits its turn on a plain file or ends.
TEST_F(InstallScriptTest, LinkAtTheLockNameNeverReachesWhatItLeadsTo) {
  const auto outside = scratch_.path() / "outside";
  fs::create_directories(outside);
  const auto existing = outside / "existing";
  std::ofstream(existing) << "untouched";
  const auto created = outside / "created";
  const auto image = MakeImage("good", kGoodProduct);

  for (const auto& target : {existing, created}) {
    fs::create_symlink(target, folder_ / kLock);
    const auto outcome = Install(image);
    EXPECT_EQ(outcome.status, 6) << outcome.output;
    EXPECT_NE(outcome.output.find("is a link"), std::string::npos) << outcome.output;
    EXPECT_TRUE(fs::is_symlink(folder_ / kLock));
    fs::remove(folder_ / kLock);
  }

  // A run that is not refused fails on this image, just after it has locked.
  const auto empty = scratch_.path() / "empty.dmg";
  std::ofstream(empty).flush();
  const auto plain = outside / "plain";
  std::ofstream(plain).flush();
  {
    NameSwapper swapper(folder_ / kLock, plain, created);
    for (int run = 0; run < 40 && !fs::exists(created); ++run) {
      const auto outcome = Install(empty);
      EXPECT_EQ(outcome.status, 6) << outcome.output;
    }
  }
  EXPECT_FALSE(fs::exists(created));
  EXPECT_EQ(Orvane::Test::ReadFile(existing), "untouched");
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{}) << "work folders or locks left behind";
}

// As when the installer has gone while a script it cannot signal (run through pkexec) goes on.
TEST_F(InstallScriptTest, OutputReaderGoneEndsTheInstallAndLeavesNothingBehind) {
  InstallVersionOne();
  const auto image = MakeImage("good", kGoodProduct);
  EXPECT_EQ(RunWithoutReader(Arguments(kScripts, image, folder_.string())), 6);
  ExpectVersionOneUntouched();
}

TEST_F(InstallScriptTest, RunForAProductWaitsWhileAnotherHoldsItsLock) {
  InstallVersionOne();
  LockHolder other(folder_ / kLock);
  const auto [script, output] =
      Spawn(Arguments(kScripts, MakeImage("good", kGoodProduct), folder_.string()), std::nullopt);
  std::string seen;
  EXPECT_TRUE(ReadUntil(output, "Waiting for another install of " + kProduct + " to end\r", seen))
      << seen;
  EXPECT_EQ(Orvane::Test::ReadFile(folder_ / kProduct / "bin" / "tool"), "v1\n");
  other.release();
  const auto outcome = Finish(script, output, seen);
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_EQ(Orvane::Test::ReadFile(folder_ / kProduct / "bin" / "tool"), "v2\n");
}

// As when the runner stops the launcher of a script that runs as root through pkexec: nobody can
// signal the script, which ends itself.
TEST_F(InstallScriptTest, ScriptEndsWhenItsLauncherHasGone) {
  InstallVersionOne();
  LockHolder other(folder_ / kLock);
  auto arguments = Arguments(kScripts, MakeImage("good", kGoodProduct), folder_.string());
  // A launcher that waits for the script instead of becoming it.
  arguments.insert(arguments.begin(), {"/bin/sh", "-c", "\"$@\"; exit $?", "sh"});
  const auto [launcher, output] = Spawn(arguments, std::nullopt);
  std::string seen;
  EXPECT_TRUE(ReadUntil(output, "Waiting for another install of " + kProduct + " to end\r", seen))
      << seen;
  const pid_t script = ChildOf(launcher);
  ::kill(launcher, SIGKILL);
  Finish(launcher, output);
  ASSERT_GT(script, 0);
  EXPECT_TRUE(Orvane::Test::Eventually([&] { return Orvane::Test::ProcessEnded(script); }));
  other.release();
  ExpectVersionOneUntouched();
}

struct KilledStep {
  const char* step;
  // What stands in the product's place once the script was killed there, and after a later run
  // that fails ("none": no product folder).
  std::string killed;
  std::string recovered;
};

void PrintTo(const KilledStep& c, std::ostream* os) { *os << c.step; }

class KilledScriptTest : public InstallScriptTest,
                         public ::testing::WithParamInterface<KilledStep> {
 protected:
  std::string Installed() const {
    const auto tool = folder_ / kProduct / "bin" / "tool";
    return fs::exists(folder_ / kProduct) ? Orvane::Test::ReadFile(tool) : "none";
  }
};

TEST_P(KilledScriptTest, NextRunPutsTheInstalledVersionBackAndRemovesTheWorkFolders) {
  InstallVersionOne();
  auto killed = Arguments(kScripts, MakeImage("good", kGoodProduct), folder_.string());
  killed.insert(killed.begin(),
                {"/usr/bin/env", std::string("ORVANE_INSTALL_TEST_STOP_AT=") + GetParam().step});
  const auto outcome = RunProgram(killed);
  EXPECT_EQ(outcome.status, 128 + SIGKILL) << outcome.output;
  EXPECT_EQ(Installed(), GetParam().killed);

  // A later run that fails still mends what the killed one left.
  const auto failed =
      Install(MakeImage("corrupt", std::string(kGoodProduct) + " && echo x > \"$2\""));
  EXPECT_EQ(failed.status, 6) << failed.output;
  EXPECT_EQ(Installed(), GetParam().recovered);
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{kProduct}) << "work folders left behind";

  const auto installed = Install(MakeImage("good-again", kGoodProduct));
  EXPECT_EQ(installed.status, 0) << installed.output;
  EXPECT_EQ(Installed(), "v2\n");
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{kProduct});
}

INSTANTIATE_TEST_SUITE_P(Steps, KilledScriptTest,
                         ::testing::Values(KilledStep{"locked", "v1\n", "v1\n"},
                                           KilledStep{"unpacked", "v1\n", "v1\n"},
                                           KilledStep{"aside", "none", "v1\n"},
                                           KilledStep{"placed", "v2\n", "v2\n"}),
                         [](const auto& info) { return info.param.step; });

TEST_F(InstallScriptTest, UnpacksWithBzip2WhereLbzip2IsMissing) {
  if (::geteuid() != 0) GTEST_SKIP() << "hiding lbzip2 needs root";
  InstallVersionOne();
  const auto outcome =
      RunProgram(WithMounts(Arguments(kScripts, MakeImage("good", kGoodProduct), folder_.string()),
                            "mount --bind /dev/null /usr/bin/lbzip2"));
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_NE(outcome.output.find("Unpacking " + kProduct + " (bzip2)\r"), std::string::npos)
      << outcome.output;
  EXPECT_EQ(Orvane::Test::ReadFile(folder_ / kProduct / "bin" / "tool"), "v2\n");
}

TEST_F(InstallScriptTest, LauncherHandsEveryArgumentOnAsItIsAndReturnsTheExitCode) {
  const auto scripts = scratch_.path() / "fake";
  fs::create_directories(scripts);
  const auto recorded = scratch_.path() / "recorded";
  std::ofstream(scripts / "install.sh")
      << "printf '%s\\n' \"$@\" > '" << recorded.string() << "'\nexit 5\n";
  fs::copy_file(kScripts / "adminRightsLauncher.sh", scripts / "adminRightsLauncher.sh");
  auto arguments = Arguments(scripts, scratch_.path() / "a b.dmg", folder_.string());
  arguments.insert(arguments.end(), {"QUOTED", "'x' \"y\" $(touch escaped) `id` ; *"});

  const auto outcome = RunProgram(arguments);
  EXPECT_EQ(outcome.status, 5) << outcome.output;
  std::ifstream in(recorded);
  std::vector<std::string> seen;
  for (std::string line; std::getline(in, line);) seen.push_back(line);
  EXPECT_EQ(seen, std::vector<std::string>(arguments.begin() + 3, arguments.end()));
  EXPECT_FALSE(fs::exists(scratch_.path() / "escaped"));
}

TEST_F(InstallScriptTest, LauncherRefusesTooFewArguments) {
  const auto outcome = RunProgram(
      {"/bin/sh", (kScripts / "adminRightsLauncher.sh").string(), "install.sh", "image"});
  EXPECT_EQ(outcome.status, 6);
}

// An ordinary user, for the runs that need one; none when the test does not run as root.
std::optional<User> OrdinaryUser() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return std::nullopt;
  return User{nobody->pw_uid, nobody->pw_gid};
}

// Opens `scratch` to other users; the folder above it that stays closed to them, if any.
std::optional<fs::path> OpenToOtherUsers(const fs::path& scratch) {
  fs::permissions(scratch, static_cast<fs::perms>(0755));
  for (auto folder = scratch.parent_path(); folder != folder.root_path();
       folder = folder.parent_path()) {
    if ((fs::status(folder).permissions() & fs::perms::others_exec) == fs::perms::none) {
      return folder;
    }
  }
  return std::nullopt;
}

class AsUserTest : public InstallScriptTest {
 protected:
  void SetUp() override {
    InstallScriptTest::SetUp();
    user_ = OrdinaryUser();
    if (!user_) GTEST_SKIP() << "needs root to run as an ordinary user";
    // The user reads the scripts and the image from here.
    if (const auto closed = OpenToOtherUsers(scratch_.path())) {
      GTEST_SKIP() << *closed << " is closed to other users";
    }
    scripts_ = scratch_.path() / "scripts";
    fs::create_directories(scripts_);
    for (const char* script : {"adminRightsLauncher.sh", "install.sh"}) {
      fs::copy_file(kScripts / script, scripts_ / script);
    }
  }

  std::optional<User> user_;
  fs::path scripts_;
};

TEST_F(AsUserTest, WritableFolderIsInstalledWithoutAdministratorRights) {
  ASSERT_EQ(::chown(folder_.c_str(), user_->uid, user_->gid), 0);
  const auto outcome =
      RunProgram(Arguments(scripts_, MakeImage("good", kGoodProduct), folder_.string()), user_);
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_EQ(Orvane::Test::ReadFile(folder_ / kProduct / "bin" / "tool"), "v2\n");
  struct stat status {};
  ASSERT_EQ(::stat((folder_ / kProduct / "bin" / "tool").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, user_->uid);
}

TEST_F(AsUserTest, FolderOfRootAsksForAdministratorRightsAndARefusalIsACancel) {
  if (::access("/usr/bin/pkexec", X_OK) != 0) GTEST_SKIP() << "pkexec is not installed";
  // No authentication agent answers here, so pkexec refuses.
  const auto outcome =
      RunProgram(Arguments(scripts_, MakeImage("good", kGoodProduct), folder_.string()), user_);
  EXPECT_EQ(outcome.status, 2) << outcome.output;
  EXPECT_TRUE(Entries(folder_).empty());
}

// The installer gone while a script runs through pkexec, as root and out of its reach: the launcher
// ends, so that the script, which watches it, ends too.
TEST_F(AsUserTest, LauncherThroughPkexecEndsWhenTheInstallerHasGone) {
  // Stand-ins: a pkexec that runs the command as it is, and an install script that never ends.
  const auto fake = scratch_.path() / "fake";
  fs::create_directories(fake);
  std::ofstream(fake / "pkexec") << "#!/bin/sh\nexec \"$@\"\n";
  fs::permissions(fake / "pkexec",
                  fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add);
  const auto scriptPid = scratch_.path() / "script.pid";
  std::ofstream(scripts_ / "install.sh")
      << "echo $$ > '" << scriptPid.string() << "'\nprintf 'started\\r'\nexec sleep 1000\n";
  auto arguments = Arguments(scripts_, MakeImage("good", kGoodProduct), folder_.string());
  // The installer, which the launcher does not replace.
  arguments.insert(arguments.begin(), {"/usr/bin/env", "PATH=" + fake.string() + ":/usr/bin:/bin",
                                       "/bin/sh", "-c", "\"$@\"; exit $?", "sh"});
  const auto [installer, output] = Spawn(arguments, user_);
  std::string seen;
  EXPECT_TRUE(ReadUntil(output, "started\r", seen)) << seen;
  const pid_t launcher = ChildOf(installer);
  ::kill(installer, SIGKILL);
  ::close(output);
  ::waitpid(installer, nullptr, 0);
  ASSERT_GT(launcher, 0);
  EXPECT_TRUE(Orvane::Test::Eventually([&] { return Orvane::Test::ProcessEnded(launcher); }));
  if (const pid_t script = Orvane::Test::ReadPid(scriptPid); script > 0) ::kill(script, SIGKILL);
}

struct SharedFolder {
  const char* name;
  std::function<void(const fs::path& folder, uid_t other)> share;
  std::string reason;  // what the script says
};

void PrintTo(const SharedFolder& c, std::ostream* os) { *os << c.name; }

class SharedInstallFolderTest : public InstallScriptTest,
                                public ::testing::WithParamInterface<SharedFolder> {};

// Whoever else may change the folder could swap a link in for what root renames or removes there.
TEST_P(SharedInstallFolderTest, RootRunRefusesItAndChangesNothing) {
  const auto other = OrdinaryUser();
  if (!other) GTEST_SKIP() << "needs root and another user";
  InstallVersionOne();
  GetParam().share(folder_, other->uid);
  const auto outcome = Install(MakeImage("good", kGoodProduct));
  EXPECT_EQ(outcome.status, 8) << outcome.output;
  EXPECT_NE(outcome.output.find("install.sh: the install folder " + folder_.string() + " " +
                                GetParam().reason),
            std::string::npos)
      << outcome.output;
  EXPECT_NE(outcome.output.find("a folder that root alone may change"), std::string::npos)
      << outcome.output;
  EXPECT_FALSE(fs::exists(folder_ / kLock));
  ExpectVersionOneUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, SharedInstallFolderTest,
    ::testing::Values(SharedFolder{"OwnedByAnotherUser",
                                   [](const fs::path& folder, uid_t other) {
                                     ASSERT_EQ(::chown(folder.c_str(), other, 0), 0);
                                   },
                                   "belongs to user"},
                      SharedFolder{"WritableByItsGroup",
                                   [](const fs::path& folder, uid_t) {
                                     fs::permissions(folder, static_cast<fs::perms>(0775));
                                   },
                                   "is writable by other users (mode 775)"},
                      SharedFolder{"WritableByEveryoneWithTheStickyBit",
                                   [](const fs::path& folder, uid_t) {
                                     fs::permissions(folder, static_cast<fs::perms>(01777));
                                   },
                                   "is writable by other users (mode 1777)"}),
    [](const auto& info) { return info.param.name; });

// Another user's folder can change between a check and a rename: its "old" may become a link to
// whatever that user wants root to move or delete.
TEST_F(InstallScriptTest, WorkFoldersOfAnotherUserAreNeitherRecoveredNorRemoved) {
  const auto other = OrdinaryUser();
  if (!other) GTEST_SKIP() << "needs root and another user";
  const std::vector<std::string> stale = {"." + kProduct + "~install.AbCd12",
                                          "." + kProduct + "~unpack.XyZ789"};
  for (const auto& name : stale) {
    fs::create_directories(folder_ / name / "old" / "bin");
    std::ofstream(folder_ / name / "old" / "bin" / "tool") << "v0\n";
    ASSERT_EQ(::chown((folder_ / name).c_str(), other->uid, other->gid), 0);
  }
  // A run that fails after its recovery step: nothing it installs hides what recovery did.
  const auto outcome =
      Install(MakeImage("corrupt", std::string(kGoodProduct) + " && echo x > \"$2\""));
  EXPECT_EQ(outcome.status, 6) << outcome.output;
  EXPECT_FALSE(fs::exists(folder_ / kProduct)) << "another user's work folder was put in place";
  EXPECT_EQ(Entries(folder_), stale);
  for (const auto& name : stale) {
    EXPECT_EQ(Orvane::Test::ReadFile(folder_ / name / "old" / "bin" / "tool"), "v0\n") << name;
  }
}

// A folder `path` of `owner` with `mode`, made with the folders above it.
void MakeFolder(const fs::path& path, uid_t owner, unsigned mode) {
  fs::create_directories(path);
  ASSERT_EQ(::chown(path.c_str(), owner, 0), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// A link at `link` to `target`, of `owner`.
void MakeLink(const fs::path& target, const fs::path& link, uid_t owner) {
  fs::create_symlink(target, link);
  ASSERT_EQ(::lchown(link.c_str(), owner, 0), 0) << link;
}

// A run as root with another user on the machine, who may reach the test's scratch folder.
class RootRunTest : public InstallScriptTest {
 protected:
  void SetUp() override {
    InstallScriptTest::SetUp();
    other_ = OrdinaryUser();
    if (!other_) GTEST_SKIP() << "needs root and another user";
    if (const auto closed = OpenToOtherUsers(scratch_.path())) {
      GTEST_SKIP() << *closed << " is closed to other users";
    }
  }

  std::optional<User> other_;
};

struct FolderChain {
  const char* name;
  // Makes the folders below the scratch folder, for the other user `other`.
  std::function<void(const fs::path& scratch, uid_t other)> make;
  std::string installFolder;  // as the run names it, relative to the scratch folder
  std::string physical;       // where it leads
  std::string fault;          // the folder the run refuses for, none when it installs
  std::string reason;
};

void PrintTo(const FolderChain& c, std::ostream* os) { *os << c.name; }

class RootInstallFolderChainTest : public RootRunTest,
                                   public ::testing::WithParamInterface<FolderChain> {};

// Whoever may rename a folder above the install folder may put a folder or link of theirs in its
// place; where the run goes is the folder the path leads to when it starts, whatever names it.
TEST_P(RootInstallFolderChainTest, EveryFolderAboveThePhysicalFolderIsRootsAlone) {
  const auto& chain = GetParam();
  chain.make(scratch_.path(), other_->uid);
  const auto folder = scratch_.path() / chain.installFolder;
  const auto physical = scratch_.path() / chain.physical;
  const auto outcome = Install(MakeImage("good", kGoodProduct), folder.string());
  if (chain.fault.empty()) {
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(Orvane::Test::ReadFile(physical / kProduct / "bin" / "tool"), "v2\n");
    EXPECT_EQ(Entries(physical), std::vector<std::string>{kProduct});
    return;
  }
  EXPECT_EQ(outcome.status, 8) << outcome.output;
  // Named as the run got it, and where it leads when that is another folder.
  const auto named =
      folder == physical ? folder.string() : folder.string() + " (" + physical.string() + ")";
  EXPECT_NE(
      outcome.output.find("install.sh: the folder " + (scratch_.path() / chain.fault).string() +
                          " above the install folder " + named + " " + chain.reason),
      std::string::npos)
      << outcome.output;
  EXPECT_NE(outcome.output.find("a folder that root alone may change"), std::string::npos)
      << outcome.output;
  EXPECT_TRUE(Entries(physical).empty());
  EXPECT_FALSE(fs::exists(physical / kLock));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RootInstallFolderChainTest,
    ::testing::Values(
        FolderChain{"InAFolderOfAnotherUser",
                    [](const fs::path& scratch, uid_t other) {
                      MakeFolder(scratch / "home", other, 0755);
                      MakeFolder(scratch / "home" / "apps", 0, 0755);
                    },
                    "home/apps", "home/apps", "home", "belongs to user"},
        FolderChain{"LinkOfAnotherUserToAFolderOfRootInTheirFolder",
                    [](const fs::path& scratch, uid_t other) {
                      MakeFolder(scratch / "home", other, 0755);
                      MakeFolder(scratch / "home" / "real", 0, 0755);
                      MakeLink(scratch / "home" / "real", scratch / "home" / "apps", other);
                    },
                    "home/apps", "home/real", "home", "belongs to user"},
        FolderChain{"InAFolderEveryoneMayWrite",
                    [](const fs::path& scratch, uid_t) {
                      MakeFolder(scratch / "open", 0, 0777);
                      MakeFolder(scratch / "open" / "apps", 0, 0755);
                    },
                    "open/apps", "open/apps", "open", "is writable by other users (mode 777)"},
        FolderChain{"TwoFoldersBelowAFolderItsGroupMayWrite",
                    [](const fs::path& scratch, uid_t) {
                      MakeFolder(scratch / "shared", 0, 0775);
                      MakeFolder(scratch / "shared" / "opt" / "apps", 0, 0755);
                      MakeFolder(scratch / "shared" / "opt", 0, 0755);
                    },
                    "shared/opt/apps", "shared/opt/apps", "shared",
                    "is writable by other users (mode 775)"},
        FolderChain{"InAStickyFolderEveryoneMayWrite",
                    [](const fs::path& scratch, uid_t) {
                      MakeFolder(scratch / "open", 0, 01777);
                      MakeFolder(scratch / "open" / "apps", 0, 0755);
                    },
                    "open/apps", "open/apps", "", ""},
        FolderChain{"LinkOfAnotherUserToAFolderOfRoot",
                    [](const fs::path& scratch, uid_t other) {
                      MakeFolder(scratch / "opt" / "apps", 0, 0755);
                      MakeFolder(scratch / "home", other, 0755);
                      MakeLink(scratch / "opt" / "apps", scratch / "home" / "apps", other);
                    },
                    "home/apps", "opt/apps", "", ""}),
    [](const auto& info) { return info.param.name; });

// Root's `image` made into what a case needs for `caller`; what a link to it is to lead to.
using ImageMaker = std::function<fs::path(const fs::path& image, uid_t caller)>;

fs::path RootOnly(const fs::path& image, uid_t) {
  fs::permissions(image, static_cast<fs::perms>(0600));
  return image;
}

fs::path ReadableByEveryone(const fs::path& image, uid_t) {
  fs::permissions(image, static_cast<fs::perms>(0644));
  return image;
}

fs::path TheCallers(const fs::path& image, uid_t caller) {
  RootOnly(image, caller);
  EXPECT_EQ(::chown(image.c_str(), caller, 0), 0) << image;
  return image;
}

fs::path Device(const fs::path&, uid_t) { return "/dev/zero"; }

enum class Named { Directly, ByALinkOfTheCaller };
enum class Caller { OtherUserThroughPkexec, Root };

struct CallersImage {
  const char* name;
  ImageMaker make;
  Named named;
  Caller caller;
  int status;
  std::string reason;  // what the script says
};

void PrintTo(const CallersImage& c, std::ostream* os) { *os << c.name; }

class CallersImageTest : public RootRunTest, public ::testing::WithParamInterface<CallersImage> {};

// The image lies in the caller's temporary folder: root reads it only where the caller could.
TEST_P(CallersImageTest, RootReadsOnlyAnImageItsCallerCouldRead) {
  InstallVersionOne();
  auto image = GetParam().make(MakeImage("good", kGoodProduct), other_->uid);
  if (GetParam().named == Named::ByALinkOfTheCaller) {
    const auto home = scratch_.path() / "home";
    MakeFolder(home, other_->uid, 0755);
    MakeLink(image, home / "image.dmg", other_->uid);
    image = home / "image.dmg";
  }
  auto arguments = Arguments(kScripts, image, folder_.string());
  if (GetParam().caller == Caller::OtherUserThroughPkexec) {
    arguments.insert(arguments.begin(),
                     {"/usr/bin/env", "PKEXEC_UID=" + std::to_string(other_->uid)});
  }
  const auto outcome = RunProgram(arguments);
  EXPECT_EQ(outcome.status, GetParam().status) << outcome.output;
  EXPECT_NE(outcome.output.find(GetParam().reason), std::string::npos) << outcome.output;
  if (GetParam().status == 0) {
    EXPECT_EQ(Orvane::Test::ReadFile(folder_ / kProduct / "bin" / "tool"), "v2\n");
  } else {
    ExpectVersionOneUntouched();
  }
}

const std::string kRootOnlyRefused = "belongs to user 0 (mode 600): user ";
const std::string kInstalled = "Installed " + kProduct;

INSTANTIATE_TEST_SUITE_P(
    Images, CallersImageTest,
    ::testing::Values(CallersImage{"LinkToARootOnlyImage", RootOnly, Named::ByALinkOfTheCaller,
                                   Caller::OtherUserThroughPkexec, 6, kRootOnlyRefused},
                      CallersImage{"RootOnlyImage", RootOnly, Named::Directly,
                                   Caller::OtherUserThroughPkexec, 6, kRootOnlyRefused},
                      CallersImage{"LinkToADevice", Device, Named::ByALinkOfTheCaller,
                                   Caller::OtherUserThroughPkexec, 6, "no image at"},
                      CallersImage{"ImageOfTheCaller", TheCallers, Named::Directly,
                                   Caller::OtherUserThroughPkexec, 0, kInstalled},
                      CallersImage{"LinkToAnImageOfTheCaller", TheCallers,
                                   Named::ByALinkOfTheCaller, Caller::OtherUserThroughPkexec, 0,
                                   kInstalled},
                      CallersImage{"RootsImageEveryoneMayRead", ReadableByEveryone, Named::Directly,
                                   Caller::OtherUserThroughPkexec, 0, kInstalled},
                      CallersImage{"RootOnlyImageForRoot", RootOnly, Named::Directly, Caller::Root,
                                   0, kInstalled}),
    [](const auto& info) { return info.param.name; });

// The caller's image and a link to a root-only one by turns at its name: a run reads what it
// opened and checked, never the root-only image.
TEST_F(RootRunTest, LinkSwappedInAtTheImageNameNeverReachesARootOnlyImage) {
  const auto home = scratch_.path() / "home";
  MakeFolder(home, other_->uid, 0755);
  const auto callers = TheCallers(MakeImage("good", kGoodProduct), other_->uid);
  const auto secret = RootOnly(
      MakeImage(
          "secret",
          "mkdir -p p/bin && echo secret > p/bin/tool && tar -C p -cf - . | bzip2 -1 > \"$2\""),
      other_->uid);
  auto arguments = Arguments(kScripts, home / "image.dmg", folder_.string());
  arguments.insert(arguments.begin(),
                   {"/usr/bin/env", "PKEXEC_UID=" + std::to_string(other_->uid)});
  const auto tool = folder_ / kProduct / "bin" / "tool";
  NameSwapper swapper(home / "image.dmg", callers, secret);
  for (int run = 0; run < 20; ++run) {
    const auto outcome = RunProgram(arguments);
    ASSERT_TRUE(outcome.status == 0 || outcome.status == 6) << outcome.output;
    ASSERT_FALSE(fs::exists(tool) && Orvane::Test::ReadFile(tool) == "secret\n")
        << "run " << run << ": " << outcome.output;
  }
}

// Runs `swap` over and over as `user`, in a process of its own, until it is ended; `first` once
// before, and the constructor returns once that is done.
class SwappingProcess {
 public:
  SwappingProcess(User user, const std::function<void()>& first,
                  const std::function<void()>& swap) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      // Holds nothing the test opened, a lock above all, but the pipe that tells it has started.
      const auto signal = static_cast<unsigned>(ready[1]);
      ::close_range(3, signal - 1, 0);
      ::close_range(signal + 1, ~0U, 0);
      if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
          ::setresuid(user.uid, user.uid, user.uid) != 0) {
        ::_exit(125);
      }
      first();
      if (::write(ready[1], "r", 1) != 1) ::_exit(1);
      for (;;) swap();
    }
    ::close(ready[1]);
    char byte = 0;
    started_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~SwappingProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  SwappingProcess(const SwappingProcess&) = delete;
  SwappingProcess& operator=(const SwappingProcess&) = delete;

  bool started() const { return started_; }

 private:
  pid_t pid_ = -1;
  bool started_ = false;
};

// Replaces, in `folder`, every work folder of a run that is not `owner`'s by a folder of `owner`
// whose files are links to `victims`, as far as `owner` may.
void TrapWorkFolders(const fs::path& folder, uid_t owner, const fs::path& victims) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  static int taken = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (!name.starts_with("." + kProduct + "~install.") &&
        !name.starts_with("." + kProduct + "~unpack.")) {
      continue;
    }
    const auto path = folder / name;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || status.st_uid == owner) continue;
    const auto aside = folder / ("taken." + std::to_string(++taken));
    if (::rename(path.c_str(), aside.c_str()) != 0 || ::mkdir(path.c_str(), 0755) != 0) continue;
    for (const char* file : {"image", "copy.status", "members", "tar.errors"}) {
      ::symlink((victims / file).c_str(), (path / file).c_str());
    }
  }
  ::closedir(listing);
}

// The other user's link to root's install folder, named by the run, re-pointed to a folder of
// theirs once the run has started, and root's work folders replaced by folders of links to
// root-only files wherever the user may: the run goes on in the folder it checked, and nothing else
// changes.
TEST_F(RootRunTest, LinkRepointedAndWorkFoldersSwappedWhileItRunsChangeNothingElse) {
  const auto apps = scratch_.path() / "opt" / "apps";
  const auto home = scratch_.path() / "home";
  const auto mine = home / "mine";
  const auto victims = scratch_.path() / "secret";
  MakeFolder(apps, 0, 0755);
  MakeFolder(scratch_.path() / "opt", 0, 0755);
  MakeFolder(home, other_->uid, 0755);
  MakeFolder(mine, other_->uid, 0755);
  MakeLink(apps, home / "apps", other_->uid);
  MakeFolder(victims, 0, 0755);
  for (const char* file : {"image", "copy.status", "members", "tar.errors"}) {
    std::ofstream(victims / file) << "root only\n";
    fs::permissions(victims / file, static_cast<fs::perms>(0600));
  }

  // The run waits for the lock: it has checked its folder and started working in it.
  std::optional<LockHolder> other(std::in_place, apps / kLock);
  const auto [script, output] = Spawn(
      Arguments(kScripts, MakeImage("good", kGoodProduct), (home / "apps").string()), std::nullopt);
  std::string seen;
  EXPECT_TRUE(ReadUntil(output, "Waiting for another install of " + kProduct + " to end\r", seen))
      << seen;
  const uid_t uid = other_->uid;
  Outcome outcome;
  {
    SwappingProcess swapper(
        *other_,
        [&] {
          const auto repointed = home / "apps.new";
          ::symlink(mine.c_str(), repointed.c_str());
          ::rename(repointed.c_str(), (home / "apps").c_str());
        },
        [&] {
          TrapWorkFolders(mine, uid, victims);
          TrapWorkFolders(apps, uid, victims);
        });
    ASSERT_TRUE(swapper.started());
    ASSERT_EQ(fs::read_symlink(home / "apps"), mine);
    other.reset();
    outcome = Finish(script, output, seen);
  }
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_EQ(Orvane::Test::ReadFile(apps / kProduct / "bin" / "tool"), "v2\n");
  EXPECT_EQ(Entries(apps), std::vector<std::string>{kProduct});
  for (const auto& entry : fs::directory_iterator(mine)) {
    struct stat status {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, uid) << entry.path() << " was made by the run";
  }
  EXPECT_FALSE(fs::exists(mine / kProduct));
  for (const char* file : {"image", "copy.status", "members", "tar.errors"}) {
    EXPECT_EQ(Orvane::Test::ReadFile(victims / file), "root only\n") << file;
  }
}

// Installs `image` into `folder` through the runner on the real scripts, the path the installer
// takes; the state the runner reports.
State InstallThroughTheRunner(const fs::path& image, const std::string& digest,
                              const fs::path& folder) {
  Orvane::Test::TempEnvironment environment;
  Orvane::Test::RecordingObserver observer;
  Settings::Set(Settings::INSTALL_FOLDER, boost::filesystem::path(folder.string()));
  InstallerExecutor::Options options;
  options.scriptsFolder = kScripts.string();
  InstallerExecutor runner(observer, kProduct, image.string(), digest, options);
  runner.Execute();
  const auto finished = observer.waitForFinished();
  Settings::Unset(Settings::INSTALL_FOLDER);
  EXPECT_EQ(finished.size(), 1u);
  return finished.empty() ? State::NO_RESULT : finished.front().state;
}

TEST_F(InstallScriptTest, RunnerInstallsAnImageThroughTheRealScripts) {
  Orvane::Test::LogCapture log;
  const auto image = MakeImage("good", kGoodProduct);
  EXPECT_EQ(InstallThroughTheRunner(image, Sha256Of(image), folder_), State::SUCCESS);
  EXPECT_EQ(Orvane::Test::ReadFile(folder_ / kProduct / "bin" / "tool"), "v2\n");
  EXPECT_TRUE(log.contains("process " + kProduct + " wrote output: Installed " + kProduct));
}

// An archive member named with a line break, named back by the script, and an image path with one,
// among the script's arguments: neither starts a log line of its own.
TEST_F(InstallScriptTest, RunnerLogsWhatTheImageNamesOnOneLine) {
  Orvane::Test::LogCapture log;
  const std::string forged = "E1217 00:00:00.000000 1 forged.cpp:1] FORGED";
  const auto image =
      MakeImage("member\n" + forged, "mkdir p && ln -s /etc/passwd 'p/a\n" + forged +
                                         "' && tar -C p -cf - . | bzip2 -1 > \"$2\"");
  EXPECT_EQ(InstallThroughTheRunner(image, "", folder_), State::INSTALLER_ERROR);
  EXPECT_TRUE(log.contains("wrote output: install.sh: the link a\\x0A" + forged + " leads out"));
  EXPECT_TRUE(log.contains("/member\\x0A" + forged + ".dmg' '"));
  // Output pieces are logged with a line feed of their own at the end.
  for (const auto& line : log.lines()) {
    std::string_view message(line);
    if (message.ends_with('\n')) message.remove_suffix(1);
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace Orvane
