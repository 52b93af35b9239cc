#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>

#include "Keel/IO/IDataOutput.h"

namespace Orvane::Core {

// Writes fields of any width up to 8 bits to a byte stream, most significant bit first. Each
// completed byte goes out at once as a Write of 1 byte; the pending bits only through a completed
// byte or Flush (destruction does not flush). Holds a reference to the stream. One thread at a
// time; whatever the stream throws passes through.
class DataBitOutput {
 public:
  explicit DataBitOutput(const boost::intrusive_ptr<IDataOutput>& target);

  // Appends the low count bits of value. A count above 8 writes zero bits ahead of value's 8.
  void WriteBits(uint8_t value, uint64_t count);
  // Appends whole bytes right after the pending bits, without realigning.
  void WriteData(const uint8_t* data, uint64_t size);
  // Completes a partly filled byte with zero bits and writes it; nothing when none is pending.
  void Flush();

 private:
  boost::intrusive_ptr<IDataOutput> target_;
  uint8_t pending_ = 0;
  uint64_t freePlaces_ = 8;
};

}  // namespace Orvane::Core
