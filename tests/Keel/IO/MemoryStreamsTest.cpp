/*
 * Checks three in-memory streams: one reading a block of bytes, one reading a std::string and one
 * writing into a std::string. The first tests call a stream directly and pin down counts, contents
 * and positions at the edges, such as the end of the data or a string resized while the stream is
 * open. The string streams get a pointer to the test's own string, so changes are seen through
 * that shared object. The parameterized fixture then hides the kind of stream behind two
 * callables, so that one test body holds the three to the same seek rule.
 */
#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>
#include <functional>
#include <string>
#include <vector>

#include "Keel/IO/DataInputMemory.h"
#include "Keel/IO/DataInputString.h"
#include "Keel/IO/DataOutputString.h"
#include "Keel/IO/IOException.h"

namespace Orvane::Core {
namespace {

const uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

TEST(DataInputMemoryTest, ReadsWhatRemainsThenNothing) {
  const std::string block = "0123456789";
  auto input = DataInputMemory::Create(Bytes(block), block.size());
  // The fill value does not occur in the block, so a byte written beyond the ten delivered would
  // show.
  std::vector<uint8_t> buffer(16, 0xEE);

  EXPECT_EQ(input->Read(buffer.data(), 4), 4u);
  // Ten bytes are asked for but 10 - 4 = 6 remain, so the count is short; the read after it, at
  // the end, returns 0 and does not throw.
  EXPECT_EQ(input->Read(buffer.data() + 4, 10), 6u);
  EXPECT_EQ(input->Read(buffer.data() + 10, 10), 0u);
  EXPECT_EQ(input->GetPosition(), 10u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 10), block);
  EXPECT_EQ(buffer[10], 0xEE) << "nothing is written past what was delivered";
  EXPECT_TRUE(input->GetFilename().empty());
}

TEST(DataInputStringTest, SeesTheStringGrowAndShrink) {
  std::string source = "abc";
  auto input = DataInputString::Create(&source);
  char buffer[8] = {};
  ASSERT_EQ(input->Read(reinterpret_cast<uint8_t*>(buffer), 2), 2u);

  source += "defg";
  EXPECT_EQ(input->GetSize(), 7u);
  // The position is 2 and the size now 7, so 5 bytes come, starting at "c".
  EXPECT_EQ(input->Read(reinterpret_cast<uint8_t*>(buffer), 8), 5u);
  EXPECT_EQ(std::string(buffer, 5), "cdefg");

  source.resize(3);  // below the position: nothing is read from beyond the end
  // The position is 7 and the size 3. An unsigned size minus position would wrap to a huge count
  // here, hence the check for 0.
  EXPECT_EQ(input->Read(reinterpret_cast<uint8_t*>(buffer), 8), 0u);
}

TEST(DataOutputStringTest, OverwritesFromTheStartAndGrowsWithZeros) {
  std::string target = "abcdef";
  auto output = DataOutputString::Create(&target);
  EXPECT_EQ(output->Write(Bytes("XY"), 2), 2u);
  EXPECT_EQ(output->Write(Bytes("Z"), 1), 1u);
  EXPECT_EQ(target, "XYZdef");
  EXPECT_EQ(output->GetSize(), 6u);

  output->SetPosition(4);
  // Writing 5 bytes from position 4 replaces "ef" and grows the string from 6 to 9 bytes.
  EXPECT_EQ(output->Write(Bytes("12345"), 5), 5u);
  EXPECT_EQ(target, "XYZd12345");
  EXPECT_EQ(output->GetPosition(), 9u);

  output->SetSize(11);
  // The length is passed explicitly because the literal contains zeros, at which a plain C string
  // would end.
  EXPECT_EQ(target, std::string("XYZd12345\0\0", 11));
  EXPECT_EQ(output->GetPosition(), 9u);
}

TEST(DataOutputStringTest, SetSizeBelowThePositionPullsItBack) {
  std::string target = "abcdef";
  auto output = DataOutputString::Create(&target);
  output->SetPosition(5);
  output->SetSize(2);
  EXPECT_EQ(target, "ab");
  EXPECT_EQ(output->GetPosition(), 2u);
  // The write lands at 2, directly behind "ab"; a position left at 5 would not give "abc".
  output->Write(Bytes("c"), 1);
  EXPECT_EQ(target, "abc");
}

// Each of the three streams over six bytes, seen through its position operations.
struct SeekableCase {
  const char* name;
  std::function<uint64_t(uint64_t)> seekAndTell;  // SetPosition(p), then GetPosition()
  std::function<uint64_t()> tell;
};

class InMemorySeekTest : public testing::TestWithParam<int> {
 protected:
  // The lambdas capture the stream handle by value, since the local one ends with this call. The
  // text is a fixture member because the streams keep working on it after Make returns.
  SeekableCase Make() {
    switch (GetParam()) {
      case 0: {
        auto input = DataInputMemory::Create(Bytes(text_), text_.size());
        return {"memory",
                [input](uint64_t p) {
                  input->SetPosition(p);
                  return input->GetPosition();
                },
                [input] { return input->GetPosition(); }};
      }
      case 1: {
        auto input = DataInputString::Create(&text_);
        return {"input string",
                [input](uint64_t p) {
                  input->SetPosition(p);
                  return input->GetPosition();
                },
                [input] { return input->GetPosition(); }};
      }
      default: {
        auto output = DataOutputString::Create(&text_);
        return {"output string",
                [output](uint64_t p) {
                  output->SetPosition(p);
                  return output->GetPosition();
                },
                [output] { return output->GetPosition(); }};
      }
    }
  }

  std::string text_ = "abcdef";
};

// Position 6 equals the size and is allowed; 7 is the first one refused. The seek to 2 comes last
// before it, so that the final check can tell an unchanged position from one clamped to 6.
TEST_P(InMemorySeekTest, AcceptsTheSizeAndRefusesBeyondItWithOnlyTheSeekTag) {
  SeekableCase stream = Make();
  SCOPED_TRACE(stream.name);
  EXPECT_EQ(stream.seekAndTell(3), 3u);
  EXPECT_EQ(stream.seekAndTell(6), 6u);
  EXPECT_EQ(stream.seekAndTell(2), 2u);
  try {
    stream.seekAndTell(7);
    FAIL() << "no exception";
  } catch (const IOException& e) {
    ASSERT_NE(boost::get_error_info<IOException::TagSeek>(e), nullptr);
    EXPECT_EQ(*boost::get_error_info<IOException::TagSeek>(e), 7u);
    EXPECT_EQ(boost::get_error_info<TagDescription>(e), nullptr);
    EXPECT_EQ(boost::get_error_info<TagDetails>(e), nullptr);
    EXPECT_EQ(boost::get_error_info<TagFilename>(e), nullptr);
    EXPECT_EQ(boost::get_error_info<TagCallStack>(e), nullptr);
    ASSERT_NE(boost::get_error_info<boost::throw_function>(e), nullptr);
    EXPECT_STREQ(*boost::get_error_info<boost::throw_function>(e), "SetPosition");
  }
  EXPECT_EQ(stream.tell(), 2u) << "a refused position leaves the old one";
}

INSTANTIATE_TEST_SUITE_P(AllThree, InMemorySeekTest, testing::Values(0, 1, 2));

}  // namespace
}  // namespace Orvane::Core
