#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <string>

#include "Keel/IO/IDataOutput.h"
#include "Keel/IO/LockImpl.h"
#include "platform/base/RefCountable.h"
#include "platform/filesystem/ioPath.h"

namespace Orvane::Core {

// Writes into a string the caller owns and keeps alive while the stream lives. Writing starts at
// offset 0 over the existing content and grows the string, with zero bytes, as needed.
class DataOutputString : public virtual IDataOutput {
 public:
  // Never fails; the string keeps its content.
  static boost::intrusive_ptr<IDataOutput> Create(std::string* target);

  // Takes all size bytes at the position; returns size.
  uint64_t Write(const uint8_t* buffer, uint64_t size) override;
  // Empty: the string has no name.
  const ioPath& GetFilename() const override;
  uint64_t GetSize() const override;
  // Resizes the string (growth adds zero bytes); a position beyond the new size moves back to it.
  void SetSize(uint64_t size) override;
  uint64_t GetPosition() const override;
  // Throws IOException with only TagSeek (function "SetPosition") beyond the current size,
  // keeping the position.
  void SetPosition(uint64_t position) override;

  ORVANE_IMPLEMENT_LOCKABLE(lock_)
  ORVANE_IMPLEMENT_REFCOUNT(counter_)

 private:
  explicit DataOutputString(std::string* target);
  ~DataOutputString() override = default;

  LockImpl lock_;
  RefCountImpl counter_;
  std::string* target_;
  uint64_t position_ = 0;
  ioPath path_;
};

}  // namespace Orvane::Core
