#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>

#include "Keel/IO/IDataInput.h"
#include "Keel/IO/LockImpl.h"
#include "platform/base/RefCountable.h"
#include "platform/filesystem/ioPath.h"

namespace Orvane::Core {

// A placeholder input that keeps only its path: it opens nothing, is empty and delivers nothing;
// its position stays 0, whatever SetPosition is given.
class DataInputFF : public virtual IDataInput {
 public:
  // Never fails.
  static boost::intrusive_ptr<IDataInput> Create(const ioPath& path);

  uint64_t Read(uint8_t* buffer, uint64_t size) override;
  const ioPath& GetFilename() const override;
  uint64_t GetSize() const override;
  uint64_t GetPosition() const override;
  void SetPosition(uint64_t position) override;

  ORVANE_IMPLEMENT_LOCKABLE(lock_)
  ORVANE_IMPLEMENT_REFCOUNT(counter_)

 private:
  explicit DataInputFF(const ioPath& path);
  ~DataInputFF() override = default;

  LockImpl lock_;
  RefCountImpl counter_;
  ioPath path_;
};

}  // namespace Orvane::Core
