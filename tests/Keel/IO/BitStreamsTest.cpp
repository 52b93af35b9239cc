/*
 * Checks the bit reader and the bit writer against bytes worked out by hand, then against each
 * other with random fields. Both work on in-memory strings, and small wrappers keep the string,
 * the byte stream and the bit stream alive together. Bits fill each byte from the most significant
 * end, and fields may cross byte borders. A writer must be flushed before its string is read back,
 * since an incomplete last byte is held until then.
 */
#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Keel/IO/DataBitInput.h"
#include "Keel/IO/DataBitOutput.h"
#include "Keel/IO/DataInputString.h"
#include "Keel/IO/DataOutputString.h"
#include "Keel/IO/IOException.h"

namespace Orvane::Core {
namespace {

// A bit reader over bytes it keeps alive.
class BitReader {
 public:
  explicit BitReader(std::string bytes)
      : bytes_(std::move(bytes)), input_(DataInputString::Create(&bytes_)), reader_(input_) {}
  DataBitInput& operator*() { return reader_; }
  DataBitInput* operator->() { return &reader_; }
  IDataInput& input() { return *input_; }

 private:
  // Members are initialised in the order of declaration: input_ takes the address of bytes_, and
  // reader_ takes input_, so this order must stay.
  std::string bytes_;
  boost::intrusive_ptr<IDataInput> input_;
  DataBitInput reader_;
};

// Checks that the action throws an IOException that carries the name of the throwing function and
// none of the other tags looked up here. That name is ReadBitsInt even where the action calls
// ReadBits. ASSERT_NE comes before the last check because that one dereferences the pointer.
void ExpectNoBits(const std::function<void()>& action) {
  try {
    action();
    FAIL() << "no exception";
  } catch (const IOException& e) {
    EXPECT_EQ(boost::get_error_info<TagDescription>(e), nullptr);
    EXPECT_EQ(boost::get_error_info<TagDetails>(e), nullptr);
    EXPECT_EQ(boost::get_error_info<TagCallStack>(e), nullptr);
    EXPECT_EQ(boost::get_error_info<IOException::TagSeek>(e), nullptr);
    ASSERT_NE(boost::get_error_info<boost::throw_function>(e), nullptr);
    EXPECT_STREQ(*boost::get_error_info<boost::throw_function>(e), "ReadBitsInt");
  }
}

TEST(DataBitInputTest, ReadsFieldsMostSignificantBitFirst) {
  // The bits are 1011 0101 0000 1111. Reading 4 gives 1011 = 11, reading 8 crosses the byte border
  // and gives 0101 0000 = 0x50, and the last 4 give 1111 = 15.
  BitReader reader("\xB5\x0F");
  EXPECT_EQ(reader->ReadBits(0), 0u);
  EXPECT_EQ(reader.input().GetPosition(), 0u) << "a zero-width read fetches nothing";
  EXPECT_EQ(reader->ReadBits(4), 11u);
  EXPECT_EQ(reader->ReadBits(8), 0x50u);
  EXPECT_EQ(reader->ReadBits(4), 15u);
  ExpectNoBits([&] { reader->ReadBits(1); });
}

TEST(DataBitInputTest, SkipAndBitsLeft) {
  // The length is given because the last byte is zero, which would otherwise end the string early.
  BitReader reader(std::string("\xE1\x7C\x00", 3));
  EXPECT_EQ(reader->BitsLeft(), 24u);
  EXPECT_EQ(reader->ReadBits(3), 7u);
  EXPECT_EQ(reader->BitsLeft(), 21u);
  // Drops the five unread bits of 0xE1, so the count goes from 21 to 16 and the next read starts
  // at 0x7C = 0111 1100, whose top five bits are 01111 = 0x0F.
  reader->SkipBitsToNextByte();
  EXPECT_EQ(reader->BitsLeft(), 16u);
  EXPECT_EQ(reader->ReadBits(5), 0x0Fu);
  EXPECT_EQ(reader->BitsLeft(), 11u);
}

TEST(DataBitInputTest, ReadsAWholeWordAcrossNineBytes) {
  // Three bits of padding, then 64 bits 0x8123456789ABCDEF, then five bits of padding.
  const uint64_t word = 0x8123456789ABCDEFull;
  std::string bytes(9, '\0');
  for (int bit = 0; bit < 64; ++bit) {
    // Bit 0 of the word, its highest, lands at stream position 3, which is byte 0 with mask 0x10.
    // Bit 63 lands at position 66, which is byte 8 with mask 0x20.
    if (((word >> (63 - bit)) & 1) != 0) bytes[(bit + 3) / 8] |= char(0x80 >> ((bit + 3) % 8));
  }
  BitReader reader(bytes);
  EXPECT_EQ(reader->ReadBits(3), 0u);
  EXPECT_EQ(reader->ReadBits(64), word);
  EXPECT_EQ(reader->BitsLeft(), 5u);
}

TEST(DataBitInputTest, RefusesReadsThatTheBytesCannotHold) {
  BitReader reader("\xFF");
  // Neither refused request uses up bits: the read of five that follows still gets the top of the
  // byte, 11111 = 31.
  ExpectNoBits([&] { reader->ReadBits(65); });
  ExpectNoBits([&] { reader->ReadBitsInt(9); });
  EXPECT_EQ(reader->ReadBitsInt(5), 31u);
  // Three bits are left in the byte: more than that in one step is refused, and the count stays.
  ExpectNoBits([&] { reader->ReadBitsInt(4); });
  EXPECT_EQ(reader->BitsLeft(), 3u);
  EXPECT_EQ(reader->ReadBitsInt(3), 7u);
  ExpectNoBits([&] { reader->ReadBitsInt(1); });
}

// A bit writer into a string it keeps alive.
class BitWriter {
 public:
  BitWriter() : output_(DataOutputString::Create(&bytes_)), writer_(output_) {}
  DataBitOutput* operator->() { return &writer_; }
  const std::string& bytes() const { return bytes_; }

 private:
  // Declared first so that it exists before output_ takes its address and is destroyed after both
  // streams.
  std::string bytes_;
  boost::intrusive_ptr<IDataOutput> output_;
  DataBitOutput writer_;
};

TEST(DataBitOutputTest, WritesEachByteAsSoonAsItIsComplete) {
  BitWriter writer;
  // 5 in three bits is 101; Flush fills the byte with zeros to 1010 0000 = 0xA0.
  writer->WriteBits(5, 3);
  EXPECT_EQ(writer.bytes(), "");
  writer->Flush();
  EXPECT_EQ(writer.bytes(), "\xA0");
  writer->Flush();
  EXPECT_EQ(writer.bytes(), "\xA0") << "nothing pending, nothing written";

  writer->WriteBits(1, 1);
  const uint8_t all = 0xFF;
  // WriteData does not align to a byte: the pending 1 and the first seven bits of 0xFF complete
  // one byte, and the remaining 1 waits for Flush, which pads it to 0x80.
  writer->WriteData(&all, 1);
  EXPECT_EQ(writer.bytes(), "\xA0\xFF");
  writer->Flush();
  EXPECT_EQ(writer.bytes(), "\xA0\xFF\x80");
}

TEST(DataBitOutputTest, WidthsAboveEightWriteLeadingZeros) {
  BitWriter writer;
  // Twelve bits of 0xFF are 0000 1111 1111, giving 0x0F and then 1111 padded to 0xF0.
  writer->WriteBits(0xFF, 12);
  writer->Flush();
  EXPECT_EQ(writer.bytes(), std::string("\x0F\xF0", 2));
}

// Random fields of widths 0 to 8, with whole bytes in between, read back as they were written.
TEST(BitStreamsTest, WhatIsWrittenReadsBackFieldByField) {
  // The fixed seed gives the same fields on each run, so a reported round and field can be
  // reproduced.
  std::mt19937 random(20261217);
  for (int round = 0; round < 50; ++round) {
    struct Field {
      uint64_t width;
      uint8_t value;
    };
    std::vector<Field> fields;
    BitWriter writer;
    for (int i = 0; i < 40; ++i) {
      const uint64_t width = random() % 10;  // 9 stands for a whole byte through WriteData
      const uint8_t value = static_cast<uint8_t>(random());
      if (width == 9) {
        writer->WriteData(&value, 1);
        // Recorded as an ordinary field of width 8, because a whole byte occupies the same bits
        // whichever call wrote it.
        fields.push_back({8, value});
      } else {
        writer->WriteBits(value, width);
        // WriteBits gets the unmasked value and writes its low bits only. For value 0xB5 and width
        // 3 the mask is 7 and the field reads back as 5; width 0 gives mask 0 and value 0.
        fields.push_back({width, static_cast<uint8_t>(value & ((1u << width) - 1))});
      }
    }
    writer->Flush();

    BitReader reader(writer.bytes());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // Stops at the first mismatch, since the fields after it may be out of step too.
      ASSERT_EQ(reader->ReadBits(fields[i].width), fields[i].value)
          << "round " << round << ", field " << i;
    }
    EXPECT_LT(reader->BitsLeft(), 8u) << "only the flush padding is left";
  }
}

}  // namespace
}  // namespace Orvane::Core
