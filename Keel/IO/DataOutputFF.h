#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>

#include "Keel/IO/IDataOutput.h"
#include "Keel/IO/LockImpl.h"
#include "platform/base/RefCountable.h"
#include "platform/filesystem/ioPath.h"

namespace Orvane::Core {

// A placeholder output that keeps only its path: it opens nothing and takes nothing (Write gives
// 0); its size and position stay 0, whatever SetSize and SetPosition are given.
class DataOutputFF : public virtual IDataOutput {
 public:
  // Never fails.
  static boost::intrusive_ptr<IDataOutput> Create(const ioPath& path);

  uint64_t Write(const uint8_t* buffer, uint64_t size) override;
  const ioPath& GetFilename() const override;
  uint64_t GetSize() const override;
  void SetSize(uint64_t size) override;
  uint64_t GetPosition() const override;
  void SetPosition(uint64_t position) override;

  ORVANE_IMPLEMENT_LOCKABLE(lock_)
  ORVANE_IMPLEMENT_REFCOUNT(counter_)

 private:
  explicit DataOutputFF(const ioPath& path);
  ~DataOutputFF() override = default;

  LockImpl lock_;
  RefCountImpl counter_;
  ioPath path_;
};

}  // namespace Orvane::Core
