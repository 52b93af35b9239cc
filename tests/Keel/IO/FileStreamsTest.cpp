/*
 * Checks the file streams on real files in a scratch folder: reading, writing, positions, sizes,
 * closing, and the exceptions for paths or devices that refuse. Failures are compared tag by tag,
 * and the two directions differ: a refused input carries a fixed description, the path, the
 * system's text and a call stack, while output failures carry the system's text as their
 * description and no path, details or stack. Many cases are tables whose entries hold functions,
 * which run inside the test once its folder exists. The placeholder streams at the end touch no
 * file at all.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <boost/exception/get_error_info.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Keel/IO/DataInputFF.h"
#include "Keel/IO/DataInputFile.h"
#include "Keel/IO/DataOutputFF.h"
#include "Keel/IO/DataOutputFile.h"
#include "Keel/IO/IOException.h"
#include "tests/support/ScratchFolder.h"

namespace Orvane::Core {
namespace {

using Orvane::Test::ScratchFolder;

namespace fs = std::filesystem;

// A private folder per test, removed afterwards.
class FileStreamTest : public testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::string& content) {
    return scratch_.write(name, content);
  }

  static std::string Contents(const fs::path& path) {
    // Opens the file anew on each call, so a test can see what has reached it while the output
    // stream is still open.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Must be declared before folder_, which is initialised from it.
  ScratchFolder scratch_{"keel-io"};
  const fs::path folder_ = scratch_.path();
};

constexpr const char* kAbsent = "<absent>";

// Gives the text of one tag, or kAbsent when the exception does not carry it, so that present and
// absent tags can both be checked by comparing strings.
template <typename Tag>
std::string Text(const boost::exception& e) {
  return GetErrorInfoText<Tag>(e, kAbsent);
}

std::string ThrowingFunction(const boost::exception& e) {
  // The tag's value is itself a pointer to characters, so the lookup returns a pointer to that
  // pointer, and null when the tag is missing.
  const char* const* name = boost::get_error_info<boost::throw_function>(e);
  return name == nullptr ? kAbsent : *name;
}

// Runs the action and returns the IOException it must throw.
template <typename Action>
IOException Caught(Action action) {
  try {
    action();
  } catch (const IOException& e) {
    // what() must be the plain default text: the information is in the tags, and code that logs
    // only what() would lose it.
    EXPECT_STREQ(e.what(), std::exception().what());
    // Returns a copy, which keeps the tags attached to the exception. Exceptions of other types
    // are not caught here and fail the test by themselves.
    return e;
  }
  ADD_FAILURE() << "no IOException was thrown";
  // Lets the caller go on after the recorded failure; its checks then find the tags absent.
  return IOException();
}

struct RefusedInput {
  const char* name;
  // Prepares the folder and returns the path to open. It is a function because the table is built
  // before any test has a folder.
  std::function<fs::path(const fs::path& folder)> make;
  int error;
};

void PrintTo(const RefusedInput& value, std::ostream* out) { *out << value.name; }

class DataInputFileRefusalTest : public FileStreamTest,
                                 public testing::WithParamInterface<RefusedInput> {};

TEST_P(DataInputFileRefusalTest, ThrowsCanNotOpenWithPathDetailsAndStack) {
  const fs::path path = GetParam().make(folder_);
  const IOException e = Caught([&] { DataInputFile::Create(path); });
  EXPECT_EQ(Text<TagDescription>(e), "Can not open file for reading");
  EXPECT_EQ(Text<TagFilename>(e), path.string());
  EXPECT_EQ(Text<TagDetails>(e), std::strerror(GetParam().error));
  // The text of a stack varies between builds, so only its presence is checked.
  EXPECT_NE(Text<TagCallStack>(e), kAbsent);
  EXPECT_EQ(ThrowingFunction(e), "Create");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DataInputFileRefusalTest,
    testing::Values(RefusedInput{"Missing",
                                 [](const fs::path& folder) { return folder / "missing"; }, ENOENT},
                    RefusedInput{"Folder", [](const fs::path& folder) { return folder; }, EISDIR},
                    // Opening a FIFO for reading would wait for a writer: refused without blocking.
                    RefusedInput{"Fifo",
                                 [](const fs::path& folder) {
                                   const fs::path fifo = folder / "fifo";
                                   // EXPECT is used because ASSERT would return without a value,
                                   // which a lambda returning a path cannot do.
                                   EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                                   return fifo;
                                 },
                                 EINVAL},
                    RefusedInput{"FileAsFolder",
                                 [](const fs::path& folder) {
                                   // The temporary stream closes at the end of this statement, so
                                   // a regular file stands where the returned path needs a folder.
                                   // That gives ENOTDIR instead of ENOENT.
                                   std::ofstream(folder / "plain") << "x";
                                   return folder / "plain" / "inner";
                                 },
                                 ENOTDIR}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReadStep {
  uint64_t seekTo;  // kStay keeps the position
  uint64_t ask;
  uint64_t delivered;
};
// The largest value serves as the marker, so no step can ask for a seek to that very position.
constexpr uint64_t kStay = std::numeric_limits<uint64_t>::max();

struct ReadCase {
  const char* name;
  std::string content;
  std::vector<ReadStep> steps;
};

void PrintTo(const ReadCase& value, std::ostream* out) { *out << value.name; }

class DataInputFileReadTest : public FileStreamTest,
                              public testing::WithParamInterface<ReadCase> {};

TEST_P(DataInputFileReadTest, DeliversWhatRemains) {
  const ReadCase& c = GetParam();
  auto input = DataInputFile::Create(Write("data", c.content));
  EXPECT_EQ(input->GetSize(), c.content.size());
  std::string read;
  for (const ReadStep& step : c.steps) {
    if (step.seekTo != kStay) input->SetPosition(step.seekTo);
    std::vector<uint8_t> buffer(step.ask);
    const uint64_t delivered = input->Read(buffer.data(), step.ask);
    EXPECT_EQ(delivered, step.delivered);
    read.append(buffer.begin(), buffer.begin() + delivered);
  }
  // The pieces are joined and compared with the beginning of the content, so a case has to deliver
  // its bytes in sequence from position 0. A seek past the end fits in because it delivers
  // nothing.
  EXPECT_EQ(read, c.content.substr(0, read.size()));
}

// OverRead asks for 4 bytes three times and gets 4, 2 and 0 of its 6. PastTheEnd shows that a seek
// to 10 in a file of 3 bytes is accepted, that the read there gives 0, and that the stream can
// still go back to 0 and read everything.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataInputFileReadTest,
    testing::Values(ReadCase{"Empty", "", {{kStay, 4, 0}}},
                    ReadCase{"OverRead", "abcdef", {{kStay, 4, 4}, {kStay, 4, 2}, {kStay, 4, 0}}},
                    ReadCase{"PastTheEnd", "abc", {{10, 4, 0}, {0, 3, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileStreamTest, InputPositionFollowsReads) {
  auto input = DataInputFile::Create(Write("data", "0123456789"));
  uint8_t buffer[4];
  input->Read(buffer, 4);
  EXPECT_EQ(input->GetPosition(), 4u);
  // Leaves two of the ten bytes, so the next request for 4 gets 2.
  input->SetPosition(8);
  EXPECT_EQ(input->Read(buffer, 4), 2u);
  EXPECT_EQ(input->GetFilename(), folder_ / "data");
}

TEST_F(FileStreamTest, OutputCreatesMissingFoldersAndAPrivateFile) {
  const fs::path path = folder_ / "a" / "b" / "out.bin";
  auto output = DataOutputFile::Create(path);
  const std::string text = "payload";
  EXPECT_EQ(output->Write(reinterpret_cast<const uint8_t*>(text.data()), text.size()), text.size());
  EXPECT_EQ(Contents(path), text) << "every Write reaches the file at once";

  // The word struct is needed because a function of the same name hides the type.
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  // The mask removes the file type and keeps the permission bits: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(FileStreamTest, OutputTruncatesAndKeepsItsOpeningSize) {
  const fs::path path = Write("out.bin", "old content that is long");
  auto output = DataOutputFile::Create(path);
  // The old content is gone as soon as the stream is created, before any Write.
  EXPECT_EQ(fs::file_size(path), 0u);

  const std::string text = "new";
  output->Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  output->Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // Has no effect on the file, which keeps its six bytes. GetSize still gives the size after
  // truncation at opening, 0, while GetPosition follows the two writes of three bytes.
  output->SetSize(1);
  EXPECT_EQ(output->GetSize(), 0u);
  EXPECT_EQ(output->GetPosition(), 6u);
  EXPECT_EQ(Contents(path), "newnew");

  // Writing after a seek overwrites in place: the e at index 1 of "newnew" becomes X and the rest
  // stays.
  output->SetPosition(1);
  output->Write(reinterpret_cast<const uint8_t*>("X"), 1);
  EXPECT_EQ(Contents(path), "nXwnew");
}

TEST_F(FileStreamTest, CreateHandsOutTheOnlyReferenceAndDroppingItClosesTheFile) {
  const auto openFiles = [] {
    // The iterator holds a descriptor of its own while it counts. That adds one to every count
    // alike, so only differences between counts mean anything.
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  const auto before = openFiles();
  auto output = DataOutputFile::Create(folder_ / "out.bin");
  auto input = DataInputFile::Create(Write("in.bin", "x"));
  EXPECT_EQ(openFiles(), before + 2);
  // A count above 1 would mean a reference left over from Create, and the reset below would then
  // not close the file.
  EXPECT_EQ(output->GetRefCount(), 1u);
  EXPECT_EQ(input->GetRefCount(), 1u);
  output.reset();
  input.reset();
  EXPECT_EQ(openFiles(), before);
}

struct OutputFailure {
  const char* name;
  std::function<void(const fs::path& folder)> action;
  int error;
  // The function named in the exception. Failures while creating come from the constructor,
  // DataOutputFile, unlike those of the input, which name Create.
  const char* function;
};

void PrintTo(const OutputFailure& value, std::ostream* out) { *out << value.name; }

class DataOutputFileFailureTest : public FileStreamTest,
                                  public testing::WithParamInterface<OutputFailure> {};

TEST_P(DataOutputFileFailureTest, ThrowsTheSystemTextOnly) {
  const IOException e = Caught([&] { GetParam().action(folder_); });
  EXPECT_EQ(Text<TagDescription>(e), std::strerror(GetParam().error));
  EXPECT_EQ(Text<TagFilename>(e), kAbsent);
  EXPECT_EQ(Text<TagDetails>(e), kAbsent);
  EXPECT_EQ(Text<TagCallStack>(e), kAbsent);
  EXPECT_EQ(ThrowingFunction(e), GetParam().function);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DataOutputFileFailureTest,
    testing::Values(OutputFailure{"FileWhereAFolderShouldBe",
                                  [](const fs::path& folder) {
                                    // A regular file in the place of the parent folder, so the
                                    // folder for out.bin cannot be made.
                                    std::ofstream(folder / "plain") << "x";
                                    DataOutputFile::Create(folder / "plain" / "out.bin");
                                  },
                                  ENOTDIR, "DataOutputFile"},
                    OutputFailure{"FlushOnAFullDevice",
                                  [](const fs::path&) {
                                    // This Linux device can be opened but fails each write with
                                    // ENOSPC, so the error must show up in Write itself and not
                                    // later, when the stream is closed.
                                    auto output = DataOutputFile::Create("/dev/full");
                                    output->Write(reinterpret_cast<const uint8_t*>("data"), 4);
                                  },
                                  ENOSPC, "Write"},
                    OutputFailure{"PositionBeyondAnyFile",
                                  [](const fs::path& folder) {
                                    auto output = DataOutputFile::Create(folder / "out.bin");
                                    // A file offset is signed, so this value lies beyond any valid
                                    // position.
                                    output->SetPosition(std::numeric_limits<uint64_t>::max());
                                  },
                                  EINVAL, "SetPosition"},
                    // A planted link must not redirect the write.
                    OutputFailure{"LinkInPlaceOfTheFile",
                                  [](const fs::path& folder) {
                                    std::ofstream(folder / "victim") << "keep";
                                    // The link leads to an existing, writable file, so an open
                                    // that followed it would succeed and the case would fail.
                                    fs::create_symlink(folder / "victim", folder / "out.bin");
                                    DataOutputFile::Create(folder / "out.bin");
                                  },
                                  ELOOP, "DataOutputFile"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileStreamTest, LinkRefusalLeavesTheLinkedFileAlone) {
  const fs::path victim = Write("victim", "keep");
  fs::create_symlink(victim, folder_ / "out.bin");
  // Opening truncates, so following the link would empty the other file even without a Write; the
  // content is therefore checked as well as the exception.
  EXPECT_THROW(DataOutputFile::Create(folder_ / "out.bin"), IOException);
  EXPECT_EQ(Contents(victim), "keep");
}

TEST_F(FileStreamTest, PlaceholderStreamsKeepOnlyTheirPath) {
  const fs::path path = folder_ / "never" / "made";
  auto input = DataInputFF::Create(path);
  auto output = DataOutputFF::Create(path);
  // Filled with nonzero values so that the check below can tell whether Read touched the buffer.
  uint8_t buffer[3] = {1, 2, 3};
  EXPECT_EQ(input->Read(buffer, 3), 0u);
  EXPECT_EQ(output->Write(buffer, 3), 0u);
  EXPECT_EQ(buffer[0], 1);
  // None of these three calls changes what is reported: the sizes and positions below stay 0.
  input->SetPosition(5);
  output->SetPosition(5);
  output->SetSize(5);
  for (uint64_t value :
       {input->GetSize(), input->GetPosition(), output->GetSize(), output->GetPosition()}) {
    EXPECT_EQ(value, 0u);
  }
  EXPECT_EQ(input->GetFilename(), path);
  EXPECT_EQ(output->GetFilename(), path);
  // Even the parent folder is missing, whereas DataOutputFile::Create would have made it.
  EXPECT_FALSE(fs::exists(path.parent_path()));
}

}  // namespace
}  // namespace Orvane::Core
