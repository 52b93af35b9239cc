#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>

#include "Keel/IO/IDataInput.h"

namespace Orvane::Core {

// Reads fields of any width up to 64 bits from a byte stream, most significant bit first. Holds a
// reference to the stream. One thread at a time.
class DataBitInput {
 public:
  explicit DataBitInput(const boost::intrusive_ptr<IDataInput>& source);

  // The next count bits as a number, the first bit read the highest; 0 for a count of 0. Throws
  // IOException without tags (function "ReadBitsInt") when the stream ends first or count is above
  // 64; the bits taken before that are lost.
  uint64_t ReadBits(uint64_t count);
  // Unread bits of the current byte plus those of the bytes the stream still holds.
  uint64_t BitsLeft() const;
  // Drops the unread bits of the current byte.
  void SkipBitsToNextByte();
  // The next count (at most 8) bits, all of them from the current byte or, when it is used up,
  // from one byte fetched now. Throws as ReadBits does, and when count is above the bits there are.
  uint8_t ReadBitsInt(uint64_t count);

 private:
  boost::intrusive_ptr<IDataInput> source_;
  uint8_t current_ = 0;
  uint64_t bitsLeft_ = 0;
};

}  // namespace Orvane::Core
