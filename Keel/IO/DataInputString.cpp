/*
 * Serves reads by copying from the caller's string at a kept position. The length is asked for
 * anew each time, so appended text becomes readable without reopening.
 */
#include "Keel/IO/DataInputString.h"

#include <algorithm>
#include <cstring>

#include "Keel/IO/SeekRefused.h"

namespace Orvane::Core {

boost::intrusive_ptr<IDataInput> DataInputString::Create(const std::string* source) {
  return boost::intrusive_ptr<IDataInput>(new DataInputString(source));
}

DataInputString::DataInputString(const std::string* source) : source_(source) {}

uint64_t DataInputString::Read(uint8_t* buffer, uint64_t size) {
  const uint64_t length = source_->size();
  // The string may have shrunk since the last call: at position 8 with length 5, the subtraction
  // below would wrap and read out of bounds.
  if (position_ >= length) return 0;
  const uint64_t count = std::min(size, length - position_);
  std::memcpy(buffer, source_->data() + position_, count);
  position_ += count;
  return count;
}

const ioPath& DataInputString::GetFilename() const { return path_; }

uint64_t DataInputString::GetSize() const { return source_->size(); }

uint64_t DataInputString::GetPosition() const { return position_; }

void DataInputString::SetPosition(uint64_t position) {
  if (position > source_->size()) ThrowSeekRefused(position);
  position_ = position;
}

}  // namespace Orvane::Core
