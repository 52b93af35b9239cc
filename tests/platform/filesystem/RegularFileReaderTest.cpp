/*
 * Checks that ReadRegularFileAt returns a file's whole content or none of it, depending on the
 * entry's kind, its size against a bound and whether links may be followed. The parameterized
 * suite builds one entry per case and reads it on a second thread, so that a read stuck on a FIFO
 * becomes a failure and not a hang. The separate tests cover files whose reported size is wrong,
 * the largest possible bound, and lookups relative to an open folder that has since been moved.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "platform/filesystem/RegularFileReader.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScratchFolder.h"

namespace Orvane::Core {
namespace {

namespace fs = std::filesystem;
using Outcome = RegularFileRead::Outcome;

constexpr std::size_t kMax = 16;

struct ReadCase {
  const char* name;
  // Makes the entry to read in the folder and gives its path.
  std::function<fs::path(const Orvane::Test::ScratchFolder&)> make;
  FollowLinks follow;
  Outcome outcome;
  // The errno of a failed open. It is 0 for the other outcomes, TooLarge and NotRegular included,
  // since no call failed there.
  int error;
  std::string text;
};

void PrintTo(const ReadCase& value, std::ostream* out) { *out << value.name; }

// Opening a FIFO for reading normally blocks until a writer comes, so a reader has to avoid that
// wait before it can tell what kind of entry it has.
fs::path Fifo(const Orvane::Test::ScratchFolder& folder) {
  const fs::path path = folder.path() / "fifo";
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
  return path;
}

// The link has an absolute target in the same folder, so following it gives the content and
// refusing it gives ELOOP.
fs::path LinkTo(const Orvane::Test::ScratchFolder& folder, const std::string& content) {
  const fs::path path = folder.path() / "link";
  fs::create_symlink(folder.write("target", content), path);
  return path;
}

class RegularFileReaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RegularFileReaderTest, ReadsOnlyWholeRegularFilesWithinTheBound) {
  const Orvane::Test::ScratchFolder folder;
  const fs::path path = GetParam().make(folder);
  // The future is declared after the path and folder the lambda refers to. It is destroyed first,
  // and its destructor waits for the thread, so the references stay valid; the same wait would
  // hang if a blocked read were not released below.
  auto pending = std::async(std::launch::async, [&] {
    return ReadRegularFileAt(AT_FDCWD, path, kMax, GetParam().follow);
  });
  if (pending.wait_for(Orvane::Test::kEventuallyDeadline) != std::future_status::ready) {
    // Blocked on a FIFO: a writer that comes and goes lets the read end, so the test can fail.
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    // A non-blocking open for writing fails when no reader has the FIFO open, so there may be
    // nothing to close.
    if (writer >= 0) ::close(writer);
    FAIL() << "the read waited for a writer";
  }
  const RegularFileRead read = pending.get();
  EXPECT_EQ(read.outcome, GetParam().outcome);
  EXPECT_EQ(read.error, GetParam().error);
  EXPECT_EQ(read.text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegularFileReaderTest,
    ::testing::Values(
        ReadCase{"Empty", [](const auto& f) { return f.write("a", ""); }, FollowLinks::No,
                 Outcome::Read, 0, ""},
        ReadCase{"AtTheBound", [](const auto& f) { return f.write("a", std::string(kMax, 'x')); },
                 FollowLinks::No, Outcome::Read, 0, std::string(kMax, 'x')},
        ReadCase{"OneByteOver",
                 [](const auto& f) { return f.write("a", std::string(kMax + 1, 'x')); },
                 FollowLinks::No, Outcome::TooLarge, 0, ""},
        ReadCase{"Fifo", Fifo, FollowLinks::Yes, Outcome::NotRegular, 0, ""},
        ReadCase{"Folder", [](const auto& f) { return f.path(); }, FollowLinks::Yes,
                 Outcome::NotRegular, 0, ""},
        ReadCase{"Missing", [](const auto& f) { return f.path() / "missing"; }, FollowLinks::Yes,
                 Outcome::OpenFailed, ENOENT, ""},
        ReadCase{"LinkRefused", [](const auto& f) { return LinkTo(f, "linked"); }, FollowLinks::No,
                 Outcome::OpenFailed, ELOOP, ""},
        ReadCase{"LinkFollowed", [](const auto& f) { return LinkTo(f, "linked"); },
                 FollowLinks::Yes, Outcome::Read, 0, "linked"}),
    [](const auto& info) { return std::string(info.param.name); });

// The size in the status is only a hint: what the file holds past it is read and bounded too
// (files of /proc report size 0).
TEST(RegularFileReaderGrowthTest, ContentBeyondTheReportedSizeIsReadAndBounded) {
  const RegularFileRead whole = ReadRegularFileAt(AT_FDCWD, "/proc/self/status", 1 << 20);
  ASSERT_EQ(whole.outcome, Outcome::Read);
  EXPECT_NE(whole.text.find("Name:"), std::string::npos);
  // A reported size of 0 is within the bound of 8, so TooLarge can only come from counting the
  // bytes read.
  EXPECT_EQ(ReadRegularFileAt(AT_FDCWD, "/proc/self/status", 8).outcome, Outcome::TooLarge);
}

// The largest bound means "no bound": it must neither wrap to nothing nor read past the buffer.
TEST(RegularFileReaderGrowthTest, TheLargestBoundReadsTheWholeFile) {
  const Orvane::Test::ScratchFolder folder;
  // Asking for one byte more than the bound is a usual way to notice a file that is too large, but
  // SIZE_MAX + 1 is 0 and would read nothing.
  const RegularFileRead plain = ReadRegularFileAt(AT_FDCWD, folder.write("a", "content"), SIZE_MAX);
  ASSERT_EQ(plain.outcome, Outcome::Read);
  EXPECT_EQ(plain.text, "content");
  const RegularFileRead grown = ReadRegularFileAt(AT_FDCWD, "/proc/self/status", SIZE_MAX);
  ASSERT_EQ(grown.outcome, Outcome::Read) << grown.error;
  EXPECT_NE(grown.text.find("Name:"), std::string::npos);
}

// The file is looked up in the folder held open, wherever its path leads meanwhile.
TEST(RegularFileReaderAtTest, ReadsInTheOpenFolderNotThroughItsPath) {
  const Orvane::Test::ScratchFolder scratch;
  scratch.write("held/a", "held");
  scratch.write("other/a", "other");
  // Has to be opened before the rename: afterwards the path "held" leads to the folder "other".
  const int folder = ::open((scratch.path() / "held").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  fs::rename(scratch.path() / "held", scratch.path() / "aside");
  fs::create_directory_symlink(scratch.path() / "other", scratch.path() / "held");
  fs::create_symlink(scratch.path() / "other" / "a", scratch.path() / "aside" / "link");

  // Through the path the text would now be "other"; "held" shows that the descriptor decided.
  EXPECT_EQ(ReadRegularFileAt(folder, "a", kMax, FollowLinks::No).text, "held");
  // An open folder does not make the links in it acceptable: with FollowLinks::No the last part of
  // the name is still refused as a link.
  const RegularFileRead link = ReadRegularFileAt(folder, "link", kMax, FollowLinks::No);
  EXPECT_EQ(link.outcome, Outcome::OpenFailed);
  EXPECT_EQ(link.error, ELOOP);
  ::close(folder);
}

}  // namespace
}  // namespace Orvane::Core
