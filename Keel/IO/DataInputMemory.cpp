/*
 * Serves reads by copying from the caller's block and advancing a position. Reads and seeks both
 * keep that position at or below the size.
 */
#include "Keel/IO/DataInputMemory.h"

#include <algorithm>
#include <cstring>

#include "Keel/IO/SeekRefused.h"

namespace Orvane::Core {

boost::intrusive_ptr<IDataInput> DataInputMemory::Create(const uint8_t* data, uint64_t size) {
  return boost::intrusive_ptr<IDataInput>(new DataInputMemory(data, size));
}

DataInputMemory::DataInputMemory(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}

uint64_t DataInputMemory::Read(uint8_t* buffer, uint64_t size) {
  // The position never exceeds the size, so this cannot wrap: at 7 of 10, asking for 5 gives 3.
  const uint64_t count = std::min(size, size_ - position_);
  // An empty block may have a null address, which memcpy must not receive.
  if (count > 0) std::memcpy(buffer, data_ + position_, count);
  position_ += count;
  return count;
}

const ioPath& DataInputMemory::GetFilename() const { return path_; }

uint64_t DataInputMemory::GetSize() const { return size_; }

uint64_t DataInputMemory::GetPosition() const { return position_; }

void DataInputMemory::SetPosition(uint64_t position) {
  // The size itself is allowed and means the end.
  if (position > size_) ThrowSeekRefused(position);
  position_ = position;
}

}  // namespace Orvane::Core
