/*
 * Cuts bit fields out of a byte stream through a one-byte buffer. ReadBits assembles a field from
 * pieces that ReadBitsInt takes from the current byte, fetching the next byte when none are left.
 * Both share the count of unread bits, which sit at the low end of that byte.
 */
#include "Keel/IO/DataBitInput.h"

#include <algorithm>

#include "Keel/IO/IOException.h"
#include "Keel/IO/ThrowAt.h"

namespace Orvane::Core {
namespace {

constexpr uint64_t kByteBits = 8;
constexpr uint64_t kMaxField = 64;

[[noreturn]] void ThrowNoBits() { ORVANE_THROW_AT(IOException(), "ReadBitsInt"); }

}  // namespace

DataBitInput::DataBitInput(const boost::intrusive_ptr<IDataInput>& source) : source_(source) {}

uint64_t DataBitInput::ReadBits(uint64_t count) {
  if (count > kMaxField) ThrowNoBits();
  uint64_t result = 0;
  uint64_t remaining = count;
  while (remaining != 0) {
    // With no unread bits the step is 0, and the call below merely fetches a byte.
    const uint64_t step = std::min(bitsLeft_, remaining);
    const uint64_t value = ReadBitsInt(step);
    remaining -= step;
    result |= value << remaining;
  }
  return result;
}

uint64_t DataBitInput::BitsLeft() const {
  const uint64_t size = source_->GetSize();
  const uint64_t position = source_->GetPosition();
  // A position past the end counts as nothing left; the plain subtraction would wrap around.
  return bitsLeft_ + kByteBits * (position < size ? size - position : 0);
}

void DataBitInput::SkipBitsToNextByte() { bitsLeft_ = 0; }

uint8_t DataBitInput::ReadBitsInt(uint64_t count) {
  if (count > kByteBits) ThrowNoBits();
  if (bitsLeft_ == 0) {
    if (source_->Read(&current_, 1) != 1) ThrowNoBits();
    bitsLeft_ = kByteBits;
  }
  if (count > bitsLeft_) ThrowNoBits();
  bitsLeft_ -= count;
  const unsigned mask = (1u << count) - 1;
  // Reading 3 bits of a fresh 0xB4 leaves 5 unread: 0xB4 >> 5 is 5, and mask 7 keeps 101.
  return static_cast<uint8_t>((current_ >> bitsLeft_) & mask);
}

}  // namespace Orvane::Core
