/*
 * Implements a random-access output over the caller's string, where Write, SetSize and SetPosition
 * together keep position_ at or below the string's length as long as nothing else shortens it.
 */
#include "Keel/IO/DataOutputString.h"

#include <algorithm>
#include <cstring>

#include "Keel/IO/SeekRefused.h"

namespace Orvane::Core {

boost::intrusive_ptr<IDataOutput> DataOutputString::Create(std::string* target) {
  return boost::intrusive_ptr<IDataOutput>(new DataOutputString(target));
}

DataOutputString::DataOutputString(std::string* target) : target_(target) {}

uint64_t DataOutputString::Write(const uint8_t* buffer, uint64_t size) {
  // The string is resized only to grow: with 10 bytes held and position 4, writing 3 replaces
  // bytes 4 to 6, while writing 8 extends it to 12.
  if (position_ + size > target_->size()) target_->resize(position_ + size, '\0');
  if (size > 0) std::memcpy(target_->data() + position_, buffer, size);
  position_ += size;
  return size;
}

const ioPath& DataOutputString::GetFilename() const { return path_; }

uint64_t DataOutputString::GetSize() const { return target_->size(); }

void DataOutputString::SetSize(uint64_t size) {
  target_->resize(size, '\0');
  position_ = std::min(position_, size);
}

uint64_t DataOutputString::GetPosition() const { return position_; }

void DataOutputString::SetPosition(uint64_t position) {
  if (position > target_->size()) ThrowSeekRefused(position);
  position_ = position;
}

}  // namespace Orvane::Core
