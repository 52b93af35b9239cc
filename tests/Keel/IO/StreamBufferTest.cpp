/*
 * Checks the helpers that copy whole streams to and from memory and digest them. Parameterised
 * cases run string-backed inputs through the reading helpers, and BufferToStream writes to a
 * string-backed output. A file cut short after opening covers the error those reading helpers
 * raise alike. Copies start at the stream's current position, so a test that reads one stream
 * again first sets the position back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/exception/get_error_info.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Keel/IO/DataInputFile.h"
#include "Keel/IO/DataInputString.h"
#include "Keel/IO/DataOutputString.h"
#include "Keel/IO/IOException.h"
#include "Keel/IO/StreamBuffer.h"

namespace Orvane::Core {
namespace {

using Bytes = std::vector<uint8_t>;

// When addZero is set, expected must include the closing zero, because the test body strips one
// byte from it.
struct ToBufferCase {
  std::string content;
  uint64_t startAt;
  bool addZero;
  Bytes expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ToBufferCase.
void PrintTo(const ToBufferCase& c, std::ostream* os) {
  *os << '"' << c.content << "\" from " << c.startAt << (c.addZero ? " with zero" : "");
}

class StreamToBufferTest : public testing::TestWithParam<ToBufferCase> {};

TEST_P(StreamToBufferTest, CopiesWhatRemains) {
  const ToBufferCase& c = GetParam();
  auto input = DataInputString::Create(&c.content);
  input->SetPosition(c.startAt);
  EXPECT_EQ(StreamToBuffer(input.get(), c.addZero), c.expected);

  // The first copy used up the stream, so the second needs the start position again.
  input->SetPosition(c.startAt);
  // The string form adds no zero, so {'e', 'f', 0} is compared as "ef".
  const Bytes expected(c.expected.begin(), c.expected.end() - (c.addZero ? 1 : 0));
  EXPECT_EQ(StreamToBufferString(input.get()), std::string(expected.begin(), expected.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamToBufferTest,
    testing::Values(ToBufferCase{"abc", 0, true, {'a', 'b', 'c', 0}},
                    ToBufferCase{"abc", 0, false, {'a', 'b', 'c'}}, ToBufferCase{"", 0, true, {0}},
                    ToBufferCase{"", 0, false, {}},
                    // A partly read stream gives its rest, not its size padded with zeros.
                    ToBufferCase{"abcdef", 4, true, {'e', 'f', 0}},
                    ToBufferCase{"abcdef", 6, false, {}}));

// A file that loses its tail after it was opened delivers less than its size.
class ShrunkFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "keel-buffer-XXXXXX").string();
    // mkstemp writes the real name over the X characters in place, so pattern must be writable and
    // is read only afterwards.
    const int fd = ::mkstemp(pattern.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    path_ = pattern;
    // The temporary stream closes at the end of this statement, so all ten bytes are in the file
    // before it is opened for input.
    std::ofstream(path_, std::ios::binary) << "0123456789";
    input_ = DataInputFile::Create(path_);
    // The cut must follow Create: the input already took the size as 10, and only 4 bytes can
    // still be read.
    std::filesystem::resize_file(path_, 4);
  }
  void TearDown() override { std::filesystem::remove(path_); }

  template <typename Action>
  void ExpectEndedEarly(Action action, const char* function) {
    try {
      action();
      FAIL() << "a short read passed for the contents";
    } catch (const IOException& e) {
      EXPECT_EQ(GetErrorInfoText<TagDescription>(e), kStreamEndedEarly);
      // The details give the bytes delivered, then the size expected.
      EXPECT_EQ(GetErrorInfoText<TagDetails>(e), "4 of 10 bytes");
      EXPECT_STREQ(*boost::get_error_info<boost::throw_function>(e), function);
    }
  }

  std::filesystem::path path_;
  boost::intrusive_ptr<IDataInput> input_;
};

TEST_F(ShrunkFileTest, EveryWholeStreamCopyRefusesTheShortRead) {
  ASSERT_EQ(input_->GetSize(), 10u);
  ExpectEndedEarly([&] { StreamToBuffer(input_.get(), true); }, "StreamToBuffer");
  // The failed copy has consumed the four remaining bytes; without going back to 0, the next
  // helper would not report "4 of 10 bytes".
  input_->SetPosition(0);
  ExpectEndedEarly([&] { StreamToBufferString(input_.get()); }, "StreamToBufferString");
  input_->SetPosition(0);
  ExpectEndedEarly([&] { MD5Generate(input_, ""); }, "MD5Generate");
}

TEST(BufferToStreamTest, WritesTheWholeBufferOnceAndReturnsTheCount) {
  // The old text must be gone at the end, leaving only what was written.
  std::string target = "zzzz";
  auto output = DataOutputString::Create(&target);
  EXPECT_EQ(BufferToStream(Bytes{'a', 'b'}, output.get()), 2u);
  EXPECT_EQ(BufferToStream(std::string("cd"), output.get()), 2u);
  // An empty buffer is valid and leaves the position at 2 + 2 = 4.
  EXPECT_EQ(BufferToStream(Bytes{}, output.get()), 0u);
  EXPECT_EQ(target, "abcd");
  EXPECT_EQ(output->GetPosition(), 4u);
}

struct DigestCase {
  std::string content;
  std::string text;
  std::string expected;
};

void PrintTo(const DigestCase& c, std::ostream* os) {
  *os << '"' << c.content << "\" + \"" << c.text << '"';
}

class StreamDigestTest : public testing::TestWithParam<DigestCase> {};

TEST_P(StreamDigestTest, DigestsTheWholeStreamWithTheText) {
  const DigestCase& c = GetParam();
  auto input = DataInputString::Create(&c.content);
  EXPECT_EQ(MD5Generate(input, c.text), c.expected);
  // Only stream bytes move the position: "ab" with text "c" ends at 2, not 3.
  EXPECT_EQ(input->GetPosition(), c.content.size());
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, StreamDigestTest,
    testing::Values(DigestCase{"", "", "d41d8cd98f00b204e9800998ecf8427e"},
                    DigestCase{"abc", "", "900150983cd24fb0d6963f7d28e17f72"},
                    DigestCase{"message digest", "", "f96b697d7cb7938d525a2f31aaf161d0"},
                    // The text follows the data: "ab" + "c" digests as "abc".
                    DigestCase{"ab", "c", "900150983cd24fb0d6963f7d28e17f72"}));

}  // namespace
}  // namespace Orvane::Core
