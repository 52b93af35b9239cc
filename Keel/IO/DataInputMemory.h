#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>

#include "Keel/IO/IDataInput.h"
#include "Keel/IO/LockImpl.h"
#include "platform/base/RefCountable.h"
#include "platform/filesystem/ioPath.h"

namespace Orvane::Core {

// Reads a memory block the caller owns and keeps alive, unchanged, while the stream lives.
class DataInputMemory : public IDataInput {
 public:
  // Never fails; the block is not copied.
  static boost::intrusive_ptr<IDataInput> Create(const uint8_t* data, uint64_t size);

  // What remains up to size; 0 at the end.
  uint64_t Read(uint8_t* buffer, uint64_t size) override;
  // Empty: the block has no name.
  const ioPath& GetFilename() const override;
  uint64_t GetSize() const override;
  uint64_t GetPosition() const override;
  // Throws IOException with only TagSeek (function "SetPosition") beyond the size, keeping the
  // position.
  void SetPosition(uint64_t position) override;

  ORVANE_IMPLEMENT_LOCKABLE(lock_)
  ORVANE_IMPLEMENT_REFCOUNT(counter_)

 private:
  DataInputMemory(const uint8_t* data, uint64_t size);
  ~DataInputMemory() override = default;

  LockImpl lock_;
  RefCountImpl counter_;
  const uint8_t* data_;
  uint64_t size_;
  uint64_t position_ = 0;
  ioPath path_;
};

}  // namespace Orvane::Core
