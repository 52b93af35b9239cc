/*
 * Packs bit fields into bytes through a one-byte buffer. WriteBits splits a value wherever the
 * buffer fills up, and WriteData sends whole bytes down the same path, so they may straddle two
 * output bytes. Flush must come last, or the final partial byte is never written.
 */
#include "Keel/IO/DataBitOutput.h"

#include <algorithm>

namespace Orvane::Core {
namespace {

constexpr uint64_t kByteBits = 8;

// The k bits of value that lie `below` bits above its lowest bit; zero once they are past it.
uint8_t BitsAt(uint8_t value, uint64_t below, uint64_t k) {
  // Large counts make the distance exceed the width of the promoted int, where a shift is
  // undefined.
  const uint64_t shifted = below >= kByteBits ? 0 : (value >> below);
  return static_cast<uint8_t>(shifted & ((1u << k) - 1));
}

}  // namespace

DataBitOutput::DataBitOutput(const boost::intrusive_ptr<IDataOutput>& target) : target_(target) {}

void DataBitOutput::WriteBits(uint8_t value, uint64_t count) {
  uint64_t remaining = count;
  while (remaining != 0) {
    const uint64_t k = std::min(remaining, freePlaces_);
    remaining -= k;
    // With 101 pending, writing 0xAB in 8 bits first takes its top 5 (10101) and emits 0xB5; the
    // low 3 (011) stay pending.
    pending_ = static_cast<uint8_t>((pending_ << k) | BitsAt(value, remaining, k));
    freePlaces_ -= k;
    if (freePlaces_ == 0) {
      target_->Write(&pending_, 1);
      pending_ = 0;
      freePlaces_ = kByteBits;
    }
  }
}

void DataBitOutput::WriteData(const uint8_t* data, uint64_t size) {
  for (uint64_t i = 0; i < size; ++i) WriteBits(data[i], kByteBits);
}

void DataBitOutput::Flush() {
  if (freePlaces_ == kByteBits) return;
  // Moves the pending bits to the top, where a reader starting at the highest bit expects them.
  pending_ = static_cast<uint8_t>(pending_ << freePlaces_);
  target_->Write(&pending_, 1);
  pending_ = 0;
  freePlaces_ = kByteBits;
}

}  // namespace Orvane::Core
