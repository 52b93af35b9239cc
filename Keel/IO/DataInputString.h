#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <string>

#include "Keel/IO/IDataInput.h"
#include "Keel/IO/LockImpl.h"
#include "platform/base/RefCountable.h"
#include "platform/filesystem/ioPath.h"

namespace Orvane::Core {

// Reads a string the caller owns and keeps alive while the stream lives. The string may grow in
// between calls: the size is read at every call.
class DataInputString : public virtual IDataInput {
 public:
  // Never fails; the string is not copied.
  static boost::intrusive_ptr<IDataInput> Create(const std::string* source);

  // What remains up to size; 0 at the end, also when the string has shrunk below the position.
  uint64_t Read(uint8_t* buffer, uint64_t size) override;
  // Empty: the string has no name.
  const ioPath& GetFilename() const override;
  uint64_t GetSize() const override;
  uint64_t GetPosition() const override;
  // Throws IOException with only TagSeek (function "SetPosition") beyond the current size,
  // keeping the position.
  void SetPosition(uint64_t position) override;

  ORVANE_IMPLEMENT_LOCKABLE(lock_)
  ORVANE_IMPLEMENT_REFCOUNT(counter_)

 private:
  explicit DataInputString(const std::string* source);
  ~DataInputString() override = default;

  LockImpl lock_;
  RefCountImpl counter_;
  const std::string* source_;
  uint64_t position_ = 0;
  ioPath path_;
};

}  // namespace Orvane::Core
