/*
 * Discards whatever it is given and reports fixed zeros, so nothing but the path is kept.
 */
#include "Keel/IO/DataOutputFF.h"

namespace Orvane::Core {

boost::intrusive_ptr<IDataOutput> DataOutputFF::Create(const ioPath& path) {
  return boost::intrusive_ptr<IDataOutput>(new DataOutputFF(path));
}

DataOutputFF::DataOutputFF(const ioPath& path) : path_(path) {}

// The 0 tells a caller that compares counts that none of its bytes were taken.
uint64_t DataOutputFF::Write(const uint8_t*, uint64_t) { return 0; }

const ioPath& DataOutputFF::GetFilename() const { return path_; }

uint64_t DataOutputFF::GetSize() const { return 0; }

void DataOutputFF::SetSize(uint64_t) {}

uint64_t DataOutputFF::GetPosition() const { return 0; }

void DataOutputFF::SetPosition(uint64_t) {}

}  // namespace Orvane::Core
