/*
 * Gives fixed empty answers, so a reader meets the end of data at once; only the path is real.
 */
#include "Keel/IO/DataInputFF.h"

namespace Orvane::Core {

boost::intrusive_ptr<IDataInput> DataInputFF::Create(const ioPath& path) {
  return boost::intrusive_ptr<IDataInput>(new DataInputFF(path));
}

DataInputFF::DataInputFF(const ioPath& path) : path_(path) {}

// The buffer is left untouched.
uint64_t DataInputFF::Read(uint8_t*, uint64_t) { return 0; }

const ioPath& DataInputFF::GetFilename() const { return path_; }

uint64_t DataInputFF::GetSize() const { return 0; }

uint64_t DataInputFF::GetPosition() const { return 0; }

void DataInputFF::SetPosition(uint64_t) {}

}  // namespace Orvane::Core
