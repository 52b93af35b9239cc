#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <cstdio>

#include "Keel/IO/IDataInput.h"
#include "Keel/IO/LockImpl.h"
#include "platform/base/RefCountable.h"
#include "platform/filesystem/ioPath.h"

namespace Orvane::Core {

// Reads one regular file through the C library. The size is measured once, at open.
class DataInputFile : public virtual IDataInput {
 public:
  // Throws IOException (TagFilename, TagDescription "Can not open file for reading", TagDetails
  // with the system's text, TagCallStack) when the path cannot be opened or is not a regular file.
  static boost::intrusive_ptr<IDataInput> Create(const ioPath& path);

  // True when the file is open.
  bool Good() const;

  // Fewer bytes than asked at the end of the file or on a read error; never throws.
  uint64_t Read(uint8_t* buffer, uint64_t size) override;
  const ioPath& GetFilename() const override;
  uint64_t GetSize() const override;
  uint64_t GetPosition() const override;
  // Any position is accepted; past the end, reads deliver nothing.
  void SetPosition(uint64_t position) override;

  ORVANE_IMPLEMENT_LOCKABLE(lock_)
  ORVANE_IMPLEMENT_REFCOUNT(counter_)

 private:
  explicit DataInputFile(const ioPath& path);
  ~DataInputFile() override;

  LockImpl lock_;
  RefCountImpl counter_;
  ioPath path_;
  FILE* file_ = nullptr;
  uint64_t size_ = 0;
  int openError_ = 0;  // errno of a failed open, taken at once
};

}  // namespace Orvane::Core
